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

// A word for messages: quoted, whole UTF-8 characters as they are, control characters
// and bytes that are not UTF-8 escaped as \xNN, long words cut between characters.
std::string shown(std::string_view word);

// The length of the well-formed UTF-8 character at `text[i]`, or 0 for a byte that
// does not start one.
std::size_t utf8_length(std::string_view text, std::size_t i);

// Finds the first byte that is not text: a control character other than tab, DEL, or
// a byte outside well-formed UTF-8. Returns its index, or npos.
std::size_t first_non_text(std::string_view line);

// Splits a line into words; "..." is one word with \" and \\ escapes; # starts a comment.
bool tokenize(std::string_view line, Tokens* tokens, std::string* error);

// Decimal with an optional sign, or 0x hex; within [low, high].
bool parse_number(std::string_view word, long long low, long long high, long long* value,
                  std::string* error);

// A 32-bit word: signed or unsigned, taken as two's complement.
bool parse_word32(std::string_view word, std::int32_t* value, std::string* error);

// Up to 16 hex digits, with or without 0x.
bool parse_hash(std::string_view word, std::uint64_t* hash, std::string* error);

}  // namespace sim::words
