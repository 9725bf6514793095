// What the trace writes of a text: a JSON string's contents, valid UTF-8 whatever the bytes.
#include <gtest/gtest.h>

#include <string>

#include "sim/run/trace.h"

namespace {

TEST(Trace, JsonEscapeKeepsPrintableAsciiAndEscapesTheRest) {
  const struct {
    std::string text, escaped;
  } cases[] = {
      {"-12.5E", "-12.5E"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {" !#~", " !#~"},  // the printable ends and the neighbours of '"'
      {std::string(1, '\0'), "\\u0000"},
      {"\x1f", "\\u001f"},
      {"\n", "\\u000a"},
      {"\x7f", "\\u007f"},
      {"\x80", "\\u0080"},
      {"\xff", "\\u00ff"},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::json_escape(c.text), c.escaped) << c.escaped;
}

}  // namespace
