/*
 * Builds the suite's HTML page as one string and provides the Base64 encoder its pictures need.
 * The page has a table row for each script, then a section for each one that did not pass, then
 * the coverage table. While the sections are built they also append CSS rules for the step
 * pictures to a shared style string, so the head of the page can only be put together last.
 */
#include <cstdio>
#include <vector>

#include "sim/run/junit.h"
#include "sim/suite/reports.h"

namespace sim::suite {
namespace {

std::string escape(const std::string& text) { return xml_escape(text); }

// The Base64 alphabet has no quote, bracket or space, so the result fits both a quoted attribute
// and a bare CSS url(). The type goes in as it is.
std::string data_uri(const char* type, const std::string& bytes) {
  return std::string("data:") + type + ";base64," + base64(bytes);
}

std::string picture(const std::string& png, const std::string& alt, const char* css,
                    const char* type = "image/png") {
  if (png.empty()) return {};
  return "<figure class=\"" + std::string(css) + "\"><img src=\"" + data_uri(type, png) +
         "\" alt=\"" + escape(alt) + "\"><figcaption>" + escape(alt) + "</figcaption></figure>";
}

// The word is both the text shown and a CSS class, so a new one needs a rule in kStyle. A script
// that passed but has changes reads "updated" and still gets no failure section.
const char* status_word(const ScriptResult& r) {
  switch (r.status) {
    case ScriptResult::Passed: return r.changes.empty() ? "passed" : "updated";
    case ScriptResult::Failed: return "failed";
    case ScriptResult::Bad: return "bad";
    default: return "error";
  }
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

constexpr const char* kStyle = R"(
body{font:15px/1.4 system-ui,sans-serif;margin:24px;color:#1d2126;background:#f6f7f9}
h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 8px}
.summary{font-size:17px;margin:0 0 16px}
table{border-collapse:collapse;background:#fff}
td,th{border:1px solid #d5d9de;padding:3px 8px;text-align:left;vertical-align:top}
th{background:#eceff2;font-weight:600}
.passed,.updated{color:#17692f}.failed,.error,.bad{color:#b3261e;font-weight:600}
td.never{background:#fde8e6;color:#b3261e}td.acted{background:#e5f4e9}
section.script{background:#fff;border:1px solid #d5d9de;border-radius:6px;padding:10px 14px;margin:14px 0}
section.script h3{margin:0 0 6px;font-size:16px}
.message{font-family:ui-monospace,monospace;background:#fdf1f0;padding:6px 8px;border-radius:4px;white-space:pre-wrap}
.pictures{display:flex;flex-wrap:wrap;gap:14px;margin:10px 0}
figure{margin:0}figure img{image-rendering:pixelated;border:1px solid #9aa3ad}
figure.big img{width:288px}
.step{display:block;width:144px;height:108px;background-size:144px 108px;border:1px solid #9aa3ad}
figcaption{font-size:12px;color:#58616b}
td code{white-space:pre}
.muted{color:#58616b}
)";

std::string coverage_table(const KeyCoverage& coverage) {
  std::string out = "<table class=\"coverage\"><tr><th>key</th>";
  for (std::size_t s = 0; s < kStates; ++s) {
    out += "<th>" + std::string(state_name(static_cast<CalcState>(s))) + "</th>";
  }
  out += "</tr>\n";
  for (std::size_t key = 0; key < kCoveredKeys; ++key) {
    out += "<tr><th>" + std::string(covered_key_name(key)) + "</th>";
    for (std::size_t s = 0; s < kStates; ++s) {
      const std::uint64_t n = coverage.at(key, static_cast<CalcState>(s));
      out += n ? "<td class=\"acted\">" + std::to_string(n) + "</td>"
               : std::string("<td class=\"never\">never</td>");
    }
    out += "</tr>\n";
  }
  return out + "</table>\n";
}

// Writes one script's section. `n` is its index in the run and makes the id that the scripts table
// links to. `style` is only appended to, as it already holds the rules of earlier sections.
std::string failure_section(const std::string& script, const ScriptResult& r, std::size_t n,
                            std::string* style) {
  std::string out = "<section class=\"script failing\" id=\"script-" + std::to_string(n) +
                    "\"><h3><span class=\"" + status_word(r) + "\">" + status_word(r) +
                    "</span> " + escape(script) + "</h3>\n<p class=\"muted\">" +
                    std::to_string(r.events) + " events, " + std::to_string(r.held) + " of " +
                    std::to_string(r.expectations) + " expectations held, " +
                    seconds_text(r.seconds) +
                    (r.evidence.empty() ? "" : ", evidence in " + escape(r.evidence)) +
                    "</p>\n<div class=\"message\">" + escape(r.message) + "</div>\n";
  // Only with an expected picture is there something to compare, so only then is the LCD captioned
  // as the actual one.
  const bool screen = !r.expected_png.empty();
  out += "<div class=\"pictures\">" +
         picture(r.lcd_png, screen ? "actual: the LCD at the failure" : "the LCD at the failure",
                 "big") +
         picture(r.expected_png, "expected", "big") + picture(r.diff_png, "diff", "big") +
         picture(r.animation_webp, "the run up to the failure", "big", "image/webp") +
         "</div>\n";
  if (r.steps.empty()) return out + "</section>\n";
  out += "<table class=\"steps\"><tr><th>line</th><th>command</th><th>time</th><th>LCD after it</th></tr>\n";
  if (r.skipped_steps > 0) {
    out += "<tr><td colspan=\"4\" class=\"muted\">" + std::to_string(r.skipped_steps) +
           " earlier steps not shown</td></tr>\n";
  }
  // Each picture once, as a class of the page's style: steps showing the same LCD share it.
  std::vector<bool> styled(r.pictures.size(), false);
  for (const StepResult& s : r.steps) {
    out += "<tr><td>" + std::to_string(s.line) + "</td><td><code>" + escape(s.text) +
           "</code></td><td>" + std::to_string(s.time_ms) + " ms</td><td>";
    // The sign is tested before the cast, which would turn -1 into a huge index. A step without a
    // picture, or with an empty one, keeps its row and gets a blank last cell.
    if (s.picture >= 0 && static_cast<std::size_t>(s.picture) < r.pictures.size() &&
        !r.pictures[static_cast<std::size_t>(s.picture)].empty()) {
      const std::size_t p = static_cast<std::size_t>(s.picture);
      // Script 3, picture 0 gives the class s3p0. Without the script's index two sections would
      // define the same class, and the later rule would win for both.
      const std::string name = "s" + std::to_string(n) + "p" + std::to_string(p);
      if (!styled[p]) {
        styled[p] = true;
        *style += "." + name + "{background-image:url(" + data_uri("image/png", r.pictures[p]) +
                 ")}\n";
      }
      out += "<span class=\"step " + name + "\" role=\"img\" aria-label=\"the LCD after line " +
             std::to_string(s.line) + "\"></span>";
    }
    out += "</td></tr>\n";
  }
  return out + "</table>\n</section>\n";
}

}  // namespace

// Takes three bytes at a time as a 24-bit number and cuts it into four 6-bit digits; one or two
// bytes left over are padded with = to a full group.
std::string base64(const std::string& bytes) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte from 0x80 up would otherwise be extended with
    // ones and spoil the higher digits.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 63];
  }
  if (i < bytes.size()) {
    // With 0x4D 0x61 left over, v is 0x4D6100, the digits are 19, 22 and 4, and the text is TWE=.
    // With 0x4D alone it is TQ==.
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string html_report(const SuiteRun& run) {
  std::string body = "<h1>plenvik test</h1>\n<p class=\"summary\" id=\"summary\">" +
                     escape(run.closing) + " in " + seconds_text(run.seconds) + "</p>\n";
  body += "<h2>Scripts</h2>\n<table class=\"scripts\"><tr><th>script</th><th>status</th>"
          "<th>events</th><th>expectations held</th><th>time</th></tr>\n";
  for (std::size_t i = 0; i < run.scripts.size(); ++i) {
    // Results are matched by index, so there must be at least as many results as scripts.
    const ScriptResult& r = run.results[i];
    // The same test picks the sections below, so a link made here has a section to land on.
    const bool failing = r.status != ScriptResult::Passed;
    const std::string name = failing ? "<a href=\"#script-" + std::to_string(i) + "\">" +
                                           escape(run.scripts[i]) + "</a>"
                                     : escape(run.scripts[i]);
    body += "<tr><td>" + name + "</td><td class=\"" + status_word(r) + "\">" + status_word(r) +
            "</td><td>" + std::to_string(r.events) + "</td><td>" + std::to_string(r.held) +
            " of " + std::to_string(r.expectations) + "</td><td>" + seconds_text(r.seconds) +
            "</td></tr>\n";
  }
  body += "</table>\n";
  std::string style;  // the steps' pictures, each once
  bool any = false;
  for (std::size_t i = 0; i < run.scripts.size(); ++i) {
    if (run.results[i].status == ScriptResult::Passed) continue;
    if (!any) body += "<h2>Failures</h2>\n";
    any = true;
    body += failure_section(run.scripts[i], run.results[i], i, &style);
  }
  body += "<h2>Keys and states</h2>\n<p>Presses of each key in each state of the calculator, "
          "over the whole suite; <span class=\"failed\">never</span> marks what no script "
          "exercised.</p>\n" +
          coverage_table(run.coverage);
  // The policy admits inline styles and data: images and nothing else, so a script, a web font or
  // a picture loaded by address would be blocked by the browser if added to the page.
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "img-src data:; style-src 'unsafe-inline'\">\n<title>plenvik test: " +
         escape(run.closing) + "</title>\n<style>" + kStyle + style + "</style></head><body>\n" +
         body + "</body></html>\n";
}

}  // namespace sim::suite
