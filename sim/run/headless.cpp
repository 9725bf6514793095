#include "sim/run/headless.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include <unistd.h>

#include "host/display.h"
#include "host/output_file.h"
#include "host/png.h"
#include "host/webp.h"
#include "sim/run/control.h"
#include "sim/run/demo.h"
#include "sim/run/files.h"
#include "sim/run/junit.h"
#include "sim/run/link.h"
#include "sim/run/player.h"
#include "sim/run/script_run.h"
#include "sim/run/report.h"
#include "sim/run/session.h"
#include "sim/script/keys.h"
#include "sim/script/reader.h"
#include "sim/script/script.h"

namespace sim {
namespace {

// One headless run: what it runs and what it was given.
struct Job {
  Mode mode;
  const HeadlessOptions& o;
  const RunOptions& run;
};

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

// A run refused before it started: the one line, and, when a report is asked for and can
// be written, the report with one failed case that says why, since CI wants one whatever
// the exit status.
int refuse(const Job& job, RunFiles& files, const std::string& error) {
  const HeadlessOptions& o = job.o;
  std::string why;
  if (!o.report_file.empty() && host::check_output_path(o.report_file, &why) &&
      files.add_output(o.report_file, "report", "--report", &why)) {
    JunitReport junit;
    junit.add_refusal(error);
    if (!host::write_output_file(o.report_file, junit.xml(job.run.link.empty() ? job.run.events_file : "link", 0), &why)) {
      report("--report: " + why);
    }
  }
  return fail(kExitUsage, error);
}

// Everything the command line and the script say is checked before the application runs.
// A script file is checked in a first pass of its own and run as it is read again.
int check_before_run(const Job& job, const Script& script, ScriptReader* reader,
                     const std::string& screenshot) {
  const HeadlessOptions& o = job.o;
  const HostConfig& host = job.run.host;
  const std::string& events_file = job.run.events_file;
  std::string error;
  // No output may be the script, a reference or another output: compared as files.
  RunFiles files;
  if (job.mode == Mode::Events && !job.run.link.empty()) {
    // The script travels in the link: held in memory, named "link" in messages.
    std::string text;
    if (!script_from_link(job.run.link, &text, &error)) return refuse(job, files, "--link: " + error);
    std::istringstream in(text);
    if (!reader->open_stream(in, "link", &error) ||
        !check_script(*reader, host.port_width, host.port_height, &error, &files)) {
      return refuse(job, files, error);
    }
  } else if (job.mode == Mode::Events) {
    const bool piped = events_file == "-";
    if (!files.add_input(piped ? "/dev/stdin" : events_file,
                         "the script being run (--events " + events_file + ")", &error)) {
      return refuse(job, files, error);
    }
    if (!reader->open(events_file, &error) ||
        !check_script(*reader, host.port_width, host.port_height, &error, &files)) {
      return refuse(job, files, error);
    }
  } else if (!check_files(script, host.port_width, host.port_height, &error, &files)) {
    return refuse(job, files, error);
  } else if (job.mode == Mode::Control && !standard_input_readable(&error)) {
    return fail(kExitUsage, "--control: " + error);
  }
  if (!screenshot.empty() && !host::png_available(&error)) {
    return refuse(job, files, "--screenshot: " + error);
  }
  if (!o.animation.empty() && !host::webp_animation_available(&error)) {
    return refuse(job, files, "--animation: " + error);
  }
  const struct {
    const char* option;
    const std::string& path;
  } outputs[] = {{"--report", o.report_file}, {"--screenshot", screenshot},
                 {"--animation", o.animation}};
  for (const auto& output : outputs) {
    if (output.path.empty() || output.path == "-") continue;
    if (!host::check_output_path(output.path, &error) ||
        !files.add_output(output.path, &output.path == &o.report_file ? "report" : "",
                          output.option, &error)) {
      return refuse(job, files, std::string(output.option) + ": " + error);
    }
  }
  // A file named for another format would mislead whoever opens it.
  const struct {
    const char* option;
    const std::string& path;
    const char* extension;
    const char* format;
  } named[] = {{"--screenshot", screenshot, ".png", "PNG"},
               {"--animation", o.animation, ".webp", "WebP"}};
  for (const auto& n : named) {
    const std::string leaf = n.path.substr(n.path.rfind('/') + 1);
    const std::size_t dot = leaf.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;  // no extension: a FIFO, a device
    std::string extension = leaf.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != n.extension) {
      return refuse(job, files, std::string(n.option) + ": '" + n.path + "' would hold " +
                                    n.format + ", not " + leaf.substr(dot + 1) + ": name it " +
                                    n.extension);
    }
  }
  if (!ensure_font(host.font, &error)) return fail(kExitTrouble, error);
  return kExitOk;
}

// The demo command by command, with a line for each of what it entered and showed.
int run_demo(Session& session, const Script& script, std::ostream& out, std::string* error) {
  class Lines : public PlayerHook {
   public:
    Lines(Session& session, std::ostream& out) : session_(session), out_(out) {}
    void after(const Command& command, std::string_view, Step step, const Outcome&) override {
      if (step != Step::Done) return;
      if (command.kind != CommandKind::Type && command.kind != CommandKind::Tap) return;
      session_.settle();
      const char* key = key_name(command.key);
      const std::string entered = command.kind == CommandKind::Type ? "typed " + command.text
                                  : key ? std::string("tapped ") + key
                                        : "tapped a key";
      out_ << "demo: " << entered
           << std::string(entered.size() < 18 ? 18 - entered.size() : 1, ' ') << "shows \""
           << take_snapshot().text_view() << "\"\n";
    }

   private:
    Session& session_;
    std::ostream& out_;
  } lines(session, out);
  ScriptCommands commands(script);
  return play(session, commands, nullptr, {&lines}, error);
}

// Runs a script file as it is read, with the report and the summary asked for.
int run_file(const HeadlessOptions& o, Session& session, ScriptReader* reader) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  ScriptTally tally;
  JunitReport junit;
  std::string error;
  const int status = run_script(session, *reader, &std::cerr, &tally,
                                o.report_file.empty() ? nullptr : &junit, &error);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != kExitOk) report(error);
  if (!o.report_file.empty()) {
    std::string why;
    if (!host::write_output_file(o.report_file, junit.xml(reader->name(), seconds), &why)) {
      report("--report: " + why);
      return kExitTrouble;
    }
  }
  // A person at a terminal learns that it ran; programs reading the output see nothing.
  if (status == kExitOk && o.summary) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    session.settle();
    report(reader->name() + ": " + std::to_string(session.traced()) + " events, " +
           std::to_string(tally.held) + (tally.held == 1 ? " expectation" : " expectations") +
           " held, " + time);
  }
  return status;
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
  session_options.show = show_on_stderr ? &std::cerr : &std::cout;
  session_options.show_style = terminal::style_for(job.run.capture.color, show_fd);
  Session session(session_options);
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
    run_control(session, std::cin, std::cout);
  } else if (job.mode == Mode::Demo) {
    *status = run_demo(session, script, std::cout, &error);
    if (*status != kExitOk) report(error);
  } else if (job.mode == Mode::Events) {
    *status = run_file(o, session, reader);
  } else {
    *status = session.run(script, &error);
    if (*status != kExitOk) report(error);
  }
  if (!session.stop(&error)) {
    report(error);
    std::fflush(nullptr);
    std::_Exit(kExitTrouble);  // leave without unwinding past the running thread
  }
  if (o.show) {
    const terminal::Picture picture = terminal::picture_now();
    *session_options.show << terminal::draw(picture, session_options.show_style) << std::flush;
  }
  return true;
}

// Encodes the recording and writes it, or, when it was written into `streamed` as it
// went, puts that in place; false after a one-line message.
bool write_animation(const std::string& path, LcdRecorder* recorder, host::OutputFile* streamed) {
  std::vector<std::uint8_t> file;
  std::string error;
  if (streamed != nullptr) {
    if (recorder->finish(&file, &error) && streamed->commit(&error)) return true;
    streamed->abandon();
    report("--animation: " + error);
    return false;
  }
  if (path == "-" && recorder->finish(&file, &error)) {
    std::cout.write(reinterpret_cast<const char*>(file.data()),
                    static_cast<std::streamsize>(file.size()));
    std::cout.flush();
    return true;
  }
  if (path == "-" || !recorder->finish(&file, &error) ||
      !host::write_output_file(
          path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
          &error)) {
    report("--animation: " + error);
    return false;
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
