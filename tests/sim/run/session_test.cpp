// The session in-process: one process starts the application again and again.
#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "platform/mpu.h"
#include "sim/script/script.h"
#include "sim/run/session.h"

namespace {

std::string traced_run(const std::string& text, std::vector<std::uint64_t>* seqs) {
  std::ostringstream trace;
  sim::SessionOptions options;
  options.trace = &trace;
  options.on_release = [seqs](const EMEventRecord&, std::uint64_t seq) { seqs->push_back(seq); };
  sim::Session session(options);
  std::string why;
  EXPECT_TRUE(session.start(&why)) << why;
  sim::Script script;
  EXPECT_TRUE(sim::script_for_text(text, &script, &why)) << why;
  EXPECT_EQ(session.run(script, &why), 0) << why;
  EXPECT_TRUE(session.stop(&why)) << why;
  return trace.str();
}

// The keypad read from the application's table both ways: the minus key is '-' here.
TEST(Harness, KeypadCharacterAndPositionAreInverses) {
  const std::string rows = "789/456*123+.0=-";
  for (int i = 0; i < 16; ++i) {
    int x = -1, y = -1;
    ASSERT_TRUE(sim::keypad_position(rows[i], &x, &y)) << rows[i];
    EXPECT_EQ(x, i % 4);
    EXPECT_EQ(y, i / 4);
    EXPECT_EQ(sim::keypad_character(i % 4, i / 4), rows[i]);
  }
  for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{4, 0}, std::pair{0, 4}, std::pair{0, -1}}) {
    EXPECT_EQ(sim::keypad_character(x, y), '\0') << x << "," << y;
  }
}

TEST(Session, EachStartBeginsFromTheInitialState) {
  std::string why;
  ASSERT_TRUE(sim::ensure_font("DejaVu Sans", &why)) << why;
  std::vector<std::uint64_t> first_seqs, second_seqs;
  const std::string first = traced_run("9/4=", &first_seqs);
  const std::string second = traced_run("9/4=", &second_seqs);
  EXPECT_NE(first.find("\"text\":\"2.25\""), std::string::npos) << first;
  EXPECT_EQ(first, second);
  ASSERT_FALSE(first_seqs.empty());
  EXPECT_EQ(first_seqs, second_seqs);
  for (std::size_t i = 0; i < first_seqs.size(); ++i) EXPECT_EQ(first_seqs[i], i + 1);
}

TEST(Session, StateBeforeAnyEventIsTheMainScreenOnce) {
  std::string why;
  ASSERT_TRUE(sim::ensure_font("DejaVu Sans", &why)) << why;
  sim::Session session;
  ASSERT_TRUE(session.start(&why)) << why;
  session.settle();
  const sim::Snapshot state = sim::take_snapshot();
  EXPECT_EQ(state.text_view(), "");
  EXPECT_EQ(state.cursor_x, 1);
  EXPECT_EQ(state.cursor_y, 1);
  EXPECT_EQ(state.display_on, 1);
  EXPECT_EQ(state.updates, 3u) << "start-up drawn and the main screen pushed";
  EXPECT_EQ(session.traced(), 0u) << "the settling record is not traced";
  EXPECT_TRUE(session.stop(&why)) << why;
  EXPECT_EQ(session.traced(), 1u) << "only the exit key";
}

// The camera is a value each session is given: a refusing camera leaves nothing behind
// for the next session of the process.
TEST(Session, EachStartRunsOnTheCameraItWasGiven) {
  std::string why;
  ASSERT_TRUE(sim::ensure_font("DejaVu Sans", &why)) << why;
  sim::SessionOptions old_firmware;
  old_firmware.host.firmware = 0x01000300;  // 1.0.3 on the default camera: refused
  {
    sim::Session refused(old_firmware);
    ASSERT_TRUE(refused.start(&why)) << why;
    refused.settle();
    EXPECT_TRUE(refused.ended()) << "the firmware message ends the application";
    EXPECT_TRUE(refused.stop(&why)) << why;
  }
  sim::Session accepted{sim::SessionOptions{}};
  ASSERT_TRUE(accepted.start(&why)) << why;
  accepted.settle();
  EXPECT_FALSE(accepted.ended());
  EXPECT_EQ(sim::take_snapshot().display_on, 1);
  EXPECT_TRUE(accepted.stop(&why)) << why;
}

// A failed expect-led names what the LED shows, a blinking one with its codes: the
// application only ever sets mode 0, so the test hands the word to the LEDs itself.
TEST(Session, AFailedLedExpectationNamesABlinkingLedsCodes) {
  sim::Session session;
  std::string why;
  ASSERT_TRUE(session.start(&why)) << why;
  session.settle();
  ASSERT_EQ(MPUSetLED(0x02010102), 0);  // LED 2, mode 1, mid code 1, low code 2
  sim::Command expect;
  bool blank = false;
  ASSERT_TRUE(sim::parse_command("expect-led 2 unset", 1, &expect, &blank, &why)) << why;
  const sim::Outcome outcome = session.execute(expect);
  EXPECT_EQ(outcome.status, sim::Outcome::kFailed);
  EXPECT_EQ(outcome.message, "expect-led: expected unset, found 0x02010102 (mode1:1:2)");
  EXPECT_TRUE(session.stop(&why)) << why;
}

}  // namespace
