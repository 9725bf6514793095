/*
 * Runs a set of scripts in worker processes and reports on them as one suite. run_suite finds the
 * scripts, takes its shard, checks the report paths and clears old evidence before the workers
 * start. A job runs one script and sends its encoded result back; the `finished` callback decodes
 * it into the slot of its index, and print_ready prints the slots in suite order and applies
 * accepted changes on the way. Once all slots are filled, they are added up into the closing line,
 * the reports and the exit status.
 */
#include "sim/suite/suite.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "host/output_file.h"
#include "sim/run/report.h"
#include "sim/suite/discover.h"
#include "sim/suite/reports.h"
#include "sim/suite/run_one.h"
#include "sim/suite/update.h"
#include "sim/suite/workers.h"

namespace sim::suite {
namespace {

namespace fs = std::filesystem;

// The evidence folder of a script under `results`: its path, made relative.
std::string evidence_folder(const std::string& results, const std::string& script) {
  // Appending part by part keeps the folder under `results`: relative_path drops the root, and
  // ".." becomes "_parent". So "../a/x.script" goes to results/_parent/a/x.script.
  fs::path folder = results;
  for (const fs::path& part : fs::path(script).relative_path()) {
    folder /= part == ".." ? fs::path("_parent") : part;
  }
  return folder.string();
}

// Removes a previous run's evidence of one script: its files, then the folders left
// empty up to `results`. Nothing else is touched.
void clear_evidence(const std::string& results, const std::string& folder) {
  std::error_code ignored;
  // symlink_status does not follow a link, so a link standing where the folder would be is left
  // alone.
  if (!fs::is_directory(fs::symlink_status(folder, ignored))) return;  // the usual case
  for (const char* name : kEvidenceFiles) fs::remove(fs::path(folder) / name, ignored);
  // Climbs from the script's folder towards `results` and stops at the first folder that is a
  // link, still holds something or cannot be removed. Folders shared with other scripts' evidence
  // therefore stay.
  for (fs::path at = folder; at != fs::path(results) && at.has_relative_path();
       at = at.parent_path()) {
    if (!fs::is_directory(fs::symlink_status(at, ignored)) || !fs::is_empty(at, ignored) ||
        !fs::remove(at, ignored)) {
      break;
    }
  }
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// A passed script has held all it ran, so one number is enough: "12 events, 3 expectations held,
// 0.52 s". Any other shows both, as in "2 of 3 expectations held".
std::string counts_text(const ScriptResult& r) {
  std::string text = std::to_string(r.events) + (r.events == 1 ? " event, " : " events, ");
  if (r.status == ScriptResult::Passed) {
    text += std::to_string(r.held) + (r.held == 1 ? " expectation held" : " expectations held");
  } else {
    text += std::to_string(r.held) + " of " + std::to_string(r.expectations) +
            (r.expectations == 1 ? " expectation held" : " expectations held");
  }
  return text + ", " + seconds_text(r.seconds);
}

// The script's line in the results.
std::string result_line(const std::string& script, const ScriptResult& r) {
  switch (r.status) {
    case ScriptResult::Passed:
      if (!r.changes.empty()) {
        return "updated " + script + ": " + std::to_string(r.changes.size()) +
               (r.changes.size() == 1 ? " value" : " values") + " accepted (" + counts_text(r) +
               ")";
      }
      return "passed " + script + " (" + counts_text(r) + ")";
    case ScriptResult::Failed:
      return "failed " + r.message + " (" + counts_text(r) + ")";
    // Stands without counts, because a bad script was never played.
    case ScriptResult::Bad:
      return "bad " + r.message;
    default:
      return "error " + r.message + (r.events ? " (" + counts_text(r) + ")" : "");
  }
}

// The cores this process may run on (a container or taskset may allow fewer than exist).
long usable_cores() {
  cpu_set_t set;
  // The call fails if the kernel's CPU mask does not fit in cpu_set_t; the number of online cores
  // then serves instead.
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? online : 1;
}

// There are no more workers than scripts and at least one: 8 asked for 3 scripts gives 3, and an
// empty shard gives 1.
int worker_count(int asked, std::size_t scripts) {
  long n = asked > 0 ? asked : usable_cores();
  if (static_cast<std::size_t>(n) > scripts) n = static_cast<long>(scripts);
  return static_cast<int>(n < 1 ? 1 : n);
}

}  // namespace

int run_suite(const SuiteOptions& o) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::vector<std::string> all;
  std::string error;
  if (!find_scripts(o.paths, &all, &error)) return fail(kExitUsage, error);
  SuiteRun run;
  // From here on only this shard counts, so evidence of scripts in other shards is not cleared.
  run.scripts = shard_of(all, o.shard, o.shards);
  for (const auto& [file, what] : {std::pair{o.junit_file, "--report junit"},
                                   std::pair{o.html_file, "--report html"}}) {
    // Tried before anything runs, so that an unusable report path shows up at once and not after
    // the whole suite.
    if (!file.empty() && !host::check_output_path(file, &error)) {
      return fail(kExitUsage, std::string(what) + ": " + error);
    }
  }
  if (!ensure_font(o.host.font, &error)) return fail(kExitTrouble, error);

  const bool evidence = o.evidence;
  std::error_code missing;
  if (evidence && fs::is_directory(o.results, missing)) {  // no folder, nothing to clear
    for (const std::string& script : run.scripts) {
      clear_evidence(o.results, evidence_folder(o.results, script));
    }
  }
  RunSettings settings;
  settings.host = o.host;
  settings.junit = !o.junit_file.empty();
  settings.html = !o.html_file.empty();
  settings.update = o.update;

  // One slot a script, empty until its result is in. Workers finish in any order; the index keeps
  // the suite's order.
  std::vector<std::optional<ScriptResult>> results(run.scripts.size());
  std::size_t printed = 0, done = 0;
  bool changes_failed = false;
  auto progress = [&] {
    if (!o.progress) return;
    // Returns to the start of the line and erases it, so the count is redrawn in place.
    std::cout << "\r\033[K" << done << "/" << run.scripts.size() << " done" << std::flush;
  };
  auto print_ready = [&] {
    if (o.progress) std::cout << "\r\033[K";
    // Stops at the first empty slot. If script 1 finishes before script 0, nothing is printed
    // until 0 is in, and then both are.
    for (; printed < results.size() && results[printed]; ++printed) {
      ScriptResult& r = *results[printed];
      std::cout << result_line(run.scripts[printed], r) << '\n';
      if (!r.changes.empty()) {
        std::string why;
        if (!apply_changes(run.scripts[printed], r.changes, std::cout, &why)) {
          // Brings out the lines printed so far before the error is reported.
          std::cout << std::flush;
          report("--update: " + why);
          // Noted for the exit status only; the script still counts as updated in the closing
          // line.
          changes_failed = true;
        }
      }
    }
    progress();
  };
  const Job job = [&](std::size_t i, bool* end_worker) {
    RunSettings s = settings;
    if (evidence) s.evidence = evidence_folder(o.results, run.scripts[i]);
    return encode(run_one(run.scripts[i], s, end_worker));
  };
  const Done finished = [&](std::size_t i, const std::string* answer, const std::string& why) {
    ScriptResult r;
    if (answer == nullptr || !decode(*answer, &r)) {
      // A failed decode may have filled part of the result, so it starts again from an empty one.
      r = ScriptResult{};
      r.status = ScriptResult::Trouble;
      r.message = run.scripts[i] + ": " + (answer == nullptr ? why : "the worker's answer is garbled");
    }
    results[i] = std::move(r);
    ++done;
    print_ready();
  };
  progress();
  if (!run_workers(run.scripts.size(), worker_count(o.jobs, run.scripts.size()), job, finished,
                   &error)) {
    if (o.progress) std::cout << "\r\033[K" << std::flush;
    return fail(kExitTrouble, "cannot start a worker: " + error);
  }
  if (o.progress) std::cout << "\r\033[K";

  std::size_t passed = 0, failed = 0, bad = 0, trouble = 0, updated = 0;
  // Every slot is dereferenced, which relies on `finished` having been called for each index by
  // the time run_workers returns true.
  for (std::optional<ScriptResult>& r : results) {
    run.coverage.add(r->coverage);
    switch (r->status) {
      // A script with accepted changes counts as updated and not as passed.
      case ScriptResult::Passed: ++(r->changes.empty() ? passed : updated); break;
      case ScriptResult::Failed: ++failed; break;
      case ScriptResult::Bad: ++bad; break;
      default: ++trouble; break;
    }
    run.results.push_back(std::move(*r));
  }
  run.closing = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
  if (updated) run.closing += ", " + std::to_string(updated) + " updated";
  if (bad) run.closing += ", " + std::to_string(bad) + " bad";
  if (trouble) run.closing += ", " + std::to_string(trouble) + " could not run";
  std::cout << run.closing << '\n';
  if (o.coverage) std::cout << coverage_line(run.coverage) << '\n';
  std::cout << std::flush;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();

  // The later tests override the earlier: a failed and a bad script together give kExitUsage, and
  // trouble, a failed update or an unwritten report gives kExitTrouble.
  int status = failed ? kExitExpectation : kExitOk;
  if (bad) status = kExitUsage;
  if (trouble || changes_failed) status = kExitTrouble;
  for (const auto& [file, what, text] :
       {std::tuple{o.junit_file, "--report junit", &junit_xml},
        std::tuple{o.html_file, "--report html", &html_report}}) {
    if (file.empty()) continue;
    if (!host::write_output_file(file, text(run), &error)) {
      report(std::string(what) + ": " + error);
      status = kExitTrouble;
    }
  }
  return status;
}

}  // namespace sim::suite
