/*
 * Turns the text of a firmware revision into one 32-bit number. Text that starts with 0x is read
 * as hex; other text is split at its dots, and each part must fit a byte so that the parts can be
 * packed without overlapping. The result is written only once the whole text has been accepted.
 */
#include "sim/run/host_config.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace sim {

namespace {

// Decimal digits only, 0 to 255.
bool parse_part(const std::string& text, std::uint64_t* value) {
  // strtoull would also take leading blanks and a sign, so anything but digits is refused first.
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  // Twenty digits can still exceed 64 bits, which strtoull reports through errno; it never resets
  // errno itself.
  errno = 0;
  const unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || number > 255) return false;
  *value = number;
  return true;
}

}  // namespace

bool parse_firmware(const std::string& text, std::uint32_t* revision, std::string* why) {
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
    const std::string digits = text.substr(2);
    // Eight hex digits are exactly 32 bits, so the cast below loses nothing.
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      *why = "'" + text + "' is not 0x and 1 to 8 hex digits";
      return false;
    }
    *revision = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return true;
  }
  const std::string not_a_revision =
      "'" + text + "' is not X.Y.Z[.B] with parts 0 to 255, nor 0xHHHHHHHH";
  std::vector<std::uint64_t> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    std::uint64_t part = 0;
    if (!parse_part(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start),
                    &part)) {
      *why = not_a_revision;
      return false;
    }
    parts.push_back(part);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3 && parts.size() != 4) {
    *why = not_a_revision;
    return false;
  }
  // A missing fourth part counts as 0: "1.2.3" gives 0x01020300.
  if (parts.size() == 3) parts.push_back(0);
  *revision = static_cast<std::uint32_t>(parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]);
  return true;
}

}  // namespace sim
