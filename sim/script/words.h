// The words of a script line: splitting, numbers and how a word is shown in messages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim::words {

struct Token {
  std::string text;
  bool quoted = false;
};

// A word for messages: quoted, control characters escaped, long words cut.
std::string shown(const std::string& word);

// Finds the first byte that is not text: a control character other than tab, DEL, or
// a byte outside well-formed UTF-8. Returns its index, or npos.
std::size_t first_non_text(const std::string& line);

// Splits a line into words; "..." is one word with \" and \\ escapes; # starts a comment.
bool tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error);

// Decimal with an optional sign, or 0x hex; within [low, high].
bool parse_number(const std::string& word, long long low, long long high, long long* value,
                  std::string* error);

// A 32-bit word: signed or unsigned, taken as two's complement.
bool parse_word32(const std::string& word, std::int32_t* value, std::string* error);

// Up to 16 hex digits, with or without 0x.
bool parse_hash(const std::string& word, std::uint64_t* hash, std::string* error);

}  // namespace sim::words
