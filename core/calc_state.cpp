#include "core/calc.h"

char calc_string[kCalcStringSize] = {};
int32_t cursor_pos_x = 1;
int32_t cursor_pos_y = 1;
int32_t last_button = 0;
uint8_t clear_on_next_number = 0;
uint8_t error = 0;
uint8_t doExit = 0;
uint8_t display_on = 0;
// No terminating NUL: the table is indexed, never printed.
const char symbols[16] = {'7', '8', '9', '/', '4', '5', '6', '*',
                          '1', '2', '3', '+', '.', '0', '=', '_'};
