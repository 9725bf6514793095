/*
 * Turns the arguments of `plenvik test` into a SuiteOptions and hands it to suite::run_suite,
 * whose result is the exit status. CLI11 fills the options that map straight onto a field; the
 * shard, the firmware and the reports are first taken as text and checked after the parse, since
 * their forms need more than a type. A mistake found at either stage returns through usage_error,
 * so nothing runs on a half-read command line.
 */
#include "sim/suite_options.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/run/host_config.h"
#include "sim/run/report.h"
#include "sim/suite/suite.h"

namespace sim {
namespace {

// Plain text that nothing checks against the code: the exit statuses, evidence file names and
// result line must be kept in step by hand.
constexpr const char* kFooter =
    "Each script runs as under plenvik --headless --events, with a fresh application;\n"
    "the results print in the suite's order, then \"N passed, N failed\" (\", N bad\").\n"
    "A failing script's evidence goes to DIR/PATH-OF-SCRIPT/: message.txt, trace.jsonl,\n"
    "lcd.png, animation.webp, expected.png and diff.png (expect-screen), replay.script.\n"
    "\n"
    "Examples:\n"
    "  plenvik test examples/\n"
    "  plenvik test -j 4 --shard 2/3 --report junit junit.xml tests/\n"
    "  plenvik test --report html report.html --coverage examples/\n"
    "  plenvik test --update tests/screens/\n"
    "\n"
    "Exit status: 0 every script passed; 1 a script failed; 2 bad usage or a bad script;\n"
    "3 a script could not be run (a file not written, the application did not end).";

// Adds the pointer to --help, so callers say only what was wrong. They return its result directly
// as the exit status.
int usage_error(const std::string& message) {
  return fail(kExitUsage, message + " (see plenvik test --help)");
}

// Splits at the first slash: "2/3" gives k = 2 and n = 3, while "1/2/3" fails because "2/3" is not
// all digits. Both numbers may already be stored when it returns false ("5/3" fails only the range
// test), so the caller must give up then.
bool parse_shard(const std::string& text, int* k, int* n) {
  const std::size_t slash = text.find('/');
  auto number = [](const std::string& digits, int* value) {
    // At most six digits keeps std::stoi within int, so it cannot throw; the digits-only test also
    // refuses the signs and leading spaces that stoi would accept.
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    *value = std::stoi(digits);
    return true;
  };
  return slash != std::string::npos && number(text.substr(0, slash), k) &&
         number(text.substr(slash + 1), n) && *n >= 1 && *k >= 1 && *k <= *n;
}

}  // namespace

int run_test_command(int argc, const char* const* argv) {
  CLI::App app{"plenvik test: run event scripts as one suite, in parallel worker processes, "
               "with the evidence of every failure.",
               "plenvik test"};
  app.footer(kFooter);
  app.get_formatter()->column_width(34);
  suite::SuiteOptions o;
  std::string shard, firmware;
  std::vector<std::vector<std::string>> reports;
  app.add_option("PATH", o.paths, "Script files, and folders searched for *.script")
      ->required()
      ->type_name("");
  app.add_option("-j,--jobs", o.jobs, "Worker processes (default: the machine's cores)")
      ->check(CLI::Range(1, 1024).description(""))
      ->type_name("N");
  app.add_option("--shard", shard, "Run the K-th of N slices of the suite")->type_name("K/N");
  // One use gives one inner vector of one or two words; the loop after the parse insists on two
  // and can then say what is missing.
  app.add_option("--report", reports, "Write a report: junit FILE or html FILE (repeatable)")
      ->expected(1, 2)
      ->type_name("FORMAT FILE")
      ->allow_extra_args(false);
  app.add_option("--results", o.results,
                 "Folder of the failures' evidence (default plenvik-results)")
      ->type_name("DIR");
  // Bound to no variable: count() asks for it after the parse, where it is weighed against
  // --results.
  app.add_flag("--no-results", "Write no evidence");
  app.add_flag("--update", o.update,
               "Accept what the run found: failed expect-text and expect-hash values and "
               "expect-screen references");
  app.add_flag("--coverage", o.coverage, "Print which keys acted in which state");
  app.add_option("--product", o.host.product, "Product name the camera reports")
      ->type_name("NAME");
  app.add_option("--firmware", firmware, "Firmware revision: X.Y.Z[.B] or 0xHHHHHHHH")
      ->type_name("REV");
  app.add_option("--font", o.host.font, "Fontconfig pattern of the text font")->type_name("PATTERN");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // CallForHelp derives from ParseError, so it has to be caught first, or --help would end as a
    // usage error.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }
  if (!shard.empty() && !parse_shard(shard, &o.shard, &o.shards)) {
    return usage_error("--shard: '" + shard + "' is not K/N with 1 <= K <= N");
  }
  for (const std::vector<std::string>& r : reports) {
    if (r.size() != 2) return usage_error("--report needs a format and a file: junit FILE or html FILE");
    if (r[0] == "junit") {
      // A format given twice keeps the later file; junit and html may both be set.
      o.junit_file = r[1];
    } else if (r[0] == "html") {
      o.html_file = r[1];
    } else {
      return usage_error("--report: unknown format '" + r[0] + "' (junit, html)");
    }
  }
  if (app.count("--no-results") > 0) {
    if (app.count("--results") > 0) return usage_error("--results and --no-results cannot be combined");
    o.evidence = false;
  }
  if (o.results.empty()) return usage_error("--results: the folder's name is empty");
  if (!firmware.empty()) {
    std::string why;
    if (!parse_firmware(firmware, &o.host.firmware, &why)) return usage_error("--firmware: " + why);
  }
  o.progress = ::isatty(STDOUT_FILENO) != 0;
  return suite::run_suite(o);
}

}  // namespace sim
