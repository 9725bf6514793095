#include "sim/script/words.h"

#include <cstdio>
#include <cstdlib>

namespace sim::words {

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
    unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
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

bool tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error) {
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

bool parse_number(const std::string& word, long long low, long long high, long long* value,
                  std::string* error) {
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

bool parse_word32(const std::string& word, std::int32_t* value, std::string* error) {
  long long number;
  if (!parse_number(word, INT32_MIN, UINT32_MAX, &number, error)) return false;
  *value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
  return true;
}

bool parse_hash(const std::string& word, std::uint64_t* hash, std::string* error) {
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

}  // namespace sim::words
