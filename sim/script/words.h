// The words of a script line: splitting, numbers and how a word is shown in messages.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim::words {

// A word of a line: a view into the line, or into `unescaped` for a quoted word that
// held escapes.
struct Token {
  std::string_view text;
  bool quoted = false;
};

// The words of one line without allocating for the usual ones: a command has at most
// three arguments, so a fifth word is kept only to be named in a message.
struct Tokens {
  static constexpr std::size_t kMax = 5;
  std::array<Token, kMax> token;
  std::array<std::string, kMax> unescaped;
  std::size_t count = 0;    // words kept, at most kMax
  bool more = false;        // there were more words than kMax
};

// Whether a message shows code point `c` as an escape rather than as itself: control
// characters (C0, DEL and C1) and the marks that change the direction of what follows.
bool hidden(char32_t c);

// A word for messages: in single quotes, whole UTF-8 characters as they are, bytes that
// are not UTF-8 and ASCII controls as \xNN, the other hidden characters as \uNNNN, long
// words cut between characters.
std::string shown(std::string_view word);

// A whole text for messages, in double quotes, never cut: " and \ after a backslash,
// bytes that are not UTF-8 as \xNN, hidden characters as \uNNNN, the rest as it is.
std::string quoted(std::string_view text);

// The length of the well-formed UTF-8 character at `text[i]`, or 0 for a byte that
// does not start one.
std::size_t utf8_length(std::string_view text, std::size_t i);

// Whether `text` could be the first bytes of a well-formed UTF-8 character still to be
// completed: a lead byte, fewer continuation bytes than it needs, and nothing else.
bool utf8_prefix(std::string_view text);

// Finds the first byte that is not text: a control character other than tab, DEL, or
// a byte outside well-formed UTF-8. Returns its index, or npos.
std::size_t first_non_text(std::string_view line);

// The one of `names` closest to `word`, when it is close enough to be a slip of the
// keyboard (one edit in a word of up to four letters, two in a longer one: a letter
// missing, added, changed, or two swapped); empty otherwise or when two are as close.
std::string_view nearest(std::string_view word, const std::string_view* names, std::size_t count);

// Splits a line into words; "..." is one word with \" and \\ escapes; # starts a comment.
bool tokenize(std::string_view line, Tokens* tokens, std::string* error);

// Decimal with an optional sign, or 0x hex; within [low, high].
bool parse_number(std::string_view word, long long low, long long high, long long* value,
                  std::string* error);

// A 32-bit word: signed or unsigned, taken as two's complement.
bool parse_word32(std::string_view word, std::int32_t* value, std::string* error);

// 0x and up to 16 hex digits.
bool parse_hash(std::string_view word, std::uint64_t* hash, std::string* error);

}  // namespace sim::words
