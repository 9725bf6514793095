// Event scripts: one command a line, parsed whole before anything runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

constexpr std::size_t kMaxLineLength = 4096;  // bytes of one script line, end of line excluded

// The characters `type` can enter: the keypad's, with '-' for the minus key.
bool typeable(char c);
// Where the first character of `text` that `type` cannot enter starts, or npos.
std::size_t first_untypeable(std::string_view text);

enum class CommandKind {
  Press,         // key
  Release,       // key
  Tap,           // key: press, then release
  Raw,           // event_type, word8, word12
  Type,          // text
  Wait,          // milliseconds
  Screenshot,    // path
  ExpectText,    // text
  ExpectError,   // flag
  ExpectCursor,  // x, y
  ExpectLcd,     // flag (1 on)
  ExpectLed,     // led, led_state
  ExpectHash,    // hash
  ExpectScreen,  // path
  Hash,          // prints the LCD's hash
  State,         // prints the calculator's state as one JSON object
  Show,          // draws the LCD and the LEDs in the terminal
};

// Whether commands of `kind` post event records (press, release, tap, raw, type).
bool is_event(CommandKind kind);

// The expected state of one LED: never told anything, or its last accepted command word.
struct LedExpectation {
  bool unset = false;
  std::uint32_t word = 0;
};

struct Command {
  CommandKind kind = CommandKind::Hash;
  std::string file;  // where it was written, for messages
  int line = 0;
  std::string word;  // the command word as written

  std::int32_t key = 0;
  std::uint16_t event_type = 0;
  std::int32_t word8 = 0;
  std::int32_t word12 = 0;
  std::string text;  // type, expect-text; path of screenshot, expect-screen
  std::int64_t milliseconds = 0;
  int flag = 0;
  int x = 0;
  int y = 0;
  int led = 0;
  LedExpectation led_state;
  std::uint64_t hash = 0;

  std::string where() const;  // "FILE:LINE"

  // A command made by a front end rather than read from a line: `file` names where it
  // came from in messages ("window", "page").
  static Command press(std::int32_t key, std::string file);
  static Command release(std::int32_t key, std::string file);
  static Command type(std::string text, std::string file);
  static Command screenshot(std::string path, std::string file);
};

struct Script {
  std::string name;  // the file name as given, "-" for standard input
  std::vector<Command> commands;
};

// Parses one line (without its end of line) into `command`, reusing its storage: only
// the fields of the command's kind are set, and not `file`. Sets `blank` for a blank or
// comment line. False with a one-line message naming the offending word, without
// "FILE:LINE: ". A byte-order mark before line 1 is skipped.
bool parse_command(std::string_view line, int line_number, Command* command, bool* blank,
                   std::string* error);

// The whole UTF-8 character at `text[i]`, or its byte alone when it starts none.
std::string character_at(std::string_view text, std::size_t i);

// Parses one line (without its end of line). Returns false with a one-line message
// "FILE:LINE: ..." naming the offending word; true with `command` empty for a blank or
// comment line.
bool parse_line(const std::string& line, const std::string& file, int line_number,
                std::optional<Command>* command, std::string* error);

// Reads lines of at most kMaxLineLength bytes; a longer line is consumed to its end and
// reported as too long. Returns false at the end of the input.
bool read_line(std::istream& in, std::string* line, bool* too_long);

// Parses a whole script; stops at the first bad line.
bool parse_script(std::istream& in, const std::string& name, Script* script,
                  std::string* error);
class ScriptReader;
// Parses what `reader` has left, holding every command.
bool read_script(ScriptReader& reader, Script* script, std::string* error);
// Opens `path` ("-" is standard input) and parses it.
bool parse_script_file(const std::string& path, Script* script, std::string* error);

// A script that enters `text` with `type` (the --type option), its spaces skipped; false
// for a character that cannot be entered.
bool script_for_text(const std::string& text, Script* script, std::string* error);

}  // namespace sim
