// Bytes become an expression of the form the key handler builds; the evaluation must
// leave a result text or "Error" inside calc_string and agree with the reference.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/calc.h"
#include "sim/reference/reference_eval.h"

namespace {

constexpr int kLongest = 1009;  // the longest text "=" is accepted on
constexpr char kAlphabet[] = "0123456789.+-*/";

bool Is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }

// Types characters as the keypad would: a character the key handler would refuse is
// dropped, so that every text is one the keys can build.
struct Typist {
  char text[kLongest + 1];
  int length = 0;
  bool point_in_number = false;  // a "." since the last operator

  void type(char c) {
    if (length >= kLongest) return;
    const char last = length > 0 ? text[length - 1] : 0;
    const bool ends_ok = length > 0 && last != '.' && !Is_operator(last);
    const bool prev_ok = length >= 2 && text[length - 2] != '.' && !Is_operator(text[length - 2]);
    const bool point_ok = !point_in_number;
    bool accepted = false;
    if (c >= '0' && c <= '9') accepted = true;
    else if (c == '.') accepted = point_ok;
    else if (c == '-') accepted = ((ends_ok || prev_ok) && last != '.') || length == 0;
    else if (Is_operator(c)) accepted = ends_ok;
    if (!accepted) return;
    text[length++] = c;
    if (c == '.') point_in_number = true;
    if (Is_operator(c)) point_in_number = false;
  }

  // "=" is accepted only on a text that ends with a digit.
  void finish() {
    while (length > 0 && (text[length - 1] == '.' || Is_operator(text[length - 1]))) --length;
    if (length == 0) text[length++] = '0';
    text[length] = '\0';
  }
};

[[noreturn]] void Fail(const char* expression, const char* what) {
  std::fprintf(stderr, "evaluation of \"%s\" gave \"%.40s\" (error %d, clear_on_next_number %d): %s\n",
               expression, calc_string, error, clear_on_next_number, what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Typist typist;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte >= 0xF0 && i + 1 < size) {
      // A run of 300 or more digits, from the next byte's pattern.
      const int run = 300 + (byte & 0x0F) * 40;
      const std::uint8_t pattern = data[++i];
      for (int k = 0; k < run; ++k) typist.type(static_cast<char>('0' + (pattern + k * (pattern | 1)) % 10));
    } else if (std::strchr(kAlphabet, byte) != nullptr && byte != 0) {
      typist.type(static_cast<char>(byte));
    } else {
      typist.type(kAlphabet[byte % 15]);
    }
  }
  typist.finish();

  std::memset(calc_string, 'x', sizeof calc_string);
  std::memcpy(calc_string, typist.text, static_cast<std::size_t>(typist.length) + 1);
  clear_on_next_number = 0;
  error = 0;
  Equal_function();

  if (std::memchr(calc_string, '\0', sizeof calc_string) == nullptr)
    Fail(typist.text, "calc_string has no NUL inside its 1020 bytes");
  if (clear_on_next_number != 1) Fail(typist.text, "clear_on_next_number is not 1");
  const bool says_error = std::strcmp(calc_string, "Error") == 0;
  if (says_error != (error == 1) || error > 1) Fail(typist.text, "\"Error\" and error disagree");
  if (!says_error && !sim::is_result_form(calc_string)) Fail(typist.text, "no result form");
  char why[200] = "";
  if (sim::judge_evaluation(typist.text, static_cast<std::size_t>(typist.length), calc_string, error,
                            why, sizeof why) == sim::Verdict::Disagrees)
    Fail(typist.text, why);
  return 0;
}
