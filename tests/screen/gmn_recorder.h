// A graphics service that draws nothing and writes down every call, one line each.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace recorder {

struct DrawnText {
  std::int32_t foreground, background, x, y;
  std::string text;      // the `length` bytes handed over
  const char* address;   // where the text was read from
};

void clear();                              // forgets the calls, keeps the port size
void set_port_size(std::int32_t width, std::int32_t height);
const std::vector<std::string>& calls();   // e.g. "SetFont 5 77 24"
const std::vector<DrawnText>& texts();     // every GMNDrawText, in order

constexpr std::int32_t kPort = 41;
constexpr std::int32_t kSettings = 5;
constexpr std::int32_t kFont = 77;

}  // namespace recorder
