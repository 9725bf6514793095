#include "sim/headless/checks.h"

#include <cctype>
#include <sstream>

#include "host/output_file.h"
#include "host/png.h"
#include "host/webp.h"
#include "sim/headless/junit.h"
#include "sim/run/files.h"
#include "sim/run/harness.h"
#include "sim/run/link.h"
#include "sim/run/report.h"
#include "sim/run/script_run.h"

namespace sim {

namespace {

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
    const std::string suite = job.run.link.empty() ? job.run.events_file : "link";
    if (!host::write_output_file(o.report_file, junit.xml(suite, 0), &why)) {
      report("--report: " + why);
    }
  }
  return fail(kExitUsage, error);
}

}  // namespace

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
    if (!script_from_link(job.run.link, &text, &error)) {
      return refuse(job, files, "--link: " + error);
    }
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

}  // namespace sim
