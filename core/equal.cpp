#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/calc.h"

int32_t calc_string_pos = 0;
double new_number = 0.0;
char new_operation = 0;

namespace {

constexpr double kRangeLimit = 2147383646.0;

// A token can span the whole text, so it gets the text's full size; the text always
// ends with a NUL inside calc_string, so no token outgrows it.
char number_token[kCalcStringSize];

bool Ends_number(char c) {
  // The NUL keeps a text that lacks its terminator from being read past its end.
  return c == '+' || c == '-' || c == '/' || c == '*' || c == '!' || c == '\0';
}

// Refuses the division when either value is a zero of either sign.
bool Divide(double dividend, double divisor, double* quotient) {
  if (dividend == 0.0 || divisor == 0.0) return false;
  *quotient = dividend / divisor;
  return true;
}

// Written so that a NaN fails as well.
bool In_range(double value) { return value >= -kRangeLimit && value <= kRangeLimit; }

bool Apply(double left, char operation, double right, double* result) {
  switch (operation) {
    case '+': *result = left + right; return true;
    case '-': *result = left - right; return true;
    case '*': *result = left * right; return true;
    case '/': return Divide(left, right, result);
    default: *result = left; return true;
  }
}

void Fail(void) {
  snprintf(calc_string, sizeof calc_string, "Error");
  error = 1;
}

// A NUL read as an operator ends the text like the end mark does.
bool Is_end(char operation) { return operation == '!' || operation == '\0'; }

}  // namespace

void Read_new_number(void) {
  int32_t length = 0;
  // The first character is taken whatever it is, so a leading "-" is the number's sign.
  do {
    if (calc_string[calc_string_pos] == '\0') break;
    number_token[length++] = calc_string[calc_string_pos++];
  } while (!Ends_number(calc_string[calc_string_pos]));
  number_token[length] = '\0';
  new_number = atof(number_token);
}

void Read_new_operation(void) {
  new_operation = calc_string[calc_string_pos];
  if (new_operation != '\0') calc_string_pos++;
}

void Equal_function(void) {
  clear_on_next_number = 1;

  char terminated[kCalcStringSize];
  // A text with no room left for its terminator cannot be read to its end.
  const int length = snprintf(terminated, sizeof terminated, "%s!0!", calc_string);
  if (length < 0 || length >= kCalcStringSize) {
    Fail();
    return;
  }
  memcpy(calc_string, terminated, static_cast<size_t>(length) + 1);
  calc_string_pos = 0;

  Read_new_number();
  Read_new_operation();
  double running = new_number;
  char pending_operator = new_operation;

  Read_new_number();
  Read_new_operation();
  double pending_operand = new_number;
  char next_operator = new_operation;

  while (!Is_end(pending_operator)) {
    Read_new_number();
    Read_new_operation();
    const double lookahead_operand = new_number;
    const char lookahead_operator = new_operation;

    const bool fold = (pending_operator == '+' || pending_operator == '-') &&
                      (next_operator == '*' || next_operator == '/');
    if (fold) {
      if (!Apply(pending_operand, next_operator, lookahead_operand, &pending_operand)) {
        Fail();
        return;
      }
      next_operator = lookahead_operator;
    } else {
      if (!Apply(running, pending_operator, pending_operand, &running)) {
        Fail();
        return;
      }
      pending_operator = next_operator;
      pending_operand = lookahead_operand;
      next_operator = lookahead_operator;
    }
    if (!In_range(running)) {
      Fail();
      return;
    }
  }

  if (!In_range(running)) {
    Fail();
    return;
  }
  Write_result_text(running);
}
