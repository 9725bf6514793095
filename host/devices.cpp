// The LCD controller, the product information service and the MPU's status LEDs.
#include "host/devices.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "host/led_word.h"
#include "host/locked.h"
#include "host/notify.h"
#include "platform/lm.h"
#include "platform/mpu.h"
#include "platform/parm.h"

namespace host {
namespace {

// Both flags are plain atomics, each read and written on its own, so the LCD calls need no mutex.
std::atomic<bool> lcd_on{false};
// Stays true after LMDisableLCDController; only lcd::reset() clears it.
std::atomic<bool> lcd_enabled_once{false};

struct Product {
  std::mutex mutex;
  std::string name = product::kDefaultName;
  std::uint32_t firmware = product::kDefaultFirmware;
};

// Built on the first call, which C++ makes safe even when several threads arrive together.
Product& the_product() {
  static Product instance;
  return instance;
}

// The command word's fields.
using leds::kLedShift;
using leds::kLowOne;
using leds::kLowTwo;
using leds::kMidOne;
using leds::kMidTwo;
using leds::kModeOneBit;
using leds::kModeOneBits;
using leds::kModeZeroBit;

constexpr int kMalformed = -1;

struct Mpu {
  std::mutex mutex;
  std::array<leds::Led, 4> leds{};
  // Holds refused and failed commands too, in call order, and grows until leds::reset().
  std::vector<std::uint32_t> words;
  // Non-zero makes MPUSetLED return this status and leave the LEDs as they were.
  int fails = 0;
};

Mpu& the_mpu() {
  static Mpu instance;
  return instance;
}

// Reads a command word into an LED's state; false for a word no LED can show.
bool decode(std::uint32_t word, std::size_t* number, leds::Led* led) {
  const std::uint32_t target = word >> kLedShift;
  const std::uint32_t fields = word & 0x00FFFFFFu;
  if (target > 3) return false;
  // From here on `led` is written even when a later check refuses the word, so the caller passes a
  // scratch Led and uses it only on true.
  led->set = true;
  led->word = word;
  if (fields & kModeOneBit) {
    if (fields & ~kModeOneBits) return false;
    if ((fields & kMidOne) && (fields & kMidTwo)) return false;
    if ((fields & kLowOne) && (fields & kLowTwo)) return false;
    led->mode = 1;
    // 0 means neither bit is set; look() turns 1 into green and 2 into amber.
    led->mid_code = (fields & kMidOne) ? 1 : (fields & kMidTwo) ? 2 : 0;
    led->low_code = (fields & kLowOne) ? 1 : (fields & kLowTwo) ? 2 : 0;
  } else {
    // In this mode the word must hold exactly this one bit; any other field bit refuses it.
    if (fields != kModeZeroBit) return false;
    led->mode = 0;
    led->mid_code = 0;
    led->low_code = 0;
  }
  *number = target;
  return true;
}

}  // namespace

namespace lcd {
bool enabled() { return lcd_on.load(); }
bool enabled_once() { return lcd_enabled_once.load(); }
void reset() {
  lcd_on = false;
  lcd_enabled_once = false;
}
}  // namespace lcd

namespace product {

void set_name(const std::string& name) {
  locked(the_product(), [&name](Product& p) { p.name = name; });
}

void set_firmware(std::uint32_t revision) {
  locked(the_product(), [revision](Product& p) { p.firmware = revision; });
}

void reset() {
  locked(the_product(), [](Product& p) {
    p.name = kDefaultName;
    p.firmware = kDefaultFirmware;
  });
}

}  // namespace product

namespace leds {

std::array<Led, 4> state() {
  // The lambda returns by value, so the caller gets a snapshot that later commands do not alter.
  return locked(the_mpu(), [](Mpu& m) { return m.leds; });
}

std::vector<std::uint32_t> words() {
  return locked(the_mpu(), [](Mpu& m) { return m.words; });
}

void set_fails(int status) {
  locked(the_mpu(), [status](Mpu& m) { m.fails = status; });
}

void reset() {
  locked(the_mpu(), [](Mpu& m) {
    m.leds = {};
    m.words.clear();
    m.fails = 0;
  });
}

Look look(const Led& led) {
  Look result;
  // An LED that was never set, or is in mode 0, keeps the defaults of Look.
  if (!led.set || led.mode != 1) return result;
  result.color = led.mid_code == 1   ? Color::Green
                  : led.mid_code == 2 ? Color::Amber
                                      : Color::Off;
  result.blink = led.low_code == 1 ? Blink::Slow : led.low_code == 2 ? Blink::Fast : Blink::Steady;
  return result;
}

bool lit(const Look& look, std::chrono::nanoseconds time) {
  using std::chrono::milliseconds;
  if (look.color == Color::Off) return false;
  if (look.blink == Blink::Steady) return true;
  const milliseconds period = blink_period(look.blink);
  const auto into = std::chrono::duration_cast<milliseconds>(time) % period;
  // The remainder of a negative time is negative, so one period is added to bring the phase into
  // [0, period). Were the period 1000 ms, 1300 ms would give phase 300 (lit), and -300 ms would
  // give 700 (dark).
  const auto phase = into < milliseconds::zero() ? into + period : into;
  return phase < period / 2;
}

}  // namespace leds
}  // namespace host

extern "C" int LMEnableLCDController(void) {
  // Set before lcd_on, so a thread that sees the display on also finds it enabled once, barring a
  // reset() at the same moment.
  host::lcd_enabled_once = true;
  host::lcd_on = true;
  host::notify_change();
  return 0;
}

extern "C" int LMDisableLCDController(void) {
  host::lcd_on = false;
  host::notify_change();
  return 0;
}

extern "C" int PARMGetProductInfo(const char* tag, PARMProductInfo* record) {
  if (tag == nullptr || record == nullptr) return -1;
  const bool name = std::strcmp(tag, "ptid") == 0;
  const bool firmware = std::strcmp(tag, "fwrv") == 0;
  if (!name && !firmware) return -1;  // the record stays as it was

  host::Product& p = host::the_product();
  // Held until the copy is done, since set_name() may replace the string's storage.
  std::lock_guard<std::mutex> lock(p.mutex);
  // Clears the whole record, so the bytes after a short name are its terminating NUL and padding.
  std::memset(record, 0, sizeof *record);
  std::memcpy(record->header, tag, 4);
  if (name) {
    // Truncated so that the NUL always fits.
    const std::size_t length = std::min(p.name.size(), sizeof record->value - 1);
    std::memcpy(record->value, p.name.data(), length);
  } else {
    // The revision is copied in the machine's own byte order, not as text.
    std::memcpy(record->value, &p.firmware, sizeof p.firmware);
  }
  return 0;
}

extern "C" int MPUSetLED(uint32_t command) {
  host::Mpu& m = host::the_mpu();
  bool changed = false;
  {
    // The inner block releases the mutex before notify_change(), so whatever that triggers can
    // read leds::state() without waiting on this call.
    std::lock_guard<std::mutex> lock(m.mutex);
    m.words.push_back(command);
    if (m.fails != 0) return m.fails;
    std::size_t number = 0;
    host::leds::Led led;
    if (!host::decode(command, &number, &led)) return host::kMalformed;
    const host::leds::Led& old = m.leds[number];
    // Must be worked out before the assignment below, because `old` refers to the slot being
    // overwritten. Repeating a word gives false and no notification; the first word for an LED
    // always counts as a change.
    changed = !old.set || old.word != led.word;
    m.leds[number] = led;
  }
  if (changed) host::notify_change();
  return 0;
}
