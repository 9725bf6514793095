/*
 * Turns the raw bytes of a script line into words and values, and turns offending words back into
 * printable text for messages. utf8_length is the base of the text half: first_non_text, shown and
 * quoted step through their input by its result, taking 0 as one bad byte. tokenize splits a line
 * into views, and the number and hash parsers then work on single words. The parsers return false
 * with a message that quotes the word through shown, and they set the value only on success.
 * Nothing here keeps state between calls.
 */
#include "sim/script/words.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace sim::words {

// Counts bytes of the word itself, not of the escapes written for them.
constexpr std::size_t kShownBytes = 40;  // of a word quoted in a message

// Needs i < text.size(). A character cut off by the end of `text` gives 0, just like a stray
// continuation byte.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
  // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xc2 && c <= 0xdf) {
    length = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3;
    // The second byte has tighter bounds after four lead bytes: 0xe0 and 0xf0 would otherwise
    // admit overlong forms, 0xed the surrogates U+D800 to U+DFFF, and 0xf4 values above U+10FFFF.
    if (c == 0xe0) low = 0xa0;
    if (c == 0xed) high = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4;
    if (c == 0xf0) low = 0x90;
    if (c == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return 0;
  }
  return length;
}

namespace {

// The code point of the well-formed UTF-8 character of `length` bytes at `text[i]`.
char32_t code_point(std::string_view text, std::size_t i, std::size_t length) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  // The shift leaves the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
  // for four. For e2 80 8e the value goes 0x2, 0x80, 0x200e.
  char32_t value = length == 1 ? lead : lead & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) {
    value = value << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
  }
  return value;
}

// Adds the character of `length` bytes at `text[i]` (0 for a byte that starts none) as
// a message shows it; `ascii_hex` shows hidden ASCII as \xNN rather than \u00NN.
void put_shown(std::string& out, std::string_view text, std::size_t i, std::size_t length,
               bool ascii_hex) {
  char escape[16];
  if (length == 0) {
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[i]));
  } else if (const char32_t c = code_point(text, i, length); hidden(c)) {
    std::snprintf(escape, sizeof escape, ascii_hex && c < 0x80 ? "\\x%02x" : "\\u%04x",
                  static_cast<unsigned>(c));
  } else {
    out.append(text.substr(i, length));
    return;
  }
  out += escape;
}

}  // namespace

// Line feeds and carriage returns count as hidden too, which keeps a quoted word from breaking a
// one-line message.
bool hidden(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

std::string shown(std::string_view word) {
  std::string out = "'";
  std::size_t i = 0;
  // The limit is tested only where a character starts, so one of three bytes starting at byte 39
  // is still shown whole and the cut falls after byte 42.
  while (i < word.size() && i < kShownBytes) {
    const std::size_t length = utf8_length(word, i);
    put_shown(out, word, i, length, true);
    i += length == 0 ? 1 : length;
  }
  if (i < word.size()) out += "...";
  return out + "'";
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = utf8_length(text, i);
    // `i` stands at the start of a character here, and the bytes inside a multi-byte one are all
    // 0x80 or above, so this test cannot match in the middle of a character.
    if (text[i] == '"' || text[i] == '\\') out += '\\';
    put_shown(out, text, i, length, false);
    i += length == 0 ? 1 : length;
  }
  return out + "\"";
}

bool utf8_prefix(std::string_view text) {
  if (text.empty()) return false;
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  const std::size_t needed = lead >= 0xc2 && lead <= 0xdf   ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
  // For ASCII, or a byte that starts no character, `needed` is 0 and the answer is false at once.
  // A character that already has all its bytes is no prefix either.
  if (text.size() >= needed) return false;
  for (std::size_t k = 1; k < text.size(); ++k) {
    const unsigned char next = static_cast<unsigned char>(text[k]);
    if (next < 0x80 || next > 0xbf) return false;
  }
  return true;
}

std::size_t first_non_text(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7f) {
      ++i;
      continue;
    }
    if (c == '\t') {
      ++i;
      continue;
    }
    if (c < 0x80) return i;
    const std::size_t length = utf8_length(line, i);
    // A C1 control character (U+0080 to U+009F) is as much a control as one below 0x20.
    if (length == 0 || (c == 0xc2 && static_cast<unsigned char>(line[i + 1]) < 0xa0)) return i;
    i += length;
  }
  return std::string_view::npos;
}

// The tokens point into `line` or into `tokens->unescaped`, so both must outlive their use, and
// the next call with the same Tokens invalidates the old views. On false, `count` covers just the
// words finished before the bad one.
bool tokenize(std::string_view line, Tokens* tokens, std::string* error) {
  tokens->count = 0;
  tokens->more = false;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '#') break;
    // Reached only when a sixth word begins; trailing blanks or a comment after five words leave
    // `more` false. The rest of the line is not examined.
    if (tokens->count == Tokens::kMax) {
      tokens->more = true;
      break;
    }
    Token& token = tokens->token[tokens->count];
    token.quoted = c == '"';
    if (token.quoted) {
      const std::size_t start = ++i;
      std::string* unescaped = nullptr;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\') {
          if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
            *error = "unknown escape in " + shown(line.substr(i - 1, 2)) +
                     " (only \\\" and \\\\)";
            return false;
          }
          // A quoted word is copied at its first escape, starting with the part already passed. In
          // "a\"b" the copy starts as a, then takes the quote and b one by one. Words without
          // escapes stay plain views of the line.
          if (!unescaped) {
            unescaped = &tokens->unescaped[tokens->count];
            unescaped->assign(line.substr(start, i - 1 - start));
          }
          d = line[i++];
        } else if (!unescaped) {
          continue;
        }
        unescaped->push_back(d);
      }
      if (!closed) {
        *error = "unterminated quote in " + shown(line.substr(start - 1));
        return false;
      }
      // `i` is already past the closing quote, hence the 1 taken off. For "ab" at the start of a
      // line, start is 1 and i is 4, which gives length 2; an empty pair of quotes gives an empty
      // word.
      token.text = unescaped ? std::string_view(*unescaped) : line.substr(start, i - 1 - start);
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#') {
        *error = "no space after the quoted word " + shown(token.text);
        return false;
      }
    } else {
      // A # ends an unquoted word even without a space before it: tap#x is the word tap and a
      // comment. A quote inside such a word is an ordinary character.
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#') ++i;
      token.text = line.substr(start, i - start);
    }
    ++tokens->count;
  }
  return true;
}

// The sign comes before the base prefix, so -0x10 is -16. A sign alone or a bare 0x has no digits
// and is not a number.
bool parse_number(std::string_view word, long long low, long long high, long long* value,
                  std::string* error) {
  bool negative = false;
  std::size_t i = 0;
  if (i < word.size() && (word[0] == '-' || word[0] == '+')) {
    negative = word[0] == '-';
    ++i;
  }
  int base = 10;
  if (i + 1 < word.size() && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == word.size()) {
    *error = "not a number: " + shown(word);
    return false;
  }
  unsigned long long magnitude = 0;
  bool overflow = false;
  for (; i < word.size(); ++i) {
    int digit;
    const char c = word[i];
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
    // Tested before the multiplication, so the magnitude stays below 2^45 and can neither wrap nor
    // overflow when negated. The loop goes on after an overflow so that a bad character later in
    // the word is still reported as "not a number".
    if (magnitude > (1ULL << 40)) overflow = true;  // far past any range used here
    if (!overflow) magnitude = magnitude * base + digit;
  }
  const long long result =
      negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (overflow || result < low || result > high) {
    *error = "number out of range: " + shown(word) + " (" + std::to_string(low) + " to " +
             std::to_string(high) + ")";
    return false;
  }
  *value = result;
  return true;
}

bool parse_word32(std::string_view word, std::int32_t* value, std::string* error) {
  long long number;
  // The range joins the signed and the unsigned one, so 0xffffffff and -1 both give -1, and
  // 0x80000000 gives the same bits as -2147483648.
  if (!parse_number(word, INT32_MIN, UINT32_MAX, &number, error)) return false;
  *value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
  return true;
}

bool parse_hash(std::string_view word, std::uint64_t* hash, std::string* error) {
  // The 0x is required: without it "123" would be read as hex, unlike every other number.
  const std::size_t start = 2;
  const bool prefixed = word.size() >= 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const std::size_t digits = prefixed ? word.size() - start : 0;
  // Sixteen digits fill the 64 bits exactly, so the loop below cannot lose any.
  if (digits == 0 || digits > 16 ||
      word.find_first_not_of("0123456789abcdefABCDEF", start) != std::string_view::npos) {
    *error = "not a 64-bit hex hash: " + shown(word);
    return false;
  }
  std::uint64_t value = 0;
  for (std::size_t i = start; i < word.size(); ++i) {
    const char c = word[i];
    // Or-ing 0x20 turns an upper-case letter into its lower-case one: F becomes f, then 5 + 10 =
    // 15. The digits were checked above, so no other character arrives here.
    value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  *hash = value;
  return true;
}

// The result is a view of an entry of `names`, not of `word`.
std::string_view nearest(std::string_view word, const std::string_view* names, std::size_t count) {
  const std::size_t allowed = word.size() <= 4 ? 1 : 2;
  // This bounds the table too: a name can be at most 66 long, so a row uses at most 67 of its 80
  // cells.
  if (word.size() > 64) return {};
  std::string_view best;
  std::size_t best_distance = allowed + 1;
  bool tied = false;
  for (std::size_t n = 0; n < count; ++n) {
    const std::string_view name = names[n];
    if (name.size() > word.size() + allowed || word.size() > name.size() + allowed) continue;
    // Edits between the two, a swap of neighbours counting as one (rows i-2, i-1, i).
    const std::size_t width = name.size() + 1;
    std::array<std::array<std::size_t, 80>, 3> rows{};
    for (std::size_t j = 0; j < width; ++j) rows[1][j] = j;
    for (std::size_t i = 1; i <= word.size(); ++i) {
      // Three rows rotate: the row for i letters of `word` sits at (i + 1) % 3, so row 0 is at
      // index 1, where the loop above fills it.
      auto& row = rows[(i + 1) % 3];
      const auto& up = rows[i % 3];
      const auto& up2 = rows[(i + 2) % 3];
      row[0] = i;
      for (std::size_t j = 1; j < width; ++j) {
        const std::size_t change = word[i - 1] == name[j - 1] ? 0 : 1;
        row[j] = std::min({up[j] + 1, row[j - 1] + 1, up[j - 1] + change});
        // The swap case: for tpa against tap, the last two letters match crosswise, so the cost is
        // that of t against t plus 1, giving 1 instead of 2.
        if (i > 1 && j > 1 && word[i - 1] == name[j - 2] && word[i - 2] == name[j - 1]) {
          row[j] = std::min(row[j], up2[j - 2] + 1);
        }
      }
    }
    const std::size_t distance = rows[(word.size() + 1) % 3][name.size()];
    if (distance < best_distance) {
      best = name;
      best_distance = distance;
      // A closer name clears a tie among worse ones; only a tie at the final best distance makes
      // the answer empty.
      tied = false;
    } else if (distance == best_distance) {
      tied = true;
    }
  }
  return best_distance <= allowed && !tied ? best : std::string_view();
}

}  // namespace sim::words
