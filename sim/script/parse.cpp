/*
 * Turns one script line into a Command, or into a message saying why it cannot be one.
 * parse_command checks the bytes, splits the line into tokens, finds the first word in kSyntax,
 * compares the argument count with that row and only then hands the tokens to the argument parser
 * for the kind. parse_line wraps it for callers that want a fresh Command and a message with file
 * and line. The static makers build commands without any script line, and the typeable helpers
 * define which characters can be typed.
 */
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <array>
#include <string_view>
#include <utility>

#include "host/led_word.h"
#include "sim/script/keys.h"
#include "sim/script/script.h"
#include "sim/script/words.h"

namespace sim {
namespace {

using words::parse_hash;
using words::parse_number;
using words::parse_word32;
using words::shown;
using words::Token;
using words::Tokens;

// Names are tried before numbers. A word starting with a digit or a sign is left to parse_word32
// and its messages; any other word gets the nearest key name as a hint, or the full list when none
// is close.
bool parse_key(std::string_view word, std::int32_t* value, std::string* error) {
  if (std::optional<std::int32_t> code = key_code(word)) {
    *value = *code;
    return true;
  }
  // The cast matters because isdigit is undefined for negative char values, which bytes above 0x7f
  // can be.
  bool numeric = !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) ||
                                   word[0] == '-' || word[0] == '+');
  if (!numeric) {
    std::array<std::string_view, std::size(kKeyNames)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = kKeyNames[i].name;
    const std::string_view close = words::nearest(word, names.data(), names.size());
    *error = "unknown key " + shown(word) +
             (close.empty() ? " (lcd clear delete delete2 select up left right down select2 exit, or a number)"
                            : ": did you mean " + shown(close) + "?");
    return false;
  }
  return parse_word32(word, value, error);
}

bool parse_led_state(std::string_view word, int led, LedExpectation* state,
                     std::string* error) {
  *state = {};  // a command parsed again keeps nothing of the state it held
  if (word == "unset") {
    state->unset = true;
    return true;
  }
  if (word == "mode0") {
    state->word = host::leds::led_word(led, 0);
    return true;
  }
  unsigned mid = 0, low = 0;
  char end = 0;
  if (word.rfind("mode1:", 0) == 0) {
    const std::string text(word);
    // Each %1u takes a single digit, and %c matches only if something follows, so a count of
    // exactly 2 means the word ended there. "mode1:1:2" gives 2, "mode1:1:2x" gives 3, and
    // "mode1:12:0" stops at 1 because the second digit is not a colon.
    if (std::sscanf(text.c_str(), "mode1:%1u:%1u%c", &mid, &low, &end) == 2 && mid <= 2 &&
        low <= 2) {
      state->word = host::leds::led_word(led, 1, static_cast<int>(mid), static_cast<int>(low));
      return true;
    }
    *error = "bad LED state " + shown(word) + " (mode1:MID:LOW with codes 0 to 2)";
    return false;
  }
  // Unlike parse_key, a leading sign is not accepted here: "-1" is reported as an unknown state.
  if (word.empty() || !(std::isdigit(static_cast<unsigned char>(word[0])))) {
    *error = "unknown LED state " + shown(word) + " (unset, mode0, mode1:MID:LOW or a word)";
    return false;
  }
  std::int32_t value;
  if (!parse_word32(word, &value, error)) return false;
  // The cast keeps the bit pattern, so a value of -1 would be stored as 4294967295.
  state->word = static_cast<std::uint32_t>(value);
  return true;
}

// One row of the command table. count has to agree with the operands the argument parsers read,
// since they index t[1] up to t[count] without checking again.
struct Syntax {
  const char* word;
  CommandKind kind;
  const char* arguments;  // for messages; empty for none
  int count;
};

const Syntax kSyntax[] = {
    {"press", CommandKind::Press, "KEY", 1},
    {"release", CommandKind::Release, "KEY", 1},
    {"tap", CommandKind::Tap, "KEY", 1},
    {"raw", CommandKind::Raw, "TYPE W8 W12", 3},
    {"type", CommandKind::Type, "TEXT", 1},
    {"wait", CommandKind::Wait, "MS", 1},
    {"screenshot", CommandKind::Screenshot, "FILE.png", 1},
    {"expect-text", CommandKind::ExpectText, "\"TEXT\"", 1},
    {"expect-error", CommandKind::ExpectError, "0|1", 1},
    {"expect-cursor", CommandKind::ExpectCursor, "X Y", 2},
    {"expect-lcd", CommandKind::ExpectLcd, "on|off", 1},
    {"expect-led", CommandKind::ExpectLed, "N STATE", 2},
    {"expect-hash", CommandKind::ExpectHash, "HEX", 1},
    {"expect-screen", CommandKind::ExpectScreen, "FILE.png", 1},
    {"hash", CommandKind::Hash, "", 0},
    {"state", CommandKind::State, "", 0},
    {"show", CommandKind::Show, "", 0},
};

constexpr std::size_t kCommands = sizeof kSyntax / sizeof kSyntax[0];

// The command words with their lengths, so that a line is matched without strlen.
const std::string_view* syntax_words() {
  // Built once, on the first call, and kept for the life of the program, so the returned pointer
  // stays valid. Entry i belongs to kSyntax[i].
  static const auto words = [] {
    std::array<std::string_view, kCommands> w{};
    for (std::size_t i = 0; i < kCommands; ++i) w[i] = kSyntax[i].word;
    return w;
  }();
  return words.data();
}

// The result points into kSyntax itself; parse_command relies on that when it subtracts the
// table's start to get the row index.
const Syntax* find_syntax(std::string_view word) {
  const std::string_view* words = syntax_words();
  for (std::size_t i = 0; i < kCommands; ++i) {
    if (word == words[i]) return &kSyntax[i];
  }
  return nullptr;
}

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

constexpr long long kMaxWait = 86400000;  // a day, in milliseconds

bool parse_typed_text(std::string_view text, Command* c, std::string* error) {
  if (text.empty()) {
    *error = "nothing to type after 'type'";
    return false;
  }
  // The whole text is checked before c->text is assigned, so a rejected text leaves the command's
  // old one in place.
  if (const std::size_t bad = first_untypeable(text); bad != std::string_view::npos) {
    *error = "'type' cannot enter " + shown(character_at(text, bad)) + " in " + shown(text) +
             " (only 0-9 . + - * / =)";
    return false;
  }
  c->text.assign(text);
  return true;
}

// The arguments of the commands that post records or wait.
bool parse_event_arguments(const std::array<Token, Tokens::kMax>& t, Command* c, std::string* error) {
  long long n = 0;
  switch (c->kind) {
    case CommandKind::Raw:
      // The range check comes before the narrowing cast, so 65536 is refused instead of wrapping
      // to 0.
      if (!parse_number(t[1].text, 0, UINT16_MAX, &n, error)) return false;
      c->event_type = static_cast<std::uint16_t>(n);
      // The && stops at the first bad word, so the message is about that one and not a later one.
      return parse_word32(t[2].text, &c->word8, error) &&
             parse_word32(t[3].text, &c->word12, error);
    case CommandKind::Type:
      return parse_typed_text(t[1].text, c, error);
    case CommandKind::Wait:
      if (!parse_number(t[1].text, 0, kMaxWait, &n, error)) return false;
      c->milliseconds = n;
      return true;
    default:  // press, release, tap
      return parse_key(t[1].text, &c->key, error);
  }
}

// The arguments of the expectations, and of the commands that write or print.
bool parse_check_arguments(const std::array<Token, Tokens::kMax>& t, Command* c, std::string* error) {
  long long n = 0;
  switch (c->kind) {
    case CommandKind::Screenshot:
    case CommandKind::ExpectScreen:
      // An empty argument still counts as a word, so the count check lets it through and it has to
      // be caught here. expect-text has no such check: expecting an empty text is valid.
      if (t[1].text.empty()) {
        *error = "empty file name after " + shown(c->word);
        return false;
      }
      c->text.assign(t[1].text);
      return true;
    case CommandKind::ExpectText:
      c->text.assign(t[1].text);
      return true;
    case CommandKind::ExpectError:
      if (!parse_number(t[1].text, 0, 1, &n, error)) return false;
      c->flag = static_cast<int>(n);
      return true;
    case CommandKind::ExpectCursor:
      // Both coordinates run from 0 to 3. x is stored before y is parsed, so a bad y leaves the
      // command half filled.
      if (!parse_number(t[1].text, 0, 3, &n, error)) return false;
      c->x = static_cast<int>(n);
      if (!parse_number(t[2].text, 0, 3, &n, error)) return false;
      c->y = static_cast<int>(n);
      return true;
    case CommandKind::ExpectLcd:
      if (t[1].text != "on" && t[1].text != "off") {
        *error = "expected on or off, not " + shown(t[1].text);
        return false;
      }
      c->flag = t[1].text == "on";
      return true;
    case CommandKind::ExpectLed:
      if (!parse_number(t[1].text, 0, 3, &n, error)) return false;
      c->led = static_cast<int>(n);
      // The LED number must be parsed first, because led_word builds the expected word from it.
      return parse_led_state(t[2].text, c->led, &c->led_state, error);
    case CommandKind::ExpectHash:
      return parse_hash(t[1].text, &c->hash, error);
    default:  // hash, state, show
      return true;
  }
}

// Needs c->kind set and the argument count already checked. Wait goes to the event parser although
// is_event is false for it.
bool parse_arguments(const std::array<Token, Tokens::kMax>& t, Command* c, std::string* error) {
  return is_event(c->kind) || c->kind == CommandKind::Wait ? parse_event_arguments(t, c, error)
                                                           : parse_check_arguments(t, c, error);
}

}  // namespace

bool is_event(CommandKind kind) {
  return kind == CommandKind::Press || kind == CommandKind::Release || kind == CommandKind::Tap ||
         kind == CommandKind::Raw || kind == CommandKind::Type;
}

std::string Command::where() const { return file + ":" + std::to_string(line); }

namespace {
// The line number is not set here, so a made command keeps the default one.
Command made(CommandKind kind, const char* word, std::string file) {
  Command command;
  command.kind = kind;
  command.word = word;
  command.file = std::move(file);
  return command;
}
}  // namespace

Command Command::press(std::int32_t key, std::string file) {
  Command command = made(CommandKind::Press, "press", std::move(file));
  command.key = key;
  return command;
}

Command Command::release(std::int32_t key, std::string file) {
  Command command = made(CommandKind::Release, "release", std::move(file));
  command.key = key;
  return command;
}

// The text is taken as given; the typeable check is made in parse_typed_text, not here.
Command Command::type(std::string text, std::string file) {
  Command command = made(CommandKind::Type, "type", std::move(file));
  command.text = std::move(text);
  return command;
}

Command Command::screenshot(std::string path, std::string file) {
  Command command = made(CommandKind::Screenshot, "screenshot", std::move(file));
  command.text = std::move(path);
  return command;
}

bool typeable(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == '*' ||
         c == '/' || c == '=';
}

// Gives a byte index. Empty text gives npos as well, so callers test for emptiness separately.
std::size_t first_untypeable(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!typeable(text[i])) return i;
  }
  return std::string_view::npos;
}

std::string character_at(std::string_view text, std::size_t i) {
  // A multi-byte character is returned whole, so a message does not show half of it; a length of 0
  // falls back to the single byte.
  const std::size_t length = words::utf8_length(text, i);
  return std::string(text.substr(i, length == 0 ? 1 : length));
}

bool parse_command(std::string_view line, int line_number, Command* c, bool* blank,
                   std::string* error) {
  *blank = false;
  // An editor's byte-order mark before the first line is skipped, as a CR before a LF.
  if (line_number == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    // Columns in the message below then count from after the mark.
    line.remove_prefix(kByteOrderMark.size());
  }
  const std::size_t bad = words::first_non_text(line);
  if (bad != std::string_view::npos) {
    char text[80];
    // Columns start at 1: a bad first byte, at index 0, is reported as column 1.
    std::snprintf(text, sizeof text, "byte 0x%02x at column %zu is not text",
                  static_cast<unsigned char>(line[bad]), bad + 1);
    *error = text;
    return false;
  }
  // The token storage is reused by the next call on the same thread, so whatever the command keeps
  // has to be copied out of it, as the assign calls do.
  static thread_local Tokens tokens;
  if (!words::tokenize(line, &tokens, error)) return false;
  if (tokens.count == 0) {
    *blank = true;
    return true;
  }
  // A quoted first word is not looked up, so a quoted press is an unknown command.
  const Syntax* syntax = tokens.token[0].quoted ? nullptr : find_syntax(tokens.token[0].text);
  if (syntax == nullptr) {
    const std::string_view word = tokens.token[0].text;
    const std::string_view close = words::nearest(word, syntax_words(), kCommands);
    *error = "unknown command " + shown(word);
    if (!close.empty()) {
      *error += ": did you mean " + shown(close) + "?";
    } else {
      *error += " (";
      for (std::size_t i = 0; i < kCommands; ++i) *error += (i ? " " : "") + std::string(kSyntax[i].word);
      *error += ")";
    }
    return false;
  }
  // The command word itself is not an argument: "raw 1 2" has three tokens and gives 2, one short
  // of the 3 that raw needs.
  const int given = static_cast<int>(tokens.count) - 1;
  if (given < syntax->count) {
    *error = std::string("missing argument: '") + syntax->word + " " + syntax->arguments + "'";
    return false;
  }
  // The surplus word is the one after the last expected argument: for "wait 5 6" count is 1 and
  // token[2], "6", is named.
  if (given > syntax->count || tokens.more) {
    *error = "unexpected word " + shown(tokens.token[syntax->count + 1].text) + " after '" +
             syntax->word + (syntax->count ? std::string(" ") + syntax->arguments : "") + "'";
    return false;
  }
  // The kind must be set before parse_arguments, which switches on it. Only the fields this kind
  // uses are written; a reused command keeps older values in the others, and file is left to the
  // caller.
  c->kind = syntax->kind;
  c->line = line_number;
  const std::string_view word = syntax_words()[syntax - kSyntax];
  if (c->word != word) c->word.assign(word);  // a reused command keeps its word's storage
  return parse_arguments(tokens.token, c, error);
}

// A blank line succeeds with *command empty, so callers must test the optional as well as the
// result. On failure it is empty too, because it is reset first.
bool parse_line(const std::string& line, const std::string& file, int line_number,
                std::optional<Command>* command, std::string* error) {
  command->reset();
  Command c;
  bool blank = false;
  std::string why;
  if (!parse_command(line, line_number, &c, &blank, &why)) {
    *error = file + ":" + std::to_string(line_number) + ": " + why;
    return false;
  }
  if (blank) return true;
  c.file = file;
  *command = std::move(c);
  return true;
}

}  // namespace sim
