/*
 * Holds the built-in demo script, plays it with a summary line per keypad step, and builds a shell
 * command that replays it. The player drives a local hook, which reads the screen after a finished
 * step and prints what was entered beside what is shown.
 */
#include "sim/headless/demo.h"

#include <ostream>
#include <sstream>

#include "sim/run/harness.h"
#include "sim/script/keys.h"

namespace sim {

const char* const kDemoScript =
    "# Typed on the keypad, as a user walks the highlight and presses select.\n"
    "type 12.5*4=\n"
    "type -8=\n"
    "tap clear\n"
    "type 1+2*3-4*5=\n"
    "type /3=\n";

const char* const kDemoScreenshot = "plenvik-demo.png";

std::string demo_replay_command() {
  std::string command = "printf '%s\\n'";
  std::istringstream lines(kDemoScript);
  for (std::string line; std::getline(lines, line);) {
    // Comment lines are dropped and the rest become quoted arguments, as in 'type -8='; printf
    // repeats its format for each, giving one line per command. The script must hold no single
    // quote, which would end the quoting early.
    if (!line.empty() && line[0] != '#') command += " '" + line + "'";
  }
  return command + " | plenvik --headless --events - --trace";
}

// The demo command by command, with a line for each of what it entered and showed.
int run_demo(Session& session, const Script& script, std::ostream& out, PlayerHook* show,
             std::string* error) {
  class Lines : public PlayerHook {
   public:
    Lines(Session& session, std::ostream& out) : session_(session), out_(out) {}
    void after(const Command& command, std::string_view, Step step, const Outcome&) override {
      if (step != Step::Done) return;
      if (command.kind != CommandKind::Type && command.kind != CommandKind::Tap) return;
      // Settling comes before the snapshot below, so the text read belongs to this step.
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
  return play(session, commands, nullptr, {show, &lines}, error);
}

}  // namespace sim
