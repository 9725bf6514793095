/*
 * Plays one simulator session without a window and turns its result into an exit status. The
 * script for the mode is loaded and checked together with the screenshot path and the font before
 * a Session exists, so a bad option or script line ends the run before the application starts. The
 * session then takes either the control protocol or the script, and is stopped before the LCD is
 * written as PNG. Messages go to standard error.
 */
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
      // Control, among others, has no script up front; an empty command list lets the caller check
      // every mode the same way.
      script->commands.clear();
      return true;
  }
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
  // The demo leaves a picture even when none was asked for; a path from --screenshot still wins.
  if (screenshot.empty() && o.mode == Options::Mode::Demo) screenshot = kDemoScreenshot;
  if (!screenshot.empty() && !check_output_file(screenshot, &error)) {
    return fail(kExitUsage, "--screenshot: " + error);
  }
  if (!ensure_font(o.font, &error)) return fail(kExitTrouble, error);

  const bool control = o.mode == Options::Mode::Control;
  SessionOptions session_options;
  if (o.trace || o.mode == Options::Mode::Demo) session_options.trace = &std::cout;
  // Under control, standard output carries the replies, so the session gets no stream for output
  // or notes.
  session_options.output = control ? nullptr : &std::cout;
  session_options.notes = control ? nullptr : &std::cerr;
  Session session(session_options);
  if (!session.start(&error)) return fail(kExitTrouble, error);

  int status = kExitOk;
  if (control) {
    run_control(session, std::cin, std::cout);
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
    // _Exit does not flush stdio buffers, so they are flushed here first.
    std::fflush(nullptr);
    std::_Exit(kExitTrouble);  // its thread cannot be joined; leave without unwinding
  }
  // Reached after a failed script too, so the picture shows where it ended; a failed write
  // replaces the script's status with kExitTrouble.
  if (!screenshot.empty()) {
    if (!host::write_png(screenshot, host::display::lcd_image(), &error)) {
      return fail(kExitTrouble, "--screenshot: " + error);
    }
    if (o.mode == Options::Mode::Demo) {
      std::cout.flush();
      std::cerr << "plenvik: the demo's screen is in " << screenshot << '\n';
    }
  }
  return status;
}

}  // namespace sim
