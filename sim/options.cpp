/*
 * Turns the argument vector into a filled Options with its Mode, or into an error and an exit
 * status. CLI11 writes most words straight into Options; those that need more checking wait in
 * Given. After a clean parse, read_numbers, check_combinations and check_exclusions run in that
 * order, each only if the one before returned -1, so the user sees the first fault alone. The
 * order matters: check_exclusions tests the report path read_numbers stored, and it and
 * chosen_mode read the runs_headless flag that check_combinations sets. Success is -1 because 0 is
 * the status of --help.
 */
#include "sim/options.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/glyphs.h"
#include "sim/capture/terminal.h"
#include "sim/run/host_config.h"
#include "sim/run/report.h"
#include "sim/script/words.h"

namespace sim {

namespace {

// Printed by --help below the options. Its lines are broken by hand, since WrappingFormatter only
// wraps the option descriptions. Statuses named here must stay in step with the kExit constants.
constexpr const char* kFooter =
    "Examples:\n"
    "  plenvik                           # the window (the demo without a display)\n"
    "  plenvik --headless --type \"1+2*3-4*5=\" --trace\n"
    "  plenvik --headless --events EX/basics.script --screenshot out.png\n"
    "  plenvik --headless --link '#s=K6ksSFUw0zK35UqtKEhNLtEtSa0oUVAyMVLiAgA'\n"
    "  plenvik --headless --firmware 1.0.3 --screenshot refused.png\n"
    "  plenvik --headless --type \"1+2*3-4*5=\" --animation demo.webp --show\n"
    "  echo hash | plenvik --control\n"
    "  plenvik --mcp                     # a Model Context Protocol server for agents\n"
    "  plenvik test EX/                  # scripts as a suite (plenvik test --help)\n"
    "EX is the folder of the example scripts: examples/ in the source tree,\n"
    "share/doc/plenvik/examples once installed.\n"
    "\n"
    "Exit status: 0 the application ended and every expectation held; 1 an\n"
    "expectation failed; 2 bad usage or a bad script; 3 the run could not be done\n"
    "(no font, a file not written, output lost, no window, a script played in the\n"
    "window cut short, the application did not end).";

// Digits only, within [low, high].
bool parse_count(const std::string& text, std::uint64_t low, std::uint64_t high,
                 std::uint64_t* value) {
  // The digit test comes before strtoull because that function would skip leading blanks and
  // accept a minus sign, turning "-1" into a huge number. Twenty characters is the length of the
  // largest 64-bit value, 18446744073709551615; a longer word is refused even if it is only padded
  // with zeros.
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  // strtoull sets errno on overflow but does not clear it on success, so a stale value would
  // refuse a good number.
  errno = 0;
  unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
  // Twenty nines pass the length test but overflow; errno catches that, as the clamped result
  // would still lie within a high of UINT64_MAX. On any refusal *value keeps what it held, so a
  // default survives.
  if (errno != 0 || number < low || number > high) return false;
  *value = number;
  return true;
}

// Returns the status that fail gives back, so a check can report and leave in one statement;
// callers treat anything but a negative number as final.
int usage_error(const std::string& message) {
  return fail(kExitUsage, message + " (see plenvik --help)");
}

}  // namespace

namespace {

// --help within 80 columns: each description wrapped between words under its column.
class WrappingFormatter : public CLI::Formatter {
 public:
  // Greedy fill: a word joins the current line if it fits with its space, otherwise the line is
  // closed and the word starts the next. With the column at 34 a line holds 46 characters. A
  // single word longer than that is not cut and overruns its line.
  std::string make_option_desc(const CLI::Option* option) const override {
    // Unsigned arithmetic: the column width must stay below 80, or the result wraps round to a
    // huge width and nothing is wrapped.
    const std::size_t width = 80 - get_column_width();
    const std::string text = CLI::Formatter::make_option_desc(option);
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(start, end - start);
      // The line must not be empty, or an overlong word would first push out a blank line.
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        out += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
      start = end + 1;
    }
    // The last line is still pending when the loop ends and is added without a newline.
    return out + line;
  }
};

// A whole number within [low, high], for CLI11's check of an option's word.
CLI::Validator whole_number(long low, long high) {
  // CLI11 takes an empty string from a validator as acceptance and any other as the error message.
  // The word itself is left unchanged, so CLI11 goes on to convert what the user typed.
  return CLI::Validator(
      [low, high](std::string& word) -> std::string {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(word.c_str(), &end, 10);
        // *end refuses trailing characters, as in "3x". The empty word needs its own test: it
        // converts to 0 with *end at the terminator, which a range containing 0 would accept.
        if (word.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
          return "'" + word + "' is not a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high);
        }
        return "";
      },
      "");
}

// What the command line gave, as CLI11 saw it, before its words are checked.
struct Given {
  // Raw words for read_numbers. They stay strings so that the messages can quote exactly what was
  // typed and the ranges can be checked there.
  std::string firmware, gremlins, seed;
  bool headless = false, control = false, mcp = false;
  // Set by check_combinations and false until then, so anything that depends on it has to run
  // later.
  bool runs_headless = false;  // --headless, or implied by a headless-only option
  // The options whose presence counts.
  CLI::Option *events = nullptr, *link = nullptr, *type = nullptr, *trace = nullptr;
  // These records belong to the CLI::App and are null until declare_options has run; they must not
  // be used once the app is gone.
  CLI::Option *screenshot = nullptr;
  CLI::Option *product = nullptr, *firmware_option = nullptr, *real_time = nullptr;
  CLI::Option *control_option = nullptr, *zoom = nullptr, *speed = nullptr, *record = nullptr;
  CLI::Option *gremlins_option = nullptr, *seed_option = nullptr, *animation = nullptr;
  CLI::Option *animation_zoom = nullptr, *animation_keys = nullptr, *show = nullptr;
  // Holds a valid word from the start, so read_numbers can parse it whether or not --color was
  // given.
  std::string color = "auto";
  std::vector<std::string> report;  // --report FORMAT FILE
  CLI::Option* report_option = nullptr;
  CLI::Option* color_option = nullptr;
};

// One option that takes a word or is a flag, in the order --help lists them.
struct Declared {
  // Exactly one of word and flag is set in a row: declare tests word and, when it is null,
  // dereferences flag without a test.
  const char* name;
  const char* help;
  const char* type_name;  // of its word; null for a flag
  std::string* word;      // where its word goes, or
  bool* flag;             // where a flag's presence goes
  CLI::Option** option;   // where CLI11's record of it goes, or null
};

// N is deduced from the braced list at the call, so a row can be added without keeping a count.
template <std::size_t N>
void declare(CLI::App& app, const Declared (&options)[N]) {
  for (const Declared& d : options) {
    // Binding is by reference: CLI11 stores into *d.word or *d.flag during the parse, so the
    // targets must outlive it. The table itself is only needed during this call.
    CLI::Option* option = d.word ? app.add_option(d.name, *d.word, d.help)->type_name(d.type_name)
                                 : app.add_flag(d.name, *d.flag, d.help);
    if (d.option) *d.option = option;
  }
}

// Declares every option on `app`, bound to the field of `o` it fills or, for words
// checked later, to `g`. Options with a checked range or set of words are declared one by
// one between the tables. Defaults named in the help are the owning layer's.
void declare_options(CLI::App& app, Options* o, Given* g) {
  // Read from *o before anything is parsed, so the help shows whatever default the caller's
  // Options started with.
  const std::string seed_help =
      "Seed of the gremlins (default " + std::to_string(o->gremlins.seed) + ")";
  const std::string font_help = std::string("Fontconfig pattern of the text font (default \"") +
                                host::kDefaultFontPattern + "\")";
  declare(app, {
      {"--headless", "Run without a window; with no events, just start and end", nullptr,
       nullptr, &g->headless, nullptr},
      {"--events", "Run the event script FILE ('-' is standard input)", "FILE",
       &o->run.events_file, nullptr, &g->events},
      {"--link", "Run the script in a link of the page (its address, or the #s=... part), headless",
       "LINK", &o->run.link, nullptr, &g->link},
      {"--type", "Enter TEXT (0-9 . + - * / =) on the keypad, headless", "TEXT",
       &o->headless.type_text, nullptr, &g->type},
      {"--trace", "Print one JSON line per released event record", nullptr, nullptr,
       &o->headless.trace, &g->trace},
      {"--screenshot", "Write the LCD as PNG when the application has ended ('-' is standard output)",
       "FILE.png", &o->headless.screenshot, nullptr, &g->screenshot},
      {"--product", "Product name the camera reports (\"ptid\")", "NAME", &o->run.host.product,
       nullptr, &g->product},
      {"--firmware", "Firmware revision (\"fwrv\"): X.Y.Z[.B] or 0xHHHHHHHH; 1.0.4 is 0x01000400",
       "REV", &g->firmware, nullptr, &g->firmware_option},
      {"--real-time", "Headless pauses and waits take wall-clock time", nullptr, nullptr,
       &o->run.host.real_time, &g->real_time},
      {"--control", "Line protocol: script commands on stdin, one reply line each", nullptr,
       nullptr, &g->control, &g->control_option},
      {"--mcp", "Model Context Protocol server on stdin and stdout (JSON-RPC, a message a line)",
       nullptr, nullptr, &g->mcp, nullptr},
  });
  // The declaration order is the order of --help, which is why the checked options stand between
  // the tables and not after them.
  g->zoom = app.add_option("--zoom", o->window.zoom,
                           "Window: LCD zoom 1 to 4 (default " + std::to_string(o->window.zoom) + ")")
                ->check(whole_number(1, 4))
                ->type_name("N");
  g->speed = app.add_option("--speed", o->window.speed,
                            "Window: play --events at X steps a second (keys, taps; P pauses)")
                 ->check(CLI::Validator(
                     [](std::string& word) -> std::string {
                       char* end = nullptr;
                       // No errno test is needed here: an overflow gives infinity and an underflow
                       // a value near zero, and the range refuses both.
                       const double value = std::strtod(word.c_str(), &end);
                       // nan fails both comparisons and is refused here too.
                       if (word.empty() || *end != '\0' || !(value >= 0.01 && value <= 1000)) {
                         return "'" + word + "' is not a number from 0.01 to 1000";
                       }
                       return "";
                     },
                     ""))
                 ->type_name("X");
  declare(app, {
      {"--record", "Window: write the session's button events as a script", "FILE",
       &o->window.record_file, nullptr, &g->record},
      {"--gremlins", "Throw N seeded random events, check invariants", "N", &g->gremlins, nullptr,
       &g->gremlins_option},
      {"--seed", seed_help.c_str(), "S", &g->seed, nullptr, &g->seed_option},
      {"--font", font_help.c_str(), "PATTERN", &o->run.host.font, nullptr, nullptr},
      {"--animation", "Write the LCD of the run as an animated lossless WebP ('-' is standard output)", "FILE.webp",
       &o->headless.animation, nullptr, &g->animation},
  });
  g->animation_zoom =
      app.add_option("--animation-zoom", o->run.capture.zoom,
                     "Animations (and the window's F10) at N x, nearest-neighbour (1 to 8)")
          ->check(whole_number(1, 8))
          ->type_name("N");
  declare(app, {
      {"--animation-keys", "Name the button behind each frame under the LCD", nullptr, nullptr,
       &o->run.capture.keys, &g->animation_keys},
      {"--show", "Draw the LCD in the terminal when the application has ended", nullptr, nullptr,
       &o->headless.show, &g->show},
  });
  // The validator parses into a throwaway mode just to accept or refuse the word; read_numbers
  // parses it again to keep the result.
  g->color_option =
      app.add_option("--color", g->color, "Colour of --show and show: auto, always or never")
          ->check(CLI::Validator(
              [](std::string& word) -> std::string {
                terminal::ColorMode mode;
                return terminal::parse_color_mode(word, &mode)
                           ? ""
                           : "'" + word + "' is not auto, always or never";
              },
              ""))
          ->type_name("WHEN");
  // One word is let through at this stage, so a lone "--report junit" reaches read_numbers, which
  // asks for both the format and the file.
  g->report_option = app.add_option("--report", g->report,
                                    "Write a JUnit XML report of the script's expectations")
                         ->expected(1, 2)  // a minimum of 2 would read "x 2" in --help
                         ->type_name("junit FILE");
}

// Presence, not value: --screenshot "" counts as given although its string looks like the default.
// The record must have been declared, since the pointer is not tested.
bool given(const CLI::Option* option) { return option->count() > 0; }

// The words of --firmware, --gremlins and --seed. Returns -1 or the exit status.
int read_numbers(const Given& g, Options* o) {
  // The defaults in *o stay untouched for options that were left out.
  if (given(g.firmware_option)) {
    std::string why;
    if (!parse_firmware(g.firmware, &o->run.host.firmware, &why)) {
      return usage_error("--firmware: " + why);
    }
  }
  // The result can be ignored: a word from the command line has already passed the same parser in
  // the option's validator.
  terminal::parse_color_mode(g.color, &o->run.capture.color);
  if (given(g.report_option)) {
    if (g.report.size() != 2) return usage_error("--report needs a format and a file: junit FILE");
    if (g.report[0] != "junit") {
      return usage_error("--report: unknown format '" + g.report[0] + "' (junit)");
    }
    o->headless.report_file = g.report[1];
  }
  if (given(g.gremlins_option) &&
      !parse_count(g.gremlins, 1, 1000000000000ULL, &o->gremlins.events)) {
    return usage_error("--gremlins: '" + g.gremlins + "' is not a count from 1 to 10^12");
  }
  if (given(g.seed_option)) {
    // A seed by itself would have no effect, so it is refused before its number is even looked at.
    if (!given(g.gremlins_option)) return usage_error("--seed needs --gremlins");
    if (!parse_count(g.seed, 0, UINT64_MAX, &o->gremlins.seed)) {
      return usage_error("--seed: '" + g.seed + "' is not an unsigned 64-bit number");
    }
  }
  return -1;
}

// A name for the message and whether it applies. The checks below walk small tables of these, and
// the order of the rows decides which option is named when several clash.
struct Named {
  const char* name;
  bool given;
};

// At most one mode; headless options not with window ones. Sets g->runs_headless.
// Returns -1 or the exit status.
int check_combinations(Given* given_options) {
  // A read-only view of the same object; the pointer is kept for the one write, to runs_headless.
  const Given& g = *given_options;
  const Named modes[] = {{"--events", given(g.events)},
                         {"--link", given(g.link)},
                         {"--type", given(g.type)},
                         {"--control", given(g.control_option)},
                         {"--gremlins", given(g.gremlins_option)},
                         {"--mcp", g.mcp}};
  // Remembers the first mode seen, so the message can name both: "--events f --type 1=" ends with
  // "--events and --type cannot be combined".
  const Named* chosen = nullptr;
  for (const Named& mode : modes) {
    if (!mode.given) continue;
    if (chosen != nullptr) {
      return usage_error(std::string(chosen->name) + " and " + mode.name + " cannot be combined");
    }
    chosen = &mode;
  }
  // --events is absent on purpose of the logic below: a script can play in the window too, and
  // only goes headless when one of these options is also there.
  const Named headless_only[] = {{"--headless", g.headless},
                                 {"--link", given(g.link)},
                                 {"--type", given(g.type)},
                                 {"--control", g.control},
                                 {"--gremlins", given(g.gremlins_option)},
                                 {"--mcp", g.mcp},
                                 {"--trace", given(g.trace)},
                                 {"--screenshot", given(g.screenshot)},
                                 {"--real-time", given(g.real_time)},
                                 {"--animation", given(g.animation)},
                                 {"--show", given(g.show)},
                                 {"--report", given(g.report_option)}};
  // Window options are refused only beside a headless one. "--events f --speed 2" passes, while
  // "--events f --trace --speed 2" fails because --trace makes the run headless.
  const Named window_only[] = {
      {"--zoom", given(g.zoom)}, {"--record", given(g.record)}, {"--speed", given(g.speed)}};
  for (const Named& h : headless_only) {
    if (!h.given) continue;
    given_options->runs_headless = true;
    for (const Named& w : window_only) {
      if (w.given) return usage_error(std::string(w.name) + " is for the window; " + h.name +
                                      " runs headless");
    }
  }
  return -1;
}

// What cannot go together otherwise. Returns -1 or the exit status.
int check_exclusions(const Given& g, const Options& options) {
  // Paths are read from Options, where CLI11 put them, and presence from Given. An empty string
  // alone could not tell a missing option from an empty path.
  const HeadlessOptions& o = options.headless;
  // Leaving an option out means no file; an empty path is a mistake, not that.
  const Named empty_paths[] = {
      {"--events", given(g.events) && options.run.events_file.empty()},
      {"--screenshot", given(g.screenshot) && o.screenshot.empty()},
      {"--animation", given(g.animation) && o.animation.empty()},
      {"--record", given(g.record) && options.window.record_file.empty()},
      {"--report", given(g.report_option) && o.report_file.empty()}};
  for (const Named& n : empty_paths) {
    if (n.given) return usage_error(std::string(n.name) + ": an empty path names no file");
  }
  if (given(g.link) && options.run.link.empty()) return usage_error("--link: an empty link holds no script");
  // "-" sends the PNG to standard output, where text lines in between would corrupt it. The same
  // reasoning holds for the animation below.
  if (o.screenshot == "-" && (given(g.trace) || g.control)) {
    return usage_error(std::string("--screenshot - cannot be combined with ") +
                       (g.control ? "--control" : "--trace") + ": both write standard output");
  }
  if (o.animation == "-") {
    // The last row compares the path, since a screenshot to a real file can go along with an
    // animation on standard output.
    const Named also_stdout[] = {{"--trace", given(g.trace)},
                                 {"--control", g.control},
                                 {"--show", given(g.show)},
                                 {"--screenshot -", o.screenshot == "-"}};
    for (const Named& n : also_stdout) {
      if (n.given) {
        return usage_error(std::string("--animation - cannot be combined with ") + n.name +
                           ": both write standard output");
      }
    }
  }
  if (o.screenshot == "-" && given(g.show)) {
    return usage_error("--screenshot - cannot be combined with --show: both write standard output");
  }
  // Without a headless run these two options still make sense, as F10 in the window can record.
  // "--headless --animation-keys" is refused, "--animation-keys" alone is not.
  if (g.runs_headless && !given(g.animation)) {
    const Named needs_animation[] = {{"--animation-zoom", given(g.animation_zoom)},
                                     {"--animation-keys", given(g.animation_keys)}};
    for (const Named& n : needs_animation) {
      if (n.given) {
        return usage_error(std::string(n.name) +
                           " needs --animation (or the window, where F10 records)");
      }
    }
  }
  // What would do nothing, or not what its name says, is refused as the above is.
  const bool script = given(g.events) || given(g.link);
  // A script from --events or --link, or the commands of --control, may contain show, so the
  // colour has a use there even without --show.
  if (given(g.color_option) && !given(g.show) && !script && !g.control) {
    return usage_error("--color needs --show (or a script's show: --events, --control)");
  }
  if (given(g.report_option) && !script) {
    return usage_error("--report needs --events (a script's expectations)");
  }
  // --link cannot rescue --speed: that pair has already been refused by check_combinations as
  // headless against window.
  if (given(g.speed) && !given(g.events)) {
    return usage_error("--speed needs --events (it paces a played script)");
  }
  if (g.control && given(g.trace)) {
    return usage_error("--trace cannot be combined with --control (one reply line per command)");
  }
  if (g.mcp) {
    // Standard output carries the protocol; pictures and state go back in its replies.
    const Named not_for_mcp[] = {{"--trace", given(g.trace)},
                                 {"--screenshot", given(g.screenshot)},
                                 {"--animation", given(g.animation)},
                                 {"--show", given(g.show)}};
    for (const Named& n : not_for_mcp) {
      if (n.given) return usage_error(std::string(n.name) + " cannot be combined with --mcp");
    }
  }
  // The rest concerns gremlins alone. A new check that applies to other modes has to go above this
  // return, or it would be skipped.
  if (!given(g.gremlins_option)) return -1;
  // --report is not listed because it has already failed above for want of a script: --events and
  // --link cannot accompany --gremlins.
  const Named not_for_gremlins[] = {{"--trace", given(g.trace)},
                                    {"--screenshot", given(g.screenshot)},
                                    {"--animation", given(g.animation)},
                                    {"--show", given(g.show)},
                                    {"--real-time", given(g.real_time)},
                                    {"--product", given(g.product)},
                                    {"--firmware", given(g.firmware_option)}};
  for (const Named& n : not_for_gremlins) {
    if (n.given) return usage_error(std::string(n.name) + " cannot be combined with --gremlins");
  }
  return -1;
}

// Relies on check_combinations having allowed at most one mode, so the order of the tests does not
// decide between modes. "--events f" gives Window, "--events f --trace" gives Events, "--trace"
// alone gives Idle, and no options at all give Window.
Mode chosen_mode(const Given& g) {
  if (given(g.events)) return g.runs_headless ? Mode::Events : Mode::Window;
  if (given(g.link)) return Mode::Events;
  if (given(g.type)) return Mode::Type;
  if (g.control) return Mode::Control;
  if (given(g.gremlins_option)) return Mode::Gremlins;
  if (g.mcp) return Mode::Mcp;
  return g.runs_headless ? Mode::Idle : Mode::Window;
}

}  // namespace

// *o comes in with its defaults and is filled as parsing goes on, so after a status other than -1
// it may be half filled and its mode is not set.
int parse_options(int argc, const char* const* argv, Options* o) {
  CLI::App app{"plenvik: the Plenvik calculator on a simulated camera, in a window or headless.",
               "plenvik"};
  app.set_version_flag("--version", "plenvik " PLENVIK_VERSION);
  app.footer(kFooter);
  app.formatter(std::make_shared<WrappingFormatter>());
  // Must follow the line that installs the formatter, as the width belongs to the formatter
  // object. make_option_desc subtracts it from 80.
  app.get_formatter()->column_width(34);
  // g holds pointers into app, and app holds references to the fields of g and *o, so both locals
  // have to last until chosen_mode has run.
  Given g;
  declare_options(app, o, &g);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // CLI11 reports --help and --version as exceptions; exit prints the text and returns 0. These
    // handlers and the one for ExtrasError must precede ParseError, their common base, which would
    // otherwise turn them into usage errors.
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ExtrasError& e) {
    // A slip in an option's name: the nearest option, when one is that close.
    std::string message = e.what();
    // Owns the spellings with their dashes; the views built from it point into these strings, so
    // it must not change after that.
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    std::vector<std::string_view> views(names.begin(), names.end());
    for (const std::string& word : app.remaining()) {
      // Only the first leftover that starts with two dashes is tried; stray words before it are
      // passed over. If no option is near, CLI11's own message stands.
      if (word.rfind("--", 0) != 0) continue;
      // The part from "=" on is cut off, so "--zom=2" is compared as "--zom" and its value does
      // not add to the distance.
      const std::string_view close =
          words::nearest(word.substr(0, word.find('=')), views.data(), views.size());
      if (!close.empty()) message = "unknown option " + word + ": did you mean " + std::string(close) + "?";
      break;
    }
    return usage_error(message);
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }
  // window.zoom holds a number either way, so this is what tells an explicit zoom from an equal
  // default.
  o->window.zoom_asked = given(g.zoom);
  // Negative means go on; each later step is skipped once a status of 0 or more is there.
  int status = read_numbers(g, o);
  if (status < 0) status = check_combinations(&g);
  if (status < 0) status = check_exclusions(g, *o);
  if (status >= 0) return status;
  o->mode = chosen_mode(g);
  return -1;
}

}  // namespace sim
