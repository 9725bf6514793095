#include "sim/run/trace.h"

#include <cinttypes>
#include <cstdio>

namespace sim {
namespace {

std::string state_fields(const Snapshot& s) {
  char numbers[200];
  std::snprintf(numbers, sizeof numbers,
                "\"cursor\":[%d,%d],\"clear_on_next_number\":%d,\"error\":%d,"
                "\"last_button\":%d,\"display_on\":%d,\"updates\":%" PRIu64,
                s.cursor_x, s.cursor_y, s.clear_on_next_number, s.error, s.last_button,
                s.display_on, s.updates);
  return "\"text\":\"" + json_escape(std::string(s.text_view())) + "\"," + numbers;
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
  char head[120];
  std::snprintf(head, sizeof head, "{\"seq\":%" PRIu64 ",\"type\":%u,\"state\":%" PRId32
                ",\"id\":%" PRId32 ",",
                seq, static_cast<unsigned>(record.eventType), record.buttonState, record.buttonId);
  return head + state_fields(state) + "}";
}

std::string state_line(const Snapshot& state, bool ended) {
  return "{" + state_fields(state) + ",\"ended\":" + (ended ? "1" : "0") + "}";
}

std::uint64_t image_hash(const host::Image& image) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  auto add = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  };
  for (std::uint32_t value : {static_cast<std::uint32_t>(image.width),
                              static_cast<std::uint32_t>(image.height)}) {
    for (int shift = 0; shift < 32; shift += 8) add(static_cast<std::uint8_t>(value >> shift));
  }
  for (std::uint8_t byte : image.rgb) add(byte);
  return hash;
}

}  // namespace sim
