/*
 * Generates the random records from a seed, in spans that each follow one mode. next picks a mode
 * when the last span is used up, takes one event from that mode's generator, and passes it to
 * follow, which tracks the highlight and last_button as the calculator should have them. Formula
 * mode needs that tracking to plan a walk to a key, and hands the plan out one event per call.
 * Each choice uses up random words, so adding, dropping or reordering a draw changes the later
 * events of a seed.
 */
#include "sim/gremlins/stream.h"

#include <climits>

#include "sim/script/keys.h"

namespace sim {
namespace {

constexpr std::int32_t kArrows[4] = {kEMButtonUp, kEMButtonLeft, kEMButtonRight, kEMButtonDown};
// Codes the application does not know; never the exit key.
constexpr std::int32_t kUnknown[16] = {0,  2,   3,   4,   7,       12,      17,   22,
                                       25, 100, 255, -1,  INT32_MIN, INT32_MAX, 256, -24};
// The 0 is a marker: chaos replaces it with a random word.
constexpr std::int32_t kOddStates[8] = {2, 3, -1, 255, 256, INT32_MIN, INT32_MAX, 0};
constexpr std::uint16_t kOtherTypes[11] = {0, 1, 3, 5, 6, 7, 8, 255, 256, 0x7fff, 0xffff};

// A known code, the exit key included: kKeyNames lists all eleven in the order of codes.
std::int32_t known(std::uint32_t index) { return kKeyNames[index].code; }

}  // namespace

GremlinStream::GremlinStream(std::uint64_t seed) : state_(seed) {}

std::uint64_t GremlinStream::word() {
  // The state advances by a constant and wraps, so a seed of 0 works like the others.
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint32_t GremlinStream::below(std::uint32_t bound) {
  // Scales the upper 32 bits to 0..bound-1 without a division: with bound 4, an upper half of
  // 0xC0000000 gives 3.
  return static_cast<std::uint32_t>(((word() >> 32) * bound) >> 32);
}

void GremlinStream::choose_mode() {
  const std::uint32_t pick = below(100);
  // Weights in percent: 45 mixed, 35 formula, 12 typing, 8 chaos.
  mode_ = pick < 45   ? Mode::Mixed
          : pick < 80 ? Mode::Formula
          : pick < 92 ? Mode::Typing
                      : Mode::Chaos;
  // A span lasts 256 to 4096 events.
  mode_left_ = 256 + below(3841);
}

// Must agree with the key rules in the model for the cursor and last_button. If the two drift
// apart, formula walks end on the wrong key.
void GremlinStream::follow(const GremlinEvent& event) {
  if (event.type != kEMEventButton || (event.word8 != 0 && event.word8 != 1)) return;
  const std::int32_t code = event.word12;
  if (event.word8 == 0) {
    last_button_ = 0;
    return;
  }
  // A repeated press moves nothing, so the tracked cursor must not move either.
  if (code == last_button_) return;
  switch (code) {
    case kEMButtonUp: if (cursor_y_ > 0) { --cursor_y_; last_button_ = code; } break;
    case kEMButtonLeft: if (cursor_x_ > 0) { --cursor_x_; last_button_ = code; } break;
    case kEMButtonRight: if (cursor_x_ < 3) { ++cursor_x_; last_button_ = code; } break;
    case kEMButtonDown: if (cursor_y_ < 3) { ++cursor_y_; last_button_ = code; } break;
    default:
      if (key_acts(code)) last_button_ = code;
      break;
  }
}

void GremlinStream::plan(std::int32_t state, std::int32_t code) {
  // Has no bounds check. The longest plan is 13 events, which fits the 16 slots: six moves, five
  // releases between them, the select and a final release. Longer walks need a larger array.
  plan_[plan_size_++] = {kEMEventButton, state, code};
}

// Walks to a key and enters it, releasing a key first where a press would be ignored.
void GremlinStream::plan_formula_key() {
  plan_size_ = 0;
  plan_at_ = 0;
  const std::uint32_t pick = below(100);
  // Planning works on copies, because follow updates the members only as the planned events are
  // handed out.
  int x = cursor_x_;
  int y = cursor_y_;
  std::int32_t last = last_button_;
  auto step = [&](std::int32_t code) {
    // Two steps right become press, release, press; without the release the second press would be
    // ignored as a held key.
    if (last == code) {
      plan(0, code);
      last = 0;
    }
    plan(1, code);
    last = code;
  };
  if (pick < 4) {
    step(kEMButtonClear);
  } else if (pick < 8) {
    step(kEMButtonDelete);
  } else {
    // Digits most, then operators, "=", the point and the minus key.
    static constexpr int kTargets[20] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 13, 2,  // digits
                                         3, 7, 11, 15, 14, 14, 14, 12, 6};
    // Targets number the keypad by rows of four: 14 is column 2, row 3, the "=" key, which three
    // of the 20 entries choose.
    const int target = kTargets[below(20)];
    const int tx = target % 4;
    const int ty = target / 4;
    while (x < tx) step(kEMButtonRight), ++x;
    while (x > tx) step(kEMButtonLeft), --x;
    while (y < ty) step(kEMButtonDown), ++y;
    while (y > ty) step(kEMButtonUp), --y;
    step(kEMButtonSelect);
  }
  // Half the plans leave the key held; the next plan then releases it first if it starts with the
  // same key.
  if (below(2)) plan(0, last);
}

GremlinEvent GremlinStream::press(std::int32_t code) {
  last_pressed_ = code;
  return {kEMEventButton, 1, code};
}

GremlinEvent GremlinStream::release() {
  // Seven in ten releases name the last pressed key, two a known code and one a random word, which
  // tests that the code of a release does not matter.
  const std::uint32_t pick = below(10);
  std::int32_t code = last_pressed_;
  if (pick >= 9) {
    code = static_cast<std::int32_t>(static_cast<std::uint32_t>(word()));
  } else if (pick >= 7) {
    code = known(below(11));
  }
  return {kEMEventButton, 0, code};
}

GremlinEvent GremlinStream::mixed() {
  const std::uint32_t pick = below(1000);
  // Out of 1000: 300 select, 260 arrows, 220 releases, 40 delete, 20 clear, 15 LCD, and the
  // remaining 145 chaos.
  if (pick < 300) return press(below(100) < 85 ? kEMButtonSelect : kEMButtonSoftSelect);
  if (pick < 560) return press(kArrows[below(4)]);
  if (pick < 780) return release();
  if (pick < 820) return press(below(2) ? kEMButtonDelete : kEMButtonSoftDelete);
  if (pick < 840) return press(kEMButtonClear);
  if (pick < 855) return press(kEMButtonLcd);
  return chaos();
}

GremlinEvent GremlinStream::typing() {
  // Mostly select and release on one key, with no clear or delete, so texts can grow long.
  const std::uint32_t pick = below(100);
  if (pick < 58) return press(kEMButtonSelect);
  if (pick < 88) return release();
  return press(kArrows[below(4)]);
}

GremlinEvent GremlinStream::chaos() {
  switch (below(5)) {
    case 0: {  // a code the application does not know; never the exit key
      std::int32_t code = below(4) == 0 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(word()))
                                        : kUnknown[below(16)];
      // A random word could hit the exit code, and that press would end the application in
      // mid-run.
      if (code == kEMButtonExit) code = kEMButtonExit + 1;
      return press(code);
    }
    case 1: {  // a button state other than 0 and 1
      std::int32_t state = kOddStates[below(8)];
      if (state == 0) state = static_cast<std::int32_t>(static_cast<std::uint32_t>(word()));
      // States 0 and 1 would make this an ordinary release or press, possibly of the exit key,
      // since the code is drawn from all known ones.
      if (state == 0 || state == 1) state = 2;
      return {kEMEventButton, state, known(below(11))};
    }
    case 2:
      // Braced initialisers are evaluated left to right, so the two words are drawn in a fixed
      // order on every compiler.
      return {kEMEventApplication, static_cast<std::int32_t>(static_cast<std::uint32_t>(word())),
              static_cast<std::int32_t>(static_cast<std::uint32_t>(word()))};
    case 3: {
      std::uint16_t type = below(2) ? kOtherTypes[below(11)]
                                    : static_cast<std::uint16_t>(word());
      if (type == kEMEventButton || type == kEMEventApplication) type = 3;
      return {type, known(below(11)), known(below(11))};
    }
    default:
      return release();
  }
}

GremlinEvent GremlinStream::next() {
  // A started plan is finished before the mode changes, so a formula span may run a few events
  // over.
  if (mode_left_ == 0 && plan_at_ == plan_size_) choose_mode();
  if (mode_left_ > 0) --mode_left_;
  GremlinEvent event;
  switch (mode_) {
    case Mode::Formula:
      if (plan_at_ == plan_size_) plan_formula_key();
      event = plan_[plan_at_++];
      break;
    case Mode::Typing: event = typing(); break;
    case Mode::Chaos: event = below(2) ? chaos() : mixed(); break;
    case Mode::Mixed: event = mixed(); break;
  }
  // Events of every mode must pass through here, since a later formula span starts from the
  // tracked position.
  follow(event);
  return event;
}

}  // namespace sim
