// The gremlins find faults planted in the running application, shrink the run to the few
// events that still fail, and print it as a script that parses back to those events.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/calc.h"
#include "sim/gremlins/gremlins.h"
#include "sim/script/script.h"

namespace {

using sim::GremlinEvent;

// The right key at the edge wraps the highlight round to column 0.
void Wrap_at_right_edge(const EMEventRecord& record, std::uint64_t index) {
  // The static outlives a single run, and the tests run this same fault again and again. Index 0
  // therefore puts back the starting column 1, or a run would begin with the column where the last
  // one ended.
  static int column_before = 1;
  if (index == 0) column_before = 1;
  // The column before the event must already be 3. A press that moves the highlight from 2 to 3
  // finds 2 here and is left alone; the next one finds 3 and is sent to column 0.
  if (record.eventType == 2 && record.buttonState == 1 && record.buttonId == 20 &&
      column_before == 3)
    cursor_pos_x = 0;
  // Taken after the wrap, so that the next event compares with the column the fault left behind.
  column_before = cursor_pos_x;
}

// An evaluation that succeeds shows one more than it should.
void Result_one_too_high(const EMEventRecord&, std::uint64_t index) {
  // Reset at index 0 for the same reason as the column above: the value must not leak from one run
  // into the next.
  static int clear_before = 0;
  if (index == 0) clear_before = 0;
  // A rise of the flag from 0 to 1 without an error is taken as an evaluation that has just
  // succeeded. While the flag stays 1 nothing more is added, so "42" becomes "43" once. The cast
  // drops any fraction: "2.5" would become "3".
  if (clear_before == 0 && clear_on_next_number == 1 && error == 0)
    std::snprintf(calc_string, sizeof calc_string, "%d", static_cast<int>(std::atof(calc_string)) + 1);
  // Remembered on every event, since the rise can only be seen against the value of the event
  // before.
  clear_before = clear_on_next_number;
}

// A key that acts while "Error" shows: Select appends a digit to "Error".
void Select_edits_error(const EMEventRecord& record, std::uint64_t) {
  // The press and the error flag are enough to decide, so unlike the two faults above this one
  // keeps nothing between events and ignores the index.
  if (record.eventType == 2 && record.buttonState == 1 && record.buttonId == 11 && error == 1)
    std::strcat(calc_string, "1");
}

// One planted fault and what the gremlins must make of it. The name ends up in the test's name and
// in its printed parameter.
struct Planted {
  const char* name;
  sim::GremlinFault fault;
  const char* invariant;  // the start of the invariant's name
  // An upper limit for the shrunk run, not its exact length.
  std::size_t most_events;
};

// GoogleTest prints a parameter with this operator; without it a failure would show the bytes of
// the struct.
std::ostream& operator<<(std::ostream& out, const Planted& p) { return out << p.name; }

class PlantedFault : public testing::TestWithParam<Planted> {};

// Turns script text back into events, so that a written script can be compared with the events it
// came from. A press becomes {2, 1, key}, a release {2, 0, key}, and a raw record keeps its three
// words. The parse is checked with EXPECT because ASSERT cannot be used in a function that returns
// a value.
std::vector<GremlinEvent> Events_of(const std::string& script_text) {
  std::istringstream in(script_text);
  sim::Script script;
  std::string error;
  EXPECT_TRUE(sim::parse_script(in, "shrunk", &script, &error)) << error;
  std::vector<GremlinEvent> events;
  for (const sim::Command& command : script.commands) {
    // Any other kind of command fails the test: the shrunk scripts are expected to hold nothing
    // but these three.
    switch (command.kind) {
      case sim::CommandKind::Press: events.push_back({2, 1, command.key}); break;
      case sim::CommandKind::Release: events.push_back({2, 0, command.key}); break;
      case sim::CommandKind::Raw:
        events.push_back({command.event_type, command.word8, command.word12});
        break;
      default: ADD_FAILURE() << "unexpected command " << command.word;
    }
  }
  return events;
}

// Runs a seeded stream until the fault breaks an invariant, shrinks the events up to that point,
// and checks the result three ways: it still fails in the same way, no single event can be
// dropped, and it survives being written and parsed.
TEST_P(PlantedFault, IsFoundAndShrunkToAFewEventsThatStillFail) {
  const Planted& planted = GetParam();
  sim::GremlinStream stream(3);
  const sim::GremlinRun run = sim::run_checked([&] { return stream.next(); }, 200000, planted.fault);
  ASSERT_TRUE(run.violated) << "the fault went unnoticed in " << run.events << " events";
  // A find at position 0 means that the invariant's name starts with the planted text.
  EXPECT_EQ(run.invariant.rfind(planted.invariant, 0), 0u) << run.violation;

  // The run above has used up its stream, so a second one with the same seed produces the same
  // events again.
  sim::GremlinStream replay(3);
  std::vector<GremlinEvent> events;
  // The failing event belongs to the run, hence <=: a failing index of 7 gives 8 events, 0 to 7.
  for (std::uint64_t i = 0; i <= run.failing_index; ++i) events.push_back(replay.next());
  std::uint64_t runs = 0;
  const std::vector<GremlinEvent> shrunk = sim::shrink_run(events, run.invariant, planted.fault, &runs);
  EXPECT_LE(shrunk.size(), planted.most_events);
  const sim::GremlinRun again = sim::run_checked(shrunk, planted.fault);
  EXPECT_TRUE(again.violated);
  EXPECT_EQ(again.invariant, run.invariant);
  // Leaves out each event in turn. A shorter run may still break some other invariant; only the
  // same one would show that the event was not needed.
  for (std::size_t i = 0; i < shrunk.size(); ++i) {
    std::vector<GremlinEvent> fewer = shrunk;
    fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
    const sim::GremlinRun without = sim::run_checked(fewer, planted.fault);
    EXPECT_FALSE(without.violated && without.invariant == run.invariant)
        << "event " << i << " could go as well";
  }

  std::ostringstream script;
  sim::write_script(shrunk, script);
  EXPECT_EQ(Events_of(script.str()), shrunk) << script.str();
}

// The limit of 5 for the wrap follows from the start at column 1: two presses of the right key
// reach column 3 and a third wraps, with a release between each two, as a held key acts once.
INSTANTIATE_TEST_SUITE_P(
    Gremlins, PlantedFault,
    testing::Values(Planted{"cursor_wraps", Wrap_at_right_edge, "a refused key", 5},
                    Planted{"wrong_result", Result_one_too_high, "an evaluation", 8},
                    Planted{"select_on_error", Select_edits_error, "the text is \"Error\"", 20}),
    [](const testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

// With no fault planted nothing may be violated, and the counts show that the run was not idle: it
// evaluated, met errors, and had more than half of its evaluations compared.
TEST(Gremlins, SoundApplicationPassesAndEvaluates) {
  sim::GremlinStream stream(11);
  const sim::GremlinRun run = sim::run_checked([&] { return stream.next(); }, 50000, {});
  EXPECT_FALSE(run.violated) << run.violation;
  EXPECT_GE(run.events, 50000u);
  EXPECT_GT(run.evaluations, 50u);
  EXPECT_GT(run.errors, 0u);
  EXPECT_GT(run.compared, run.evaluations / 2);
}

TEST(Gremlins, ReportNamesSeedInvariantAndAReplayableScript) {
  std::ostringstream out;
  // The options are the number of events, then the seed. The result is 1 for a violation and,
  // further down, 0 for a run without one.
  EXPECT_EQ(sim::run_gremlins({100000, 5}, Wrap_at_right_edge, out), 1);
  const std::string report = out.str();
  EXPECT_NE(report.find("seed 5"), std::string::npos) << report;
  EXPECT_NE(report.find("a refused key changes nothing"), std::string::npos) << report;
  // The whole report is a script: comments and the shrunk events.
  const std::vector<GremlinEvent> events = Events_of(report);
  EXPECT_FALSE(events.empty());
  EXPECT_LE(events.size(), 5u);

  std::ostringstream clean;
  EXPECT_EQ(sim::run_gremlins({2000, 5}, clean), 0) << clean.str();
  EXPECT_NE(clean.str().find("2000 events"), std::string::npos) << clean.str();
}

// The summary's counts add up: every evaluation either agreed or was beyond the reference.
TEST(Gremlins, SummaryCountsAddUp) {
  std::ostringstream out;
  ASSERT_EQ(sim::run_gremlins({20000, 3}, out), 0) << out.str();
  std::smatch m;
  const std::string line = out.str();
  // The four groups are, in order, evaluations, errors, agreed and beyond. ASSERT stops here on a
  // mismatch, before the empty groups would reach stoull.
  ASSERT_TRUE(std::regex_search(
      line, m,
      std::regex(R"((\d+) evaluations \((\d+) of them "Error"\): (\d+) agreed with the )"
                 R"(reference evaluator, (\d+) beyond what it judges; no invariant violated)")))
      << line;
  const std::uint64_t evaluations = std::stoull(m[1]), errors = std::stoull(m[2]),
                      agreed = std::stoull(m[3]), beyond = std::stoull(m[4]);
  EXPECT_EQ(agreed + beyond, evaluations) << line;
  EXPECT_LE(errors, evaluations) << line;
  // The same seed and number of events run directly must give the counts that the summary printed.
  sim::GremlinStream stream(3);
  const sim::GremlinRun run = sim::run_checked([&] { return stream.next(); }, 20000, {});
  EXPECT_EQ(evaluations, run.evaluations);
  EXPECT_EQ(errors, run.errors);
  EXPECT_EQ(agreed, run.compared);
}

// Streams a and b share a seed and must agree at each step, while c has another and must differ at
// least once.
TEST(GremlinStream, SameSeedSameEventsAndEveryKindButTheExitPress) {
  sim::GremlinStream a(42), b(42), c(43);
  bool differs = false;
  int selects = 0, arrows = 0, releases = 0, application = 0, other_types = 0, odd_states = 0,
      unknown = 0;
  for (int i = 0; i < 100000; ++i) {
    const GremlinEvent e = a.next();
    EXPECT_EQ(e, b.next());
    // The |= always evaluates its right side, so c advances in every round, even after a
    // difference has been seen.
    differs |= !(e == c.next());
    ASSERT_FALSE(e.type == 2 && e.word8 == 1 && e.word12 == 24) << "exit pressed at " << i;
    // The order of the branches matters: key codes are looked at only for type 2 with state 1.
    // Keys 1 and 8 to 10 are known but not counted, so {2, 1, 9} adds to nothing and {2, 1, 12} to
    // unknown.
    if (e.type == 4) ++application;
    else if (e.type != 2) ++other_types;
    else if (e.word8 == 0) ++releases;
    else if (e.word8 != 1) ++odd_states;
    else if (e.word12 == 11 || e.word12 == 23) ++selects;
    else if (e.word12 >= 18 && e.word12 <= 21) ++arrows;
    else if (e.word12 != 1 && (e.word12 < 8 || e.word12 > 10)) ++unknown;
  }
  EXPECT_TRUE(differs);
  // Lower limits out of 100000 events, here a fifth, so that a change to the stream that starves
  // one kind is noticed.
  EXPECT_GT(selects, 20000);
  EXPECT_GT(arrows, 15000);
  EXPECT_GT(releases, 15000);
  EXPECT_GT(application, 100);
  EXPECT_GT(other_types, 100);
  EXPECT_GT(odd_states, 100);
  EXPECT_GT(unknown, 100);
}

}  // namespace
