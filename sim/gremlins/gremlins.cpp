/*
 * Runs the application under a Checker, and turns a failing random run into a short script.
 * run_checked starts a session, posts events until the count is reached or a rule breaks, then
 * stops it. run_gremlins feeds it from a seeded stream; on a violation it generates the same
 * events again from the seed, lets shrink_run cut them by repeated runs, and prints the rest. All
 * of this relies on the same events giving the same outcome from a fresh start.
 */
#include "sim/gremlins/gremlins.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

#include "sim/gremlins/checker.h"
#include "sim/run/report.h"
#include "sim/run/session.h"
#include "sim/script/lines.h"

namespace sim {

GremlinRun run_checked(const std::function<GremlinEvent()>& next, std::uint64_t count,
                       const GremlinFault& fault) {
  GremlinRun run;
  // The session's callback holds a reference to the checker, which points to run. Both are
  // declared before the session, so they are destroyed after it.
  gremlins::Checker checker(fault, &run);
  SessionOptions options;
  options.on_release = [&checker](const EMEventRecord& record, std::uint64_t) {
    checker.on_release(record);
  };
  Session session(options);
  std::string why;
  if (!session.start(&why)) {
    // Here violated stays false, so callers must look at started before they take the run for a
    // good one.
    run.violation = "cannot start the application: " + why;
    return run;
  }
  run.started = true;
  // The first record is compared with the baseline, draw count included, so start-up must have
  // settled before the snapshot and nothing may be posted until it is taken.
  session.settle();
  checker.baseline();
  bool ended_early = false;
  for (std::uint64_t i = 0; i < count && !checker.violated(); ++i) {
    const GremlinEvent event = next();
    if (!session.post_event(event.type, event.word8, event.word12)) {
      ended_early = true;
      break;
    }
  }
  // ended() also catches an application that quit on the last event, when no later post could
  // fail. If a rule was already broken, fail ignores these reports.
  if (ended_early || session.ended()) {
    session.stop(&why);
    checker.fail(gremlins::kRunInvariant, "it ended before the exit key");
  } else if (!session.stop(&why)) {
    checker.fail(gremlins::kRunInvariant, "it did not end at the exit key: " + why);
  }
  return run;
}

GremlinRun run_checked(const std::vector<GremlinEvent>& events, const GremlinFault& fault) {
  // The count passed is the vector's size, which keeps index within it.
  std::size_t index = 0;
  return run_checked([&] { return events[index++]; }, events.size(), fault);
}

std::vector<GremlinEvent> shrink_run(std::vector<GremlinEvent> events,
                                     const std::string& invariant, const GremlinFault& fault,
                                     std::uint64_t* runs) {
  using Clock = std::chrono::steady_clock;
  // The limit is tested between runs, so a run under way still finishes after it.
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  auto still_fails = [&](std::vector<GremlinEvent>* candidate) {
    ++*runs;
    const GremlinRun run = run_checked(*candidate, fault);
    // A candidate that breaks another rule is rejected; otherwise shrinking could drift to a
    // different fault.
    if (!run.violated || run.invariant != invariant) return false;
    // What follows the violation plays no part in it.
    if (run.failing_index + 1 < candidate->size()) candidate->resize(run.failing_index + 1);
    return true;
  };
  // This first run also trims the tail of events. If the violation does not recur, the list is
  // returned uncut.
  if (!still_fails(&events)) return events;
  // Ten events are tried in chunks of 5, 2 and 1. A single event gives chunk 0 and skips the loop.
  std::size_t chunk = events.size() / 2;
  while (chunk >= 1 && Clock::now() < deadline) {
    bool removed = false;
    for (std::size_t start = 0; start < events.size() && Clock::now() < deadline;) {
      std::vector<GremlinEvent> candidate(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(start));
      const std::size_t end = std::min(events.size(), start + chunk);
      candidate.insert(candidate.end(), events.begin() + static_cast<std::ptrdiff_t>(end), events.end());
      if (still_fails(&candidate)) {
        // start stays put, because the events after the removed chunk have moved into its place.
        events.swap(candidate);
        removed = true;
      } else {
        start += chunk;
      }
    }
    if (chunk > 1) {
      chunk /= 2;
    } else if (!removed) {
      // Single events are tried again until a whole pass removes none, since one removal can make
      // another possible.
      break;
    }
  }
  return events;
}

void write_script(const std::vector<GremlinEvent>& events, std::ostream& out) {
  for (const GremlinEvent& event : events) {
    out << event_line(event.type, event.word8, event.word12) << '\n';
  }
}

int run_gremlins(const GremlinOptions& options, const GremlinFault& fault, std::ostream& out) {
  GremlinStream stream(options.seed);
  const GremlinRun run = run_checked([&stream] { return stream.next(); }, options.events, fault);
  if (!run.started) {
    out << "gremlins: " << run.violation << '\n';
    return kExitExpectation;
  }
  if (!run.violated) {
    // The count is capped because records released while the session stops are counted too.
    out << "gremlins: seed " << options.seed << ": "
        << std::min<std::uint64_t>(run.events, options.events) << " events, "
        << run.evaluations << " evaluations (" << run.errors << " of them \"Error\"): "
        << run.compared << " agreed with the reference evaluator, "
        << run.evaluations - run.compared << " beyond what it judges; no invariant violated\n";
    return kExitOk;
  }
  // The same seed gives the same events: replay them up to the violation.
  GremlinStream replay(options.seed);
  // A violation seen only at the stop, after 1000 good events, has index 1000; the cap then
  // replays 1000 events and not 1001.
  const std::uint64_t length = std::min<std::uint64_t>(options.events, run.failing_index + 1);
  std::vector<GremlinEvent> events;
  events.reserve(static_cast<std::size_t>(length));
  for (std::uint64_t i = 0; i < length; ++i) events.push_back(replay.next());
  std::uint64_t runs = 0;
  const std::vector<GremlinEvent> shrunk = shrink_run(events, run.invariant, fault, &runs);
  // shrink_run returns only events, so one more run is needed for the message that belongs to the
  // shrunk list.
  const GremlinRun last = run_checked(shrunk, fault);
  out << "# gremlins: seed " << options.seed << ": invariant violated after event "
      << run.failing_index + 1 << " of " << options.events << "\n"
      << "# " << run.violation << "\n"
      << "# shrunk to " << shrunk.size() << " events in " << runs
      << " runs; replay this file with: plenvik --headless --trace --events FILE\n";
  if (last.violated) out << "# " << last.violation << "\n";
  write_script(shrunk, out);
  return kExitExpectation;
}

int run_gremlins(const GremlinOptions& options, std::ostream& out) {
  return run_gremlins(options, GremlinFault(), out);
}

}  // namespace sim
