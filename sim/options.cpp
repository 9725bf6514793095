#include "sim/options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "sim/run/report.h"

namespace sim {

namespace {

constexpr const char* kFooter =
    "Examples:\n"
    "  plenvik                                   the window (the demo headless without a display)\n"
    "  plenvik --headless --type \"1+2*3-4*5=\" --trace\n"
    "  plenvik --headless --events examples/basics.script --screenshot out.png\n"
    "  plenvik --headless --firmware 1.0.3 --screenshot refused.png\n"
    "  echo hash | plenvik --control\n"
    "\n"
    "Exit status: 0 the application ended and every expectation held; 1 an expectation\n"
    "failed; 2 bad usage or a bad script; 3 the run could not be done (no font, a file\n"
    "not written, the application did not end).";

// Digits only, within [low, high].
bool parse_count(const std::string& text, std::uint64_t low, std::uint64_t high,
                 std::uint64_t* value) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  errno = 0;
  unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || number < low || number > high) return false;
  *value = number;
  return true;
}

int usage_error(const std::string& message) {
  return fail(kExitUsage, message + " (see plenvik --help)");
}

}  // namespace

bool parse_firmware(const std::string& text, std::uint32_t* revision, std::string* why) {
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
    const std::string digits = text.substr(2);
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      *why = "--firmware: '" + text + "' is not 0x and 1 to 8 hex digits";
      return false;
    }
    *revision = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return true;
  }
  std::vector<std::uint64_t> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    std::uint64_t part = 0;
    if (!parse_count(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start),
                     0, 255, &part)) {
      *why = "--firmware: '" + text + "' is not X.Y.Z[.B] with parts 0 to 255, nor 0xHHHHHHHH";
      return false;
    }
    parts.push_back(part);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3 && parts.size() != 4) {
    *why = "--firmware: '" + text + "' is not X.Y.Z[.B] with parts 0 to 255, nor 0xHHHHHHHH";
    return false;
  }
  if (parts.size() == 3) parts.push_back(0);
  *revision = static_cast<std::uint32_t>(parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]);
  return true;
}

int parse_options(int argc, const char* const* argv, Options* o) {
  CLI::App app{"plenvik: the Plenvik calculator on a simulated camera, in a window or headless.",
               "plenvik"};
  app.set_version_flag("--version", kVersion);
  app.footer(kFooter);
  app.get_formatter()->column_width(34);

  std::string firmware, gremlins, seed;
  bool headless = false, control = false;
  app.add_flag("--headless", headless, "Run without a window; with no events, just start and end");
  CLI::Option* events = app.add_option("--events", o->events_file,
                                       "Run the event script FILE ('-' is standard input)")
                            ->type_name("FILE");
  CLI::Option* type = app.add_option("--type", o->type_text,
                                     "Enter TEXT (0-9 . + - * / =) on the keypad, headless")
                          ->type_name("TEXT");
  CLI::Option* trace = app.add_flag("--trace", o->trace,
                                    "Print one JSON line per released event record");
  CLI::Option* screenshot =
      app.add_option("--screenshot", o->screenshot,
                     "Write the LCD as PNG when the application has ended ('-' is standard output)")
          ->type_name("FILE.png");
  CLI::Option* product = app.add_option("--product", o->product,
                                        "Product name the camera reports (\"ptid\")")
                             ->type_name("NAME");
  CLI::Option* firmware_option =
      app.add_option("--firmware", firmware,
                     "Firmware revision (\"fwrv\"): X.Y.Z[.B] or 0xHHHHHHHH; 1.0.4 is 0x01000400")
          ->type_name("REV");
  CLI::Option* real_time = app.add_flag("--real-time", o->real_time,
                                        "Headless pauses and waits take wall-clock time");
  CLI::Option* control_option = app.add_flag(
      "--control", control, "Line protocol: script commands on stdin, one reply line each");
  CLI::Option* zoom = app.add_option("--zoom", o->zoom, "Window: LCD zoom 1 to 4 (default 2)")
                          ->check(CLI::Range(1, 4).description(""))
                          ->type_name("N");
  CLI::Option* speed =
      app.add_option("--speed", o->speed,
                     "Window: play --events at X steps a second (keys, taps; P pauses)")
          ->check(CLI::Range(0.01, 1000.0).description(""))
          ->type_name("X");
  CLI::Option* record = app.add_option("--record", o->record_file,
                                       "Window: write the session's button events as a script")
                            ->type_name("FILE");
  std::vector<std::string> report;
  CLI::Option* report_option =
      app.add_option("--report", report,
                     "Write a JUnit XML report of the script's expectations to FILE")
          ->expected(2)
          ->type_name("junit FILE");
  CLI::Option* gremlins_option =
      app.add_option("--gremlins", gremlins, "Throw N seeded random events, check invariants")
          ->type_name("N");
  CLI::Option* seed_option =
      app.add_option("--seed", seed, "Seed of the gremlins (default 1)")->type_name("S");
  app.add_option("--font", o->font, "Fontconfig pattern of the text font (default \"DejaVu Sans\")")
      ->type_name("PATTERN");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }

  if (firmware_option->count() > 0) {
    std::string why;
    if (!parse_firmware(firmware, &o->firmware, &why)) return usage_error(why);
    o->firmware_given = true;
  }
  o->product_given = product->count() > 0;
  if (gremlins_option->count() > 0 &&
      !parse_count(gremlins, 1, 1000000000000ULL, &o->gremlins)) {
    return usage_error("--gremlins: '" + gremlins + "' is not a count from 1 to 10^12");
  }
  if (seed_option->count() > 0) {
    if (gremlins_option->count() == 0) return usage_error("--seed needs --gremlins");
    if (!parse_count(seed, 0, UINT64_MAX, &o->seed)) {
      return usage_error("--seed: '" + seed + "' is not an unsigned 64-bit number");
    }
  }

  struct Named {
    const char* name;
    bool given;
  };
  const Named modes[] = {{"--events", events->count() > 0},
                         {"--type", type->count() > 0},
                         {"--control", control_option->count() > 0},
                         {"--gremlins", gremlins_option->count() > 0}};
  const Named* chosen = nullptr;
  for (const Named& mode : modes) {
    if (!mode.given) continue;
    if (chosen != nullptr) {
      return usage_error(std::string(chosen->name) + " and " + mode.name + " cannot be combined");
    }
    chosen = &mode;
  }
  const Named headless_only[] = {{"--headless", headless},
                                 {"--type", type->count() > 0},
                                 {"--control", control},
                                 {"--gremlins", gremlins_option->count() > 0},
                                 {"--trace", trace->count() > 0},
                                 {"--screenshot", screenshot->count() > 0},
                                 {"--real-time", real_time->count() > 0},
                                 {"--report", report_option->count() > 0}};
  const Named window_only[] = {{"--zoom", zoom->count() > 0},
                               {"--record", record->count() > 0},
                               {"--speed", speed->count() > 0}};
  for (const Named& h : headless_only) {
    if (!h.given) continue;
    o->headless = true;
    for (const Named& w : window_only) {
      if (w.given) return usage_error(std::string(w.name) + " is for the window; " + h.name +
                                      " runs headless");
    }
  }
  if (o->screenshot == "-" && (trace->count() > 0 || control)) {
    return usage_error(std::string("--screenshot - cannot be combined with ") +
                       (control ? "--control" : "--trace") + ": both write standard output");
  }
  if (report_option->count() > 0) {
    if (report[0] != "junit") {
      return usage_error("--report: unknown format '" + report[0] + "' (junit)");
    }
    if (events->count() == 0) return usage_error("--report needs --events (a script's expectations)");
    o->report_file = report[1];
  }
  if (speed->count() > 0 && events->count() == 0) {
    return usage_error("--speed needs --events (it paces a played script)");
  }
  if (control && trace->count() > 0) {
    return usage_error("--trace cannot be combined with --control (one reply line per command)");
  }
  if (gremlins_option->count() > 0) {
    const Named not_for_gremlins[] = {{"--trace", trace->count() > 0},
                                      {"--screenshot", screenshot->count() > 0},
                                      {"--real-time", real_time->count() > 0},
                                      {"--product", o->product_given},
                                      {"--firmware", o->firmware_given}};
    for (const Named& n : not_for_gremlins) {
      if (n.given) return usage_error(std::string(n.name) + " cannot be combined with --gremlins");
    }
  }

  if (events->count() > 0) {
    o->mode = o->headless ? Options::Mode::Events : Options::Mode::Window;
  } else if (type->count() > 0) {
    o->mode = Options::Mode::Type;
  } else if (control) {
    o->mode = Options::Mode::Control;
  } else if (gremlins_option->count() > 0) {
    o->mode = Options::Mode::Gremlins;
  } else {
    o->mode = o->headless ? Options::Mode::Idle : Options::Mode::Window;
  }
  return -1;
}

}  // namespace sim
