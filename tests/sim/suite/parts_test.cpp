// The suite's parts in-process: the line edits of --update, the workers' messages, the
// shards and the data: URIs of the HTML report.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "sim/suite/discover.h"
#include "sim/suite/reports.h"
#include "sim/suite/result.h"
#include "sim/suite/update.h"
#include "sim/suite/workers.h"

namespace {

// Runs fixed inputs through the suite's functions and compares what comes back; the tests share no
// state, so they can run in any order. The line edits are driven by a table of these rows. The
// message test encodes a filled result, decodes it, and then damages the bytes at offsets worked
// out by hand, so the order and width of the encoded fields are fixed there too. In the worker
// test the job runs in other processes, while the callback that takes the answers fills vectors in
// this one.
struct Edit {
  const char* line;
  bool first_line;
  // Stands in the script as written here, quotes included: a text brings its own, a hash has none.
  const char* value;
  const char* edited;  // nullptr: refused
};

TEST(SuiteUpdate, ReplacesTheArgumentAndKeepsTheRestOfTheLine) {
  const Edit edits[] = {
      {"expect-text \"-25\"", false, "\"-26\"", "expect-text \"-26\""},
      {"  expect-text\t\"-25\"   # the answer", false, "\"-26\"", "  expect-text\t\"-26\"   # the answer"},
      {"expect-text \"a \\\" b\" # quoted", false, "\"7\"", "expect-text \"7\" # quoted"},
      {"expect-text \"\"#none", false, "\"3\"", "expect-text \"3\"#none"},
      {"expect-hash 0x1f#c", false, "0x00000000000000ff", "expect-hash 0x00000000000000ff#c"},
      {"\xEF\xBB\xBF" "expect-text 5", true, "\"6\"", "\xEF\xBB\xBF" "expect-text \"6\""},
      {"expect-text", false, "\"1\"", nullptr},
      {"expect-text   # nothing", false, "\"1\"", nullptr},
  };
  for (const Edit& e : edits) {
    std::string edited;
    const bool done = sim::suite::replace_argument(e.line, e.first_line, e.value, &edited);
    EXPECT_EQ(done, e.edited != nullptr) << e.line;
    // Both halves are needed: the EXPECT_EQ before it lets the test go on after a mismatch, and a
    // std::string must not be compared with a null pointer.
    if (done && e.edited) {
      EXPECT_EQ(edited, e.edited) << e.line;
    }
  }
}

TEST(SuiteResult, TravelsWholeAndATruncatedMessageIsRefused) {
  sim::suite::ScriptResult r;
  r.status = sim::suite::ScriptResult::Failed;
  r.message = "s.script:4: expect-text: expected \"7\", found \"6\"";
  r.failed_line = 4;
  r.events = 31;
  r.expectations = 2;
  r.held = 1;
  r.seconds = 0.25;
  r.cases.push_back({2, "expect-text \"3\"", sim::suite::CaseResult::Passed, {}, 0.5});
  r.cases.push_back({4, "expect-text \"7\"", sim::suite::CaseResult::Failed, "no", 0.125});
  // The explicit length 6 keeps the zero byte and the x after it; without it the string would end
  // after PNG. The picture below needs its 8 for the same reason.
  r.changes.push_back({sim::suite::Change::Reference, 3, "expect-screen", std::string("\x89PNG\0x", 6), "a.png", true});
  r.coverage.at(2, sim::suite::CalcState::Error) = 5;
  r.evidence = "plenvik-results/s.script";
  r.steps.push_back({1, "type 1+2=", 1300, 0});
  r.skipped_steps = 3;
  r.pictures.push_back(std::string("pic\0ture", 8));
  r.lcd_png = "lcd";
  r.animation_webp = "webp";
  const std::string bytes = sim::suite::encode(r);

  sim::suite::ScriptResult back;
  ASSERT_TRUE(sim::suite::decode(bytes, &back));
  // Equal bytes compare every encoded field at once, but a field that encode left out would go
  // unnoticed, hence the single checks that follow.
  EXPECT_EQ(sim::suite::encode(back), bytes);
  EXPECT_EQ(back.message, r.message);
  EXPECT_EQ(back.cases[1].kind, sim::suite::CaseResult::Failed);
  EXPECT_EQ(back.changes[0].value, r.changes[0].value);
  EXPECT_EQ(back.coverage.at(2, sim::suite::CalcState::Error), 5u);
  EXPECT_EQ(back.pictures[0], r.pictures[0]);
  EXPECT_EQ(back.seconds, 0.25);
  // One byte short, half, and 7 bytes, which is less than the first eight-byte number.
  for (std::size_t cut : {bytes.size() - 1, bytes.size() / 2, std::size_t{7}}) {
    sim::suite::ScriptResult partial;
    EXPECT_FALSE(sim::suite::decode(bytes.substr(0, cut), &partial)) << cut;
  }
  EXPECT_FALSE(sim::suite::decode(bytes + "x", &back));

  // A status or a kind past the last of its values refuses the whole message.
  const std::size_t first_case_kind = 8 + (8 + r.message.size()) + 5 * 8 + 8 + 8 +
                                      (8 + r.cases[0].text.size());
  // Numbers take 8 bytes and a string 8 for its length plus its own bytes. With this data the
  // first case's kind is at 143; its kind, empty message and time lead to 167, the second case
  // takes 57 and the count of changes 8, so the first change's kind is at 232.
  const std::size_t first_change_kind =
      first_case_kind + 8 + (8 + r.cases[0].message.size()) + 8 +
      (8 + 8 + r.cases[1].text.size() + 8 + 8 + r.cases[1].message.size() + 8) + 8;
  const struct {
    std::size_t at;
    char last;  // the largest value that is still read back
  } kinds[] = {{0, sim::suite::ScriptResult::Trouble},
               {first_case_kind, sim::suite::CaseResult::Skipped},
               {first_change_kind, sim::suite::Change::Reference}};
  for (const auto& k : kinds) {
    std::string changed = bytes;
    // Changes only the lowest byte of the number, which is stored first; the others are already
    // zero.
    changed[k.at] = k.last;
    EXPECT_TRUE(sim::suite::decode(changed, &back)) << k.at;
    changed[k.at] = static_cast<char>(k.last + 1);
    EXPECT_FALSE(sim::suite::decode(changed, &back)) << k.at;
  }
}

TEST(SuiteShards, EachScriptIsInExactlyOneShard) {
  std::vector<std::string> scripts;
  for (int i = 0; i < 11; ++i) scripts.push_back("s" + std::to_string(i) + ".script");
  for (int n : {1, 2, 3, 11, 15}) {
    // A multiset, as a set would hide a script that two shards both run.
    std::multiset<std::string> seen;
    for (int k = 1; k <= n; ++k) {
      const std::vector<std::string> slice = sim::suite::shard_of(scripts, k, n);
      // For 11 scripts in 3 shards at most 4 each; with 15 shards at most 1, and some stay empty.
      EXPECT_LE(slice.size(), scripts.size() / n + 1) << k << "/" << n;
      seen.insert(slice.begin(), slice.end());
    }
    EXPECT_EQ(seen, std::multiset<std::string>(scripts.begin(), scripts.end())) << n;
  }
}

TEST(SuiteReport, Base64AsRfc4648Gives) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},       {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : vectors) EXPECT_EQ(sim::suite::base64(in), out) << in;
  // The bits regroup as 63, 48, 3 and 62, so both signs of the alphabet, / and +, appear, and a
  // zero byte is passed over in the middle.
  EXPECT_EQ(sim::suite::base64(std::string("\xff\x00\xfe", 3)), "/wD+");
}

TEST(SuiteWorkers, EveryItemIsAnsweredOnceAndAWorkerThatDiesCostsOnlyItsItem) {
  constexpr std::size_t kItems = 12;
  std::vector<int> answered(kItems, 0);
  std::vector<std::string> answers(kItems), whys(kItems);
  const pid_t runner = ::getpid();
  const sim::suite::Job job = [runner](std::size_t i, bool* end_worker) {
    // Comes before the raise: a job run in the runner gives a wrong answer instead of killing the
    // test itself.
    if (::getpid() == runner) return std::string("in the runner");
    if (i == 4) ::raise(SIGKILL);
    *end_worker = i == 7;  // a worker that must not run another leaves after answering
    return std::to_string(i * i);
  };
  const sim::suite::Done done = [&](std::size_t i, const std::string* answer,
                                    const std::string& why) {
    ++answered[i];
    // A null answer means that the worker ended without one; the reason is then in why.
    answers[i] = answer ? *answer : "";
    whys[i] = why;
  };
  std::string why;
  ASSERT_TRUE(sim::suite::run_workers(kItems, 3, job, done, &why)) << why;
  for (std::size_t i = 0; i < kItems; ++i) {
    EXPECT_EQ(answered[i], 1) << i;
    if (i == 4) {
      EXPECT_EQ(answers[i], "");
      EXPECT_NE(whys[i].find("killed by signal 9"), std::string::npos) << whys[i];
    } else {
      EXPECT_EQ(answers[i], std::to_string(i * i)) << i;
    }
  }
}

}  // namespace
