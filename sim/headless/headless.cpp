#include "sim/headless/headless.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include <unistd.h>

#include "host/display.h"
#include "host/output_file.h"
#include "host/png.h"
#include "sim/capture/capture.h"
#include "sim/capture/show.h"
#include "sim/headless/animation_file.h"
#include "sim/headless/checks.h"
#include "sim/headless/control.h"
#include "sim/headless/demo.h"
#include "sim/headless/job.h"
#include "sim/headless/script_file.h"
#include "sim/run/player.h"
#include "sim/run/report.h"
#include "sim/run/session.h"
#include "sim/script/reader.h"
#include "sim/script/script.h"

namespace sim {
namespace {

bool load_script(const Job& job, Script* script, std::string* error) {
  const HeadlessOptions& o = job.o;
  switch (job.mode) {
    case Mode::Type:
      return script_for_text(o.type_text, script, error);
    case Mode::Demo: {
      std::istringstream demo(kDemoScript);
      return parse_script(demo, "demo", script, error);
    }
    default:
      script->commands.clear();
      return true;
  }
}

// Runs the script or the control protocol; false with `status` set when the application
// could not start. Ends the process if the application never ends, since its thread
// cannot be joined.
bool run_session(const Job& job, const Script& script, ScriptReader* reader,
                 LcdRecorder* recorder, host::OutputFile* animation, int* status) {
  const HeadlessOptions& o = job.o;
  const bool control = job.mode == Mode::Control;
  SessionOptions session_options;
  session_options.host = job.run.host;
  if (o.trace) session_options.trace = &std::cout;
  // A PNG or WebP on standard output must not be interleaved with the script's prints.
  const bool file_on_stdout = o.screenshot == "-" || o.animation == "-";
  session_options.output = control ? nullptr : file_on_stdout ? &std::cerr : &std::cout;
  session_options.notes = control ? nullptr : &std::cerr;
  // Under the protocol standard output carries one reply a line: drawings go to stderr.
  const bool show_on_stderr = control || file_on_stdout;
  const int show_fd = show_on_stderr ? STDERR_FILENO : STDOUT_FILENO;
  std::ostream* const show_out = show_on_stderr ? &std::cerr : &std::cout;
  const terminal::Style show_style = terminal::style_for(job.run.capture.color, show_fd);
  Session session(session_options);
  ShowHook show(session, show_out, show_style);
  std::string error;
  // The first frame is the application's first display update after the start's reset.
  if (recorder != nullptr && !recorder->start(job.run.capture, true, &error, animation)) {
    *status = fail(kExitTrouble, "--animation: " + error);
    return false;
  }
  if (!session.start(&error)) {
    *status = fail(kExitTrouble, error);
    return false;
  }
  *status = kExitOk;
  if (control) {
    run_control(session, std::cin, std::cout, {&show});
  } else if (job.mode == Mode::Demo) {
    *status = run_demo(session, script, std::cout, &show, &error);
    if (*status != kExitOk) report(error);
  } else if (job.mode == Mode::Events) {
    *status = run_file(o, session, reader, &show);
  } else {
    ScriptCommands commands(script);
    *status = play(session, commands, session_options.notes, {&show}, &error);
    if (*status != kExitOk) report(error);
  }
  if (!session.stop(&error)) {
    report(error);
    std::fflush(nullptr);
    std::_Exit(kExitTrouble);  // leave without unwinding past the running thread
  }
  if (o.show) {
    const terminal::Picture picture = terminal::picture_now();
    *show_out << terminal::draw(picture, show_style) << std::flush;
  }
  return true;
}

}  // namespace

int run_headless(Mode mode, const HeadlessOptions& o, const RunOptions& run) {
  const Job job{mode, o, run};
  Script script;
  ScriptReader reader;
  std::string error;
  if (!load_script(job, &script, &error)) return fail(kExitUsage, error);
  std::string screenshot = o.screenshot;
  if (screenshot.empty() && mode == Mode::Demo) screenshot = kDemoScreenshot;
  const int checked = check_before_run(job, script, &reader, screenshot);
  if (checked != kExitOk) return checked;

  int status = kExitOk;
  LcdRecorder recorder;
  // A file takes the animation as the frames come; a stream, once it is complete, as it
  // cannot take the container's size at the start afterwards.
  host::OutputFile animation;
  const bool streamed = !o.animation.empty() && o.animation != "-" &&
                        !host::output_is_stream(o.animation);
  if (streamed && !animation.open(o.animation, &error)) {
    return fail(kExitTrouble, "--animation: " + error);
  }
  if (!run_session(job, script, &reader, o.animation.empty() ? nullptr : &recorder,
                   streamed ? &animation : nullptr, &status)) {
    return status;
  }
  if (!o.animation.empty() &&
      !write_animation(o.animation, &recorder, streamed ? &animation : nullptr)) {
    return kExitTrouble;
  }
  // A quick check needs no trace: --type ends with the text it left (--show draws it).
  if (mode == Mode::Type && !o.trace && !o.show && screenshot != "-" && o.animation != "-") {
    std::cout << take_snapshot().text_view() << '\n';
  }
  if (screenshot == "-") {
    std::string png;
    if (!host::encode_png(host::display::lcd_image(), &png, &error)) {
      return fail(kExitTrouble, "--screenshot: " + error);
    }
    std::cout.write(png.data(), static_cast<std::streamsize>(png.size()));
  } else if (!screenshot.empty()) {
    if (!host::write_png(screenshot, host::display::lcd_image(), &error)) {
      return fail(kExitTrouble, "--screenshot: " + error);
    }
    if (mode == Mode::Demo) {
      report("the demo's screen is in " + screenshot + "; every event: " + demo_replay_command());
    }
  }
  return status;
}

}  // namespace sim
