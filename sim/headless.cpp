#include "sim/headless.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "host/display.h"
#include "host/image.h"
#include "host/png.h"
#include "sim/control.h"
#include "sim/demo.h"
#include "sim/script.h"
#include "sim/session.h"

namespace sim {

namespace {

int fail(int status, const std::string& message) {
  std::cerr << "plenvik: " << message << '\n';
  return status;
}

bool load_script(const Options& o, Script* script, std::string* error) {
  switch (o.mode) {
    case Options::Mode::Events:
      return parse_script_file(o.events_file, script, error);
    case Options::Mode::Type:
      return script_for_text(o.type_text, script, error);
    case Options::Mode::Demo: {
      std::istringstream demo(kDemoScript);
      return parse_script(demo, "demo", script, error);
    }
    default:
      script->commands.clear();
      return true;
  }
}

// The demo command by command, with a line for each of what it entered and showed.
int run_demo(Session& session, const Script& script, std::ostream& out, std::string* error) {
  for (const Command& command : script.commands) {
    const Outcome outcome = session.execute(command);
    if (!outcome.ok()) {
      *error = command.where() + ": " + outcome.message;
      return outcome.status == Outcome::kFailed ? kExitExpectation : kExitTrouble;
    }
    if (command.kind != CommandKind::Type && command.kind != CommandKind::Tap) continue;
    session.settle();
    const char* key = key_name(command.key);
    const std::string entered = command.kind == CommandKind::Type ? "typed " + command.text
                                : key                              ? std::string("tapped ") + key
                                                                   : "tapped a key";
    out << "demo: " << entered << std::string(entered.size() < 18 ? 18 - entered.size() : 1, ' ')
        << "shows \"" << take_snapshot().text << "\"\n";
  }
  return kExitOk;
}

}  // namespace

int run_headless(const Options& o) {
  // Everything the command line and the script say is checked before the application runs.
  Script script;
  std::string error;
  if (!load_script(o, &script, &error)) return fail(kExitUsage, error);
  const HostConfig& config = host_config();
  if (!check_files(script, config.port_width, config.port_height, &error)) {
    return fail(kExitUsage, error);
  }
  std::string screenshot = o.screenshot;
  if (screenshot.empty() && o.mode == Options::Mode::Demo) screenshot = kDemoScreenshot;
  const bool screenshot_to_output = screenshot == "-";
  if (!screenshot.empty() && !screenshot_to_output && !check_output_file(screenshot, &error)) {
    return fail(kExitUsage, "--screenshot: " + error);
  }
  if (!ensure_font(o.font, &error)) return fail(kExitTrouble, error);

  const bool control = o.mode == Options::Mode::Control;
  SessionOptions session_options;
  if (o.trace) session_options.trace = &std::cout;
  session_options.output = control ? nullptr : &std::cout;
  session_options.notes = control ? nullptr : &std::cerr;
  Session session(session_options);
  if (!session.start(&error)) return fail(kExitTrouble, error);

  int status = kExitOk;
  if (control) {
    run_control(session, std::cin, std::cout);
  } else if (o.mode == Options::Mode::Demo) {
    status = run_demo(session, script, std::cout, &error);
    if (status != kExitOk) std::cerr << "plenvik: " << error << '\n';
  } else {
    status = session.run(script, &error);
    if (status != kExitOk) {
      std::cout.flush();
      std::cerr << "plenvik: " << error << '\n';
    }
  }
  if (!session.stop(&error)) {
    std::cout.flush();
    std::cerr << "plenvik: " << error << '\n';
    std::fflush(nullptr);
    std::_Exit(kExitTrouble);  // its thread cannot be joined; leave without unwinding
  }
  // A quick check needs no trace: --type ends with the text it left.
  if (o.mode == Options::Mode::Type && !o.trace && !screenshot_to_output) {
    std::cout << take_snapshot().text << '\n';
  }
  if (screenshot_to_output) {
    std::string png;
    if (!host::encode_png(host::display::lcd_image(), &png, &error)) {
      return fail(kExitTrouble, "--screenshot: " + error);
    }
    std::cout.write(png.data(), static_cast<std::streamsize>(png.size()));
  } else if (!screenshot.empty()) {
    if (!host::write_png(screenshot, host::display::lcd_image(), &error)) {
      return fail(kExitTrouble, "--screenshot: " + error);
    }
    if (o.mode == Options::Mode::Demo) {
      std::cout.flush();
      std::cerr << "plenvik: the demo's screen is in " << screenshot
                << "; every event: plenvik --headless --type 12.5*4= --trace\n";
    }
  }
  return status;
}

}  // namespace sim
