#include "sim/run/junit.h"

#include <cstdio>

namespace sim {
namespace {

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#9;"; break;
      default: out += c; break;
    }
  }
  return out;
}

void JunitReport::add(const std::string& where, const std::string& line, Result result,
                      const std::string& message, double seconds) {
  cases_.push_back({where + ": " + line, result, message, seconds});
}

std::string JunitReport::xml(const std::string& suite, double seconds) const {
  std::size_t failures = 0, errors = 0, skipped = 0;
  for (const Case& c : cases_) {
    failures += c.result == Result::Failed;
    errors += c.result == Result::Error;
    skipped += c.result == Result::Skipped;
  }
  const std::string counts = " tests=\"" + std::to_string(cases_.size()) + "\" failures=\"" +
                             std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                             "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" +
                             seconds_text(seconds) + "\"";
  const std::string name = xml_escape(suite);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"plenvik\"" +
                    counts + ">\n  <testsuite name=\"" + name + "\"" + counts + ">\n";
  for (const Case& c : cases_) {
    out += "    <testcase classname=\"" + name + "\" name=\"" + xml_escape(c.name) +
           "\" time=\"" + seconds_text(c.seconds) + "\"";
    switch (c.result) {
      case Result::Passed:
        out += "/>\n";
        break;
      case Result::Failed:
      case Result::Error: {
        const char* element = c.result == Result::Failed ? "failure" : "error";
        out += ">\n      <" + std::string(element) + " message=\"" + xml_escape(c.message) +
               "\">" + xml_escape(c.message) + "</" + element + ">\n    </testcase>\n";
        break;
      }
      case Result::Skipped:
        out += ">\n      <skipped message=\"not reached: the script stopped before it\"/>\n"
               "    </testcase>\n";
        break;
    }
  }
  return out + "  </testsuite>\n</testsuites>\n";
}

}  // namespace sim
