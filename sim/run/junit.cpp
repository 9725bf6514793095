/*
 * Builds a JUnit XML report as one string. junit_xml collects the cases of a suite while it counts
 * their results, then sets the opening tag, which carries those counts, ahead of them; the suites
 * are gathered under the root element in the same way. Names and messages go through xml_escape,
 * so that odd bytes in them cannot break the markup.
 */
#include "sim/run/junit.h"

#include <cstdint>
#include <cstdio>

namespace sim {
namespace {

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// The text starts with a space, so it can directly follow an element name or another attribute.
std::string counts(std::size_t tests, std::size_t failures, std::size_t errors,
                   std::size_t skipped, double seconds) {
  return " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
         "\" errors=\"" + std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) +
         "\" time=\"" + seconds_text(seconds) + "\"";
}

}  // namespace

std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto escaped = [&out](const char* format, unsigned value) {
    char code[16];
    std::snprintf(code, sizeof code, format, value);
    out += code;
  };
  // Each path advances `i` itself, since a character takes one to four bytes. The `continue`s in
  // the switch belong to this loop, so only the default case goes on to the UTF-8 decoding.
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\'': out += "&apos;"; ++i; continue;
      // As references, so that an attribute keeps them rather than reading spaces.
      case '\t': out += "&#9;"; ++i; continue;
      case '\n': out += "&#10;"; ++i; continue;
      case '\r': out += "&#13;"; ++i; continue;
      default: break;
    }
    // One UTF-8 character; what XML 1.0 cannot hold, even as a reference (other
    // controls, U+FFFE, U+FFFF), is written as an escape in the text, and so is a byte
    // that is not UTF-8.
    const int length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3
                                    : (c & 0xf8) == 0xf0 ? 4 : 0;
    // The payload bits of the lead byte; each following byte adds six more. The bytes C3 A9 give
    // 3, then 3 << 6 | 0x29 = 0xE9.
    std::uint32_t point = length == 1 ? c : length == 2 ? c & 0x1fu : length == 3 ? c & 0x0fu
                                                                               : c & 0x07u;
    // A character cut off by the end of the text is refused here, before the loop could read past
    // it.
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xc0) == 0x80;
      point = point << 6 | (next & 0x3fu);
    }
    // The smallest code point that needs each length, indexed by length, so that overlong forms
    // are refused: C0 AF decodes to 0x2F, below 0x80. Surrogates are refused as well.
    static const std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && point >= kShortest[length] && point <= 0x10ffff &&
            !(point >= 0xd800 && point <= 0xdfff);
    if (!valid) {
      // Only this one byte is consumed, so a good character right after a broken sequence
      // survives: C3 followed by A becomes \xc3A.
      escaped("\\x%02x", c);
      ++i;
      continue;
    }
    // Tab, newline and carriage return never get here, as the switch has already written them as
    // references.
    if (point < 0x20 || point == 0xfffe || point == 0xffff) {
      escaped(point < 0x20 ? "\\x%02x" : "\\u%04X", point);
    } else {
      out.append(text, i, static_cast<std::size_t>(length));
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string junit_xml(const std::vector<JunitSuite>& suites, double seconds) {
  using Result = JunitCase::Result;
  std::string body;
  std::size_t tests = 0, failures = 0, errors = 0, skipped = 0;
  for (const JunitSuite& suite : suites) {
    const std::string name = xml_escape(suite.name);
    std::string cases;
    // Counts of this suite alone, added to the report's totals after its cases. Passed cases have
    // no counter; they show only in the number of tests.
    std::size_t f = 0, e = 0, s = 0;
    for (const JunitCase& c : suite.cases) {
      cases += "    <testcase classname=\"" + name + "\" name=\"" + xml_escape(c.name) +
               "\" time=\"" + seconds_text(c.seconds) + "\"";
      switch (c.result) {
        case Result::Passed:
          cases += "/>\n";
          break;
        case Result::Failed:
        case Result::Error: {
          const char* element = c.result == Result::Failed ? "failure" : "error";
          // The conditional yields the variable itself, not a copy, so the increment reaches `f`
          // or `e`.
          ++(c.result == Result::Failed ? f : e);
          cases += ">\n      <" + std::string(element) + " message=\"" + xml_escape(c.message) +
                   "\">" + xml_escape(c.message) + "</" + element + ">\n    </testcase>\n";
          break;
        }
        case Result::Skipped:
          ++s;
          // A skipped case gets this fixed reason; its own message is not written.
          cases += ">\n      <skipped message=\"not reached: the script stopped before it\"/>\n"
                   "    </testcase>\n";
          break;
      }
    }
    body += "  <testsuite name=\"" + name + "\"" +
            counts(suite.cases.size(), f, e, s, suite.seconds) + ">\n" + cases +
            "  </testsuite>\n";
    tests += suite.cases.size();
    failures += f;
    errors += e;
    skipped += s;
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"plenvik\"" +
         counts(tests, failures, errors, skipped, seconds) + ">\n" + body + "</testsuites>\n";
}

}  // namespace sim
