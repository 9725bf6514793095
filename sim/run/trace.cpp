/*
 * Turns a snapshot of the application into one line of JSON, and an LCD image into a 64-bit hash.
 * trace_line() and state_line() wrap the same fields, written by put_state_fields(), so a change
 * there alters both outputs.
 */
#include "sim/run/trace.h"

#include <charconv>
#include <cstdio>

namespace sim {
namespace {

// Decimal digits without printf's format parsing: a trace line is written for every record.
template <typename Number>
void put(std::string& out, const char* name, Number value) {
  // Room for any 64-bit integer: the longest takes 20 characters, sign included.
  char digits[24];
  out += name;
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Leaves the braces and the commas around the fields to the caller; each name passed to put()
// carries its own punctuation.
void put_state_fields(std::string& out, const Snapshot& s) {
  out += "\"text\":\"";
  out += json_escape(std::string(s.text_view()));
  put(out, "\",\"cursor\":[", s.cursor_x);
  put(out, ",", s.cursor_y);
  put(out, "],\"clear_on_next_number\":", s.clear_on_next_number);
  put(out, ",\"error\":", s.error);
  put(out, ",\"last_button\":", s.last_button);
  put(out, ",\"display_on\":", s.display_on);
  put(out, ",\"updates\":", s.updates);
}

}  // namespace

std::string json_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7f) {
      // Bytes outside printable ASCII as their Latin-1 code points keep the line valid UTF-8.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

std::string trace_line(std::uint64_t seq, const EMEventRecord& record, const Snapshot& state) {
  std::string line;
  line.reserve(200);
  put(line, "{\"seq\":", seq);
  put(line, ",\"type\":", static_cast<unsigned>(record.eventType));
  put(line, ",\"state\":", static_cast<std::int32_t>(record.buttonState));
  put(line, ",\"id\":", static_cast<std::int32_t>(record.buttonId));
  line += ',';
  put_state_fields(line, state);
  line += '}';
  return line;
}

std::string state_line(const Snapshot& state, bool ended) {
  std::string line = "{";
  put_state_fields(line, state);
  line += ",\"ended\":";
  line += ended ? "1}" : "0}";
  return line;
}

std::uint64_t image_hash(const host::Image& image) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  auto add = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  };
  for (std::uint32_t value : {static_cast<std::uint32_t>(image.width),
                              static_cast<std::uint32_t>(image.height)}) {
    // Shifting gives the low byte first on any machine: a width of 300 (0x12c) adds 2c, 01, 00,
    // 00. With the sizes in, a 2x3 and a 3x2 image with equal bytes feed the hash differently.
    for (int shift = 0; shift < 32; shift += 8) add(static_cast<std::uint8_t>(value >> shift));
  }
  for (std::uint8_t byte : image.rgb) add(byte);
  return hash;
}

}  // namespace sim
