// The one script player over an in-process session: where it stops, what its hooks see,
// and the note for events after the application's end.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/run/harness.h"
#include "sim/run/player.h"
#include "sim/run/session.h"
#include "sim/script/script.h"

namespace {

// Records what it was shown; stops the play before the command on line `stop_at`.
class Log : public sim::PlayerHook {
 public:
  // Script lines count from 1, so the default 0 matches none and the play is not held up.
  int stop_at = 0;
  std::vector<std::string> seen;  // "before N", "after N done|dropped|stopped", "rest N"
  // The command is recorded before the answer is given, so the one that ends the play still shows
  // as "before N", with no "after N" behind it.
  bool before(const sim::Command& command, std::string_view) override {
    seen.push_back("before " + std::to_string(command.line));
    return command.line != stop_at;
  }
  void after(const sim::Command& command, std::string_view, sim::Step step,
             const sim::Outcome&) override {
    // Any step other than Done or Dropped is written as "stopped".
    const char* what = step == sim::Step::Done      ? "done"
                       : step == sim::Step::Dropped ? "dropped"
                                                    : "stopped";
    seen.push_back("after " + std::to_string(command.line) + " " + what);
  }
  // Draining the source shows exactly which commands were left unplayed, and that the failed one
  // is not handed out again.
  void stopped(sim::CommandSource& rest) override {
    sim::Command command;
    std::string error;
    while (rest.next(&command, &error)) seen.push_back("rest " + std::to_string(command.line));
  }
};

// What one play left behind, copied out so that it can be checked after the session is gone.
struct Played {
  int status = 0;
  std::string message, notes;
  std::vector<std::string> seen;
};

// Runs a script from text to end: font, parse, session start, play, session stop. The checks are
// EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that returns a
// value.
Played play(const std::string& text, int stop_at = 0) {
  std::string why;
  EXPECT_TRUE(sim::ensure_font(sim::HostConfig{}.font, &why)) << why;
  std::istringstream in(text);
  sim::Script script;
  EXPECT_TRUE(sim::parse_script(in, "s", &script, &why)) << why;
  std::ostringstream notes;
  sim::Session session;
  EXPECT_TRUE(session.start(&why)) << why;
  Log log;
  log.stop_at = stop_at;
  sim::ScriptCommands commands(script);
  Played played;
  // The player gets the address of the local log, which therefore has to live until the call
  // returns.
  played.status = sim::play(session, commands, &notes, {&log}, &played.message);
  EXPECT_TRUE(session.stop(&why)) << why;
  played.notes = notes.str();
  played.seen = log.seen;
  return played;
}

// Each command a source gives: "LINE WORD", and a `type`'s text.
std::vector<std::string> steps(const sim::Script& script, bool split) {
  sim::StepCommands commands(script, split);
  std::vector<std::string> out;
  sim::Command command;
  std::string error;
  while (commands.next(&command, &error)) {
    // Only a `type` shows its text, so an empty one appears as "6 type " with a trailing space.
    out.push_back(std::to_string(command.line) + " " + command.word +
                  (command.kind == sim::CommandKind::Type ? " " + command.text : ""));
  }
  // next() returns false both at the end and on an error, and only the empty message proves that
  // the source simply ran out.
  EXPECT_EQ(error, "");
  return out;
}

TEST(StepCommands, SplitsEachTypeIntoItsCharactersOnItsOwnLine) {
  std::string why;
  std::istringstream in("type 12\nhash\ntype 3\ntype 456\nexpect-text \"456\"\n");
  sim::Script script;
  ASSERT_TRUE(sim::parse_script(in, "s", &script, &why)) << why;
  // A front end's empty `type` is passed on whole.
  script.commands.push_back(sim::Command::type("", "page"));
  // This command did not come from the parser, so its line is set by hand to follow the five
  // parsed ones.
  script.commands.back().line = 6;
  const std::vector<std::string> whole{"1 type 12",  "2 hash",        "3 type 3",
                                       "4 type 456", "5 expect-text", "6 type "};
  EXPECT_EQ(steps(script, false), whole);
  EXPECT_EQ(steps(script, true),
            (std::vector<std::string>{"1 type 1", "1 type 2", "2 hash", "3 type 3", "4 type 4",
                                      "4 type 5", "4 type 6", "5 expect-text", "6 type "}));
}

TEST(Player, StopsAtTheFirstFailureAndHandsItsHooksTheRest) {
  const Played p = play("type 1+2=\nexpect-text \"4\"\ntap up\nexpect-text \"3\"\n");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.message.rfind("s:2: ", 0), 0u) << p.message;
  EXPECT_EQ(p.seen, (std::vector<std::string>{"before 1", "after 1 done", "before 2",
                                              "after 2 stopped", "rest 3", "rest 4"}));
}

TEST(Player, AHookEndsThePlayBeforeACommandWithoutPlayingIt) {
  const Played p = play("type 1+2=\ntype 5\nexpect-text \"9\"\n", 2);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.message, "");
  EXPECT_EQ(p.seen, (std::vector<std::string>{"before 1", "after 1 done", "before 2"}));
}

TEST(Player, NotesTheFirstEventAfterTheEndOnceAndGoesOn) {
  const Played p = play("tap exit\ntap up\ntap down\nhash\n");
  EXPECT_EQ(p.status, 0) << p.message;
  EXPECT_EQ(p.notes,
            "plenvik: s:2: the application has ended; later events are not delivered\n");
  EXPECT_EQ(p.seen, (std::vector<std::string>{"before 1", "after 1 done", "before 2",
                                              "after 2 dropped", "before 3", "after 3 dropped",
                                              "before 4", "after 4 done"}));
}

// A source that goes bad (a file changed since it was checked) ends the play with 3 and
// its message.
TEST(Player, ASourceThatGoesBadEndsThePlayWithItsMessage) {
  // Gives no command at all and fails on the first call.
  class Bad : public sim::CommandSource {
   public:
    bool next(sim::Command*, std::string* error) override {
      *error = "s:2: changed since it was checked";
      // The same answer as at a normal end. The message set beside it is what makes the player
      // return 3 instead of 0.
      return false;
    }
  } bad;
  std::string why;
  ASSERT_TRUE(sim::ensure_font(sim::HostConfig{}.font, &why)) << why;
  sim::Session session;
  ASSERT_TRUE(session.start(&why)) << why;
  std::string message;
  // Played with a null notes stream and an empty list of hooks, so neither is needed for a play.
  EXPECT_EQ(sim::play(session, bad, nullptr, {}, &message), 3);
  EXPECT_EQ(message, "s:2: changed since it was checked");
  EXPECT_TRUE(session.stop(&why)) << why;
}

}  // namespace
