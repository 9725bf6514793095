// Calculator state, keypad table, evaluation, result text and key handling.
#pragma once
#include <stdint.h>

constexpr int kCalcStringSize = 1020;  // bytes of calc_string, NUL included
constexpr int kMaxTypedBeforeKey = 1009;  // a key adds a character only up to this length

extern char calc_string[kCalcStringSize];  // the expression line: typed text, result or "Error"
extern int32_t cursor_pos_x;               // column of the highlighted key, 0..3
extern int32_t cursor_pos_y;               // row of the highlighted key, 0..3
extern int32_t last_button;                // code of the last press that acted; 0 after a release
extern uint8_t clear_on_next_number;       // 1 while the line shows an evaluation's outcome
extern uint8_t error;                      // 1 while the text is "Error"
extern uint8_t doExit;                     // 1 asks the event loop to end
extern uint8_t display_on;                 // 1 while the LCD controller is enabled
extern const char symbols[16];             // keypad, row by row; '_' is the minus key

extern int32_t calc_string_pos;  // next character the readers look at
extern double new_number;        // value of the number token read last
extern char new_operation;       // character read last by Read_new_operation

// Evaluates calc_string in place: its result text or "Error".
void Equal_function(void);
void Read_new_number(void);
void Read_new_operation(void);
// Writes the text of `value` (within the range limit) into calc_string.
void Write_result_text(double value);

// Reaction to one button event; always returns 0.
int ProcessButtonEvent(int32_t buttonId, int32_t buttonState);
