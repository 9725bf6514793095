/*
 * Gets a script out of a share link in three steps: find the s field, decode its base64url into
 * bytes, and inflate those under a size limit. A step that fails ends the work with false and a
 * reason, which script_from_link completes with words that tell where it arose. After a failed
 * decode the output may hold the bytes read so far, so callers must go by the return value.
 */
#include "sim/run/link.h"

#include <cstdint>

#include "host/inflate.h"

namespace sim {

namespace {

int base64url_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// The value of field `name` in the fragment's fields ("a=1&b=2"), the first of that name.
bool field(std::string_view fields, std::string_view name, std::string_view* value) {
  while (!fields.empty()) {
    const std::size_t amp = fields.find('&');
    const std::string_view pair = fields.substr(0, amp);
    // Names are compared whole, so "speed=2" does not match "s". Without an '=', the whole pair is
    // the name and its value is empty.
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      *value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
      return true;
    }
    if (amp == std::string_view::npos) break;
    fields.remove_prefix(amp + 1);
  }
  return false;
}

}  // namespace

bool decode_base64url(std::string_view text, std::string* bytes, std::string* why) {
  bytes->clear();
  // At most two '=' are dropped from the end; a third stays and is refused as a bad character.
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '=' && text.size() - end < 2) --end;
  std::uint32_t bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int value = base64url_value(text[i]);
    if (value < 0) {
      // As a plain char, a byte above 0x7f could be negative and index kHex out of range.
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const bool printable = c > 0x20 && c < 0x7f;
      char shown[8];
      if (!printable) {
        static const char kHex[] = "0123456789abcdef";
        shown[0] = '\\';
        shown[1] = 'x';
        shown[2] = kHex[c >> 4];
        shown[3] = kHex[c & 15];
        shown[4] = '\0';
      }
      *why = "'" + (printable ? std::string(1, text[i]) : std::string(shown)) + "' at character " +
             std::to_string(i + 1) + " is not base64url (A-Z a-z 0-9 - _)";
      return false;
    }
    // Only the low `held` bits still matter; older ones drift off the top of the unsigned value.
    // "TWE" is 19, 22, 4: the second character completes 0x4D, the third 0x61, and two bits are
    // left over.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes->push_back(static_cast<char>((bits >> held) & 0xff));
    }
  }
  // A single character beyond the groups of four holds six bits, too few for a byte.
  if (end % 4 == 1) {
    *why = "its " + std::to_string(end) + " characters are not whole bytes of base64url";
    return false;
  }
  return true;
}

bool script_from_link(std::string_view link, std::string* script, std::string* why) {
  script->clear();
  const std::size_t hash = link.find('#');
  const std::string_view fields = hash == std::string_view::npos ? link : link.substr(hash + 1);
  std::string_view data;
  if (!field(fields, "s", &data)) {
    *why = "the link holds no script (no s= field after its '#')";
    return false;
  }
  std::string packed;
  if (!decode_base64url(data, &packed, why)) {
    *why = "the link's script: " + *why;
    return false;
  }
  if (!host::inflate_raw(packed, kMaxLinkScript, script, why)) {
    *why = "the link's script does not unpack: " + *why;
    return false;
  }
  return true;
}

}  // namespace sim
