/*
 * Turns script text into checked commands and tests the files they name. parse_script() takes
 * lines from read_line() and hands each to parse_line(), which checks the bytes, splits the words,
 * looks the first one up in kSyntax and lets parse_arguments() convert the rest. The helpers
 * report a bare reason and parse_line() puts the file and line before it, so the place is told
 * once. Parsing stops at the first problem. check_files() works on the finished command list, so
 * it comes after parsing.
 */
#include "sim/script.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sys/stat.h>

#include "host/image.h"
#include "host/png.h"

namespace sim {

const KeyName kKeyNames[11] = {
    {"lcd", 1},     {"clear", 8}, {"delete", 9},  {"delete2", 10},
    {"select", 11}, {"up", 18},   {"left", 19},   {"right", 20},
    {"down", 21},   {"select2", 23}, {"exit", 24},
};

// Names must match exactly, case included. An empty result lets parse_key() try the word as a
// number.
std::optional<std::int32_t> key_code(const std::string& name) {
  for (const KeyName& key : kKeyNames) {
    if (name == key.name) return key.code;
  }
  return std::nullopt;
}

// Null for a code outside the table, so test the result before making a string from it.
const char* key_name(std::int32_t code) {
  for (const KeyName& key : kKeyNames) {
    if (code == key.code) return key.name;
  }
  return nullptr;
}

bool typeable(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == '*' ||
         c == '/' || c == '=';
}

std::string Command::where() const { return file + ":" + std::to_string(line); }

// Pads to 16 digits, so 0x1f prints as 0x000000000000001f; with the prefix and the terminator that
// is 19 of the 24 bytes. parse_hash() accepts this form.
std::string hash_text(std::uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, hash);
  return text;
}

namespace {

// The text is stored without its quotes, so `quoted` is the only sign that a word had them.
// parse_line() uses it to refuse a quoted command name.
struct Token {
  std::string text;
  bool quoted = false;
};

// A word for messages: quoted, control characters escaped, long words cut.
std::string shown(const std::string& word) {
  std::string out = "'";
  for (std::size_t i = 0; i < word.size() && i < 40; ++i) {
    unsigned char c = static_cast<unsigned char>(word[i]);
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (word.size() > 40) out += "...";
  return out + "'";
}

// Finds the first byte that is not text: a control character other than tab, DEL, or
// a byte outside well-formed UTF-8. Returns its index, or npos.
std::size_t first_non_text(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) return i;
      ++i;
      continue;
    }
    std::size_t length = 0;
    // Only the second byte's range depends on the first: E0 and F0 raise the low bound to refuse
    // overlong forms, ED lowers the high one to refuse surrogates, and F4 lowers it to stop at
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
    // C0 and C1 could start only overlong forms of ASCII, so two-byte sequences begin at C2.
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      if (c == 0xe0) low = 0xa0;
      if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;
    } else {
      return i;
    }
    // A sequence cut off by the end of the line is refused here, before the loop below could read
    // past it.
    if (i + length > line.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(line[i + k]);
      unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xbf;
      if (next < lo || next > hi) return i;
    }
    i += length;
  }
  return std::string::npos;
}

// Splits a line into words; "..." is one word with \" and \\ escapes; # starts a comment.
bool tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error) {
  // Words are appended as they are found, so those before an error stay in `tokens`. A # or a
  // quote is special only where a word starts: `5#x` and `a"b` are plain words.
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '#') break;
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\') {
          // Here `i` is already past the backslash, so a backslash that ends the line is refused
          // too.
          if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
            *error = "unknown escape in " + shown(line.substr(i - 1, 2)) +
                     " (only \\\" and \\\\)";
            return false;
          }
          d = line[i++];
        }
        token.text += d;
      }
      if (!closed) {
        *error = "unterminated quote in " + shown(line.substr(line.rfind('"', i - 1)));
        return false;
      }
      // Without this check `"a"b` would pass as two words.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        *error = "no space after the quoted word " + shown(token.text);
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') token.text += line[i++];
    }
    tokens->push_back(std::move(token));
  }
  return true;
}

// Decimal with an optional sign, or 0x hex; within [low, high].
bool parse_number(const std::string& word, long long low, long long high, long long* value,
                  std::string* error) {
  // The sign is kept apart from the digits, so -0x10 gives -16. A lone sign, or 0x with no digits,
  // is not a number. `value` is written only on success.
  const char* text = word.c_str();
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    ++i;
  }
  int base = 10;
  if (text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (text[i] == '\0') {
    *error = "not a number: " + shown(word);
    return false;
  }
  unsigned long long magnitude = 0;
  bool overflow = false;
  for (; text[i] != '\0'; ++i) {
    int digit;
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      *error = "not a number: " + shown(word);
      return false;
    }
    // Tested before multiplying: a magnitude of at most 2^40 grows to at most 16 * 2^40 + 15, so
    // the 64-bit value cannot wrap. The loop goes on after an overflow, so a bad character further
    // along is still reported as such.
    if (magnitude > (1ULL << 40)) overflow = true;  // far past any range used here
    if (!overflow) magnitude = magnitude * base + digit;
  }
  long long result = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (overflow || result < low || result > high) {
    *error = "number out of range: " + shown(word) + " (" + std::to_string(low) + " to " +
             std::to_string(high) + ")";
    return false;
  }
  *value = result;
  return true;
}

// A 32-bit word: signed or unsigned, taken as two's complement.
bool parse_word32(const std::string& word, std::int32_t* value, std::string* error) {
  // The wide range lets in both spellings of one word: 4294967295 and -1 both give -1, and
  // 0x80000000 gives the lowest 32-bit value.
  long long number;
  if (!parse_number(word, INT32_MIN, UINT32_MAX, &number, error)) return false;
  *value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
  return true;
}

// Names are tried before numbers, and a number need not be in kKeyNames: `tap 5` passes with code
// 5. Words that do not start like a number get the list of keys as their message, which helps more
// with a mistyped name.
bool parse_key(const std::string& word, std::int32_t* value, std::string* error) {
  if (std::optional<std::int32_t> code = key_code(word)) {
    *value = *code;
    return true;
  }
  bool numeric = !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) ||
                                   word[0] == '-' || word[0] == '+');
  if (!numeric) {
    *error = "unknown key " + shown(word) +
             " (lcd clear delete delete2 select up left right down select2 exit, or a number)";
    return false;
  }
  return parse_word32(word, value, error);
}

bool parse_led_state(const std::string& word, int led, LedExpectation* state,
                     std::string* error) {
  // The named states carry the LED's number in the top byte. For LED 2, mode0 gives 0x02000200 and
  // mode1:1:2 gives 0x02010102.
  std::uint32_t top = static_cast<std::uint32_t>(led) << 24;
  if (word == "unset") {
    state->unset = true;
    return true;
  }
  if (word == "mode0") {
    state->word = top | 0x200;
    return true;
  }
  unsigned mid = 0, low = 0;
  char end = 0;
  if (word.rfind("mode1:", 0) == 0) {
    // The last %c is there to catch trailing characters: `mode1:1:22` fills a third item, so the
    // count is 3 and the word is refused.
    if (std::sscanf(word.c_str(), "mode1:%1u:%1u%c", &mid, &low, &end) == 2 && mid <= 2 &&
        low <= 2) {
      static const std::uint32_t mid_bits[3] = {0, 0x100, 0x200};
      static const std::uint32_t low_bits[3] = {0, 0x1, 0x2};
      state->word = top | 0x10000 | mid_bits[mid] | low_bits[low];
      return true;
    }
    *error = "bad LED state " + shown(word) + " (mode1:MID:LOW with codes 0 to 2)";
    return false;
  }
  if (word.empty() || !(std::isdigit(static_cast<unsigned char>(word[0])))) {
    *error = "unknown LED state " + shown(word) + " (unset, mode0, mode1:MID:LOW or a word)";
    return false;
  }
  std::int32_t value;
  // A plain number is taken whole; its top byte is not compared with `led`.
  if (!parse_word32(word, &value, error)) return false;
  state->word = static_cast<std::uint32_t>(value);
  return true;
}

bool parse_hash(const std::string& word, std::uint64_t* hash, std::string* error) {
  // The prefix is optional and left out of the digit count. The digits are checked first because
  // strtoull would stop quietly at the first bad character.
  std::size_t start = word.rfind("0x", 0) == 0 || word.rfind("0X", 0) == 0 ? 2 : 0;
  std::size_t digits = word.size() - start;
  if (digits == 0 || digits > 16 ||
      word.find_first_not_of("0123456789abcdefABCDEF", start) != std::string::npos) {
    *error = "not a 64-bit hex hash: " + shown(word);
    return false;
  }
  *hash = std::strtoull(word.c_str() + start, nullptr, 16);
  return true;
}

// parse_line() compares `count` with the words given, and parse_arguments() then indexes the words
// without checking again. The count must therefore cover every argument read there.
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
};

constexpr long long kMaxWait = 86400000;  // a day, in milliseconds

// t[0] is the command's own word, so arguments start at t[1]. On failure `c` may be partly filled;
// parse_line() then discards it.
bool parse_arguments(const std::vector<Token>& t, Command* c, std::string* error) {
  long long n = 0;
  switch (c->kind) {
    case CommandKind::Press:
    case CommandKind::Release:
    case CommandKind::Tap:
      return parse_key(t[1].text, &c->key, error);
    case CommandKind::Raw:
      if (!parse_number(t[1].text, 0, UINT16_MAX, &n, error)) return false;
      c->event_type = static_cast<std::uint16_t>(n);
      return parse_word32(t[2].text, &c->word8, error) &&
             parse_word32(t[3].text, &c->word12, error);
    case CommandKind::Type:
      if (t[1].text.empty()) {
        *error = "nothing to type after 'type'";
        return false;
      }
      for (char ch : t[1].text) {
        if (!typeable(ch)) {
          *error = "'type' cannot enter " + shown(std::string(1, ch)) + " in " +
                   shown(t[1].text) + " (only 0-9 . + - * / =)";
          return false;
        }
      }
      c->text = t[1].text;
      return true;
    case CommandKind::Wait:
      if (!parse_number(t[1].text, 0, kMaxWait, &n, error)) return false;
      c->milliseconds = n;
      return true;
    case CommandKind::Screenshot:
    case CommandKind::ExpectScreen:
      if (t[1].text.empty()) {
        *error = "empty file name after " + shown(c->word);
        return false;
      }
      c->text = t[1].text;
      return true;
    // An empty text is allowed here, unlike an empty file name, so a script can expect an empty
    // display text.
    case CommandKind::ExpectText:
      c->text = t[1].text;
      return true;
    case CommandKind::ExpectError:
      if (!parse_number(t[1].text, 0, 1, &n, error)) return false;
      c->flag = static_cast<int>(n);
      return true;
    case CommandKind::ExpectCursor:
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
      return parse_led_state(t[2].text, c->led, &c->led_state, error);
    case CommandKind::ExpectHash:
      return parse_hash(t[1].text, &c->hash, error);
    case CommandKind::Hash:
    case CommandKind::State:
      return true;
  }
  return true;
}

}  // namespace

// True with `command` empty means a line with nothing to run, blank or only a comment. `command`
// is filled as the last step, so a failure leaves it empty.
bool parse_line(const std::string& line, const std::string& file, int line_number,
                std::optional<Command>* command, std::string* error) {
  command->reset();
  std::string where = file + ":" + std::to_string(line_number) + ": ";
  // Checked first, so that a NUL byte never reaches parse_number(), which would take it for the
  // end of the word.
  std::size_t bad = first_non_text(line);
  if (bad != std::string::npos) {
    char text[80];
    std::snprintf(text, sizeof text, "byte 0x%02x at column %zu is not text",
                  static_cast<unsigned char>(line[bad]), bad + 1);
    *error = where + text;
    return false;
  }
  std::vector<Token> tokens;
  std::string why;
  if (!tokenize(line, &tokens, &why)) {
    *error = where + why;
    return false;
  }
  if (tokens.empty()) return true;
  const Syntax* syntax = nullptr;
  for (const Syntax& s : kSyntax) {
    if (!tokens[0].quoted && tokens[0].text == s.word) syntax = &s;
  }
  if (syntax == nullptr) {
    *error = where + "unknown command " + shown(tokens[0].text);
    return false;
  }
  int given = static_cast<int>(tokens.size()) - 1;
  if (given < syntax->count) {
    *error = where + "missing argument: '" + syntax->word + " " + syntax->arguments + "'";
    return false;
  }
  // tokens[0] is the command, so index count + 1 is the first word too many: the 6 in `tap 5 6`.
  if (given > syntax->count) {
    *error = where + "unexpected word " + shown(tokens[syntax->count + 1].text) + " after '" +
             syntax->word + (syntax->count ? std::string(" ") + syntax->arguments : "") + "'";
    return false;
  }
  Command c;
  c.kind = syntax->kind;
  c.file = file;
  c.line = line_number;
  c.word = syntax->word;
  if (!parse_arguments(tokens, &c, &why)) {
    *error = where + why;
    return false;
  }
  *command = std::move(c);
  return true;
}

// True if at least one byte was read, the newline included, so a file's final newline adds no
// empty line and a last line without one still counts. The rest of an overlong line is read and
// dropped, so the next call begins on a new line.
bool read_line(std::istream& in, std::string* line, bool* too_long) {
  line->clear();
  *too_long = false;
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (;;) {
    int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      break;
    }
    any = true;
    if (c == '\n') break;
    // One byte above the limit is kept for the \r of a CRLF ending: a line of exactly
    // kMaxLineLength bytes plus \r passes once that is taken off. Memory stays bounded however
    // long the line is.
    if (line->size() < kMaxLineLength + 1) {
      line->push_back(static_cast<char>(c));
    } else {
      *too_long = true;
    }
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  if (line->size() > kMaxLineLength) *too_long = true;
  return any;
}

// After a failure `script` still holds the commands read before the problem, so use it only when
// this returns true.
bool parse_script(std::istream& in, const std::string& name, Script* script,
                  std::string* error) {
  script->name = name;
  script->commands.clear();
  std::string line;
  bool too_long = false;
  // A comment counts as content, so a script of comments alone passes with no commands; one of
  // only spaces, tabs and line ends is refused.
  bool blank = true;
  int number = 0;
  while (read_line(in, &line, &too_long)) {
    ++number;
    if (too_long) {
      *error = name + ":" + std::to_string(number) + ": line longer than " +
               std::to_string(kMaxLineLength) + " bytes";
      return false;
    }
    if (line.find_first_not_of(" \t") != std::string::npos) blank = false;
    std::optional<Command> command;
    if (!parse_line(line, name, number, &command, error)) return false;
    if (command) script->commands.push_back(std::move(*command));
  }
  if (in.bad()) {
    *error = name + ": read error";
    return false;
  }
  if (blank) {
    *error = name + ": the script is empty";
    return false;
  }
  return true;
}

bool parse_script_file(const std::string& path, Script* script, std::string* error) {
  if (path == "-") return parse_script(std::cin, "-", script, error);
  struct stat info;
  // On Linux a folder can be opened for reading, and the trouble would show only at the first
  // read. If stat() itself fails, the open below gives the reason.
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *error = path + ": is a folder, not a script";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  return parse_script(file, path, script, error);
}

// Builds the one command that a `type` line would give, with --type as its file, so where() reads
// "--type:1". The text does not pass through parse_arguments(), so its checks are repeated here.
bool script_for_text(const std::string& text, Script* script, std::string* error) {
  script->name = "--type";
  script->commands.clear();
  if (text.empty()) {
    *error = "--type: nothing to type";
    return false;
  }
  for (char c : text) {
    if (!typeable(c)) {
      *error = "--type: cannot enter " + shown(std::string(1, c)) + " (only 0-9 . + - * / =)";
      return false;
    }
  }
  Command command;
  command.kind = CommandKind::Type;
  command.file = "--type";
  command.line = 1;
  command.word = "type";
  command.text = text;
  script->commands.push_back(command);
  return true;
}

namespace {

// "out/a.png" gives "out", "a.png" gives "." and "/a.png" gives "/", where a plain cut would leave
// an empty name.
std::string parent_folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool check_output_file(const std::string& path, std::string* why) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *why = "'" + path + "' is a folder";
    return false;
  }
  std::string folder = parent_folder(path);
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *why = "no folder '" + folder + "' for '" + path + "'";
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    *why = "cannot write into folder '" + folder + "' for '" + path + "'";
    return false;
  }
  // access() lets root through folders it still cannot create files in, such as /proc.
  std::string probe = folder + "/.plenvik-probe-XXXXXX";
  // mkstemp() writes a name that no file has over the X's in `probe`, so the test cannot overwrite
  // anything, and unlink() below needs that changed name.
  const int descriptor = ::mkstemp(probe.data());
  if (descriptor < 0) {
    *why = "cannot write into folder '" + folder + "' for '" + path + "'";
    return false;
  }
  ::close(descriptor);
  ::unlink(probe.c_str());
  return true;
}

// Stops at the first problem in script order. Reference images are read here only to check that
// they load and have the LCD's size. This comes before any command runs, so a reference that the
// script's own screenshot would write must already exist.
bool check_files(const Script& script, int port_width, int port_height, std::string* error) {
  for (const Command& c : script.commands) {
    std::string why;
    if (c.kind == CommandKind::Screenshot && !check_output_file(c.text, &why)) {
      *error = c.where() + ": screenshot: " + why;
      return false;
    }
    if (c.kind == CommandKind::ExpectScreen) {
      host::Image reference;
      if (!host::read_png(c.text, &reference, &why)) {
        *error = c.where() + ": expect-screen: cannot read reference '" + c.text + "': " + why;
        return false;
      }
      if (reference.width != port_width || reference.height != port_height) {
        *error = c.where() + ": expect-screen: reference '" + c.text + "' is " +
                 std::to_string(reference.width) + "x" + std::to_string(reference.height) +
                 ", the LCD is " + std::to_string(port_width) + "x" +
                 std::to_string(port_height);
        return false;
      }
    }
  }
  return true;
}

}  // namespace sim
