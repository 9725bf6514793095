// The JUnit writer alone: what each byte sequence becomes in the XML, and the counts and
// times of suites and of the whole report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/run/junit.h"

namespace {

// Compares the writer's output with exact expected text, first for single strings and then for
// whole reports. The escape table pairs raw bytes with their XML form, and the report tests build
// suites by hand, so their counts, times and layout can be worked out from the literals. A change
// of spacing or attribute order in the writer therefore fails here too.
struct EscapeCase {
  std::string text;
  std::string xml;
};

// Well-formed UTF-8 passes through unchanged, and a byte that belongs to no valid character
// becomes four visible characters such as \xc3. Tab and line ends turn into character references,
// because an XML parser would otherwise make them spaces inside an attribute.
TEST(XmlEscape, KeepsWhatXmlHoldsAndEscapesTheRest) {
  // The case with the NUL gives its length, 6, since a plain literal would end at its first byte.
  // The limits sit one step apart: e0 9f bf would decode to U+07FF, which fits in two bytes, and
  // f4 90 80 80 to U+110000, one past the last character. After a bad byte the reading resumes at
  // the next one, so c3 c3 a9 loses only its first byte.
  const EscapeCase cases[] = {
      {"", ""},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"\t\n\r", "&#9;&#10;&#13;"},
      {std::string("\0\x01\x1f x\x7f", 6), "\\x00\\x01\\x1f x\x7f"},
      // Each length's smallest and largest character, and the overlong forms below them.
      {"\xc2\x80|\xc8\x80|\xdf\xbf", "\xc2\x80|\xc8\x80|\xdf\xbf"},
      {"\xc0\x80|\xc1\xbf", "\\xc0\\x80|\\xc1\\xbf"},
      {"\xe0\xa0\x80|\xe1\x80\x80|\xef\xbf\xbd", "\xe0\xa0\x80|\xe1\x80\x80|\xef\xbf\xbd"},
      {"\xe0\x9f\xbf", "\\xe0\\x9f\\xbf"},
      {"\xf0\x90\x80\x80|\xf1\x80\x80\x80|\xf4\x8f\xbf\xbf",
       "\xf0\x90\x80\x80|\xf1\x80\x80\x80|\xf4\x8f\xbf\xbf"},
      {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      // Around the surrogates, and the two characters XML cannot hold.
      {"\xed\x9f\xbf|\xee\x80\x80", "\xed\x9f\xbf|\xee\x80\x80"},
      {"\xed\xa0\x80|\xed\xbf\xbf", "\\xed\\xa0\\x80|\\xed\\xbf\\xbf"},
      {"\xef\xbf\xbe|\xef\xbf\xbf", "\\uFFFE|\\uFFFF"},
      // Bytes that start no character, and characters cut short by the end or a byte.
      {"\x80\xbf\xf8\x88\xff", "\\x80\\xbf\\xf8\\x88\\xff"},
      {"a\xc3\xa9", "a\xc3\xa9"},
      {"\xc3\xa9z", "\xc3\xa9z"},
      {"\xc3", "\\xc3"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xf0\x9f\x98", "\\xf0\\x9f\\x98"},
      {"\xc3\xc3\xa9", "\\xc3\xc3\xa9"},
      {"\xe2\x82z", "\\xe2\\x82z"},
  };
  for (const EscapeCase& c : cases) {
    // The label is the expected form, in which broken bytes are already readable.
    EXPECT_EQ(sim::xml_escape(c.text), c.xml) << c.xml;
  }
}

TEST(JunitXml, CountsEachSuiteAndTheirSum) {
  using Result = sim::JunitCase::Result;
  // The first suite's 2.0004 is more than the 1.75 its cases add up to, so a suite's time must
  // come from its own field. The times also try the rounding to three places: 2.0004 becomes 2.000
  // and 12345.6789 becomes 12345.679.
  const std::vector<sim::JunitSuite> suites = {
      {"a<1>",
       {{"p", Result::Passed, "", 0.25},
        {"f", Result::Failed, "x&y", 1.5},
        {"e", Result::Error, "gone", 0},
        {"e2", Result::Error, "again", 0},
        {"s", Result::Skipped, "", 0}},
       2.0004},
      {"b", {{"f2", Result::Failed, "no", 0}, {"s2", Result::Skipped, "", 0}}, 12345.6789},
  };
  // The totals are sums over both suites: 5 + 2 tests, 1 + 1 failures, 2 + 0 errors, 1 + 1
  // skipped. The report's time is the 3.5 passed in, not a sum. A message is escaped in both the
  // attribute and the body, and a skipped case gets a fixed text although its own message is
  // empty.
  EXPECT_EQ(sim::junit_xml(suites, 3.5),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"plenvik\" tests=\"7\" failures=\"2\" errors=\"2\" skipped=\"2\" "
            "time=\"3.500\">\n"
            "  <testsuite name=\"a&lt;1&gt;\" tests=\"5\" failures=\"1\" errors=\"2\" "
            "skipped=\"1\" time=\"2.000\">\n"
            "    <testcase classname=\"a&lt;1&gt;\" name=\"p\" time=\"0.250\"/>\n"
            "    <testcase classname=\"a&lt;1&gt;\" name=\"f\" time=\"1.500\">\n"
            "      <failure message=\"x&amp;y\">x&amp;y</failure>\n"
            "    </testcase>\n"
            "    <testcase classname=\"a&lt;1&gt;\" name=\"e\" time=\"0.000\">\n"
            "      <error message=\"gone\">gone</error>\n"
            "    </testcase>\n"
            "    <testcase classname=\"a&lt;1&gt;\" name=\"e2\" time=\"0.000\">\n"
            "      <error message=\"again\">again</error>\n"
            "    </testcase>\n"
            "    <testcase classname=\"a&lt;1&gt;\" name=\"s\" time=\"0.000\">\n"
            "      <skipped message=\"not reached: the script stopped before it\"/>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "  <testsuite name=\"b\" tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"1\" "
            "time=\"12345.679\">\n"
            "    <testcase classname=\"b\" name=\"f2\" time=\"0.000\">\n"
            "      <failure message=\"no\">no</failure>\n"
            "    </testcase>\n"
            "    <testcase classname=\"b\" name=\"s2\" time=\"0.000\">\n"
            "      <skipped message=\"not reached: the script stopped before it\"/>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "</testsuites>\n");
}

// With nothing to list, the root element still has separate opening and closing tags and all its
// counts at zero.
TEST(JunitXml, NoSuitesIsAnEmptyReport) {
  EXPECT_EQ(sim::junit_xml({}, 0),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"plenvik\" tests=\"0\" failures=\"0\" errors=\"0\" skipped=\"0\" "
            "time=\"0.000\">\n</testsuites>\n");
}

}  // namespace
