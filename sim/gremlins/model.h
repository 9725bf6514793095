// The key handler's rules as the gremlins check them, written apart from the
// application's own: what one released record must make of the calculator.
#pragma once
#include <cstdint>

#include "platform/em.h"
#include "sim/run/harness.h"

namespace sim::gremlins {

constexpr int kMaxTypedLength = 1010;

enum class Edit { Same, Empty, DropLast, Append, Replace, Evaluated };

// What the key handler must make of one record, from the state before it.
struct Expected {
  // The fields of the snapshot after the record (sim/run/harness.h) that the model knows.
  int cursor_x = 0, cursor_y = 0, last_button = 0;
  int clear_on_next_number = 0, error = 0, display_on = 0;
  Edit edit = Edit::Same;
  char character = 0;       // Append, Replace
  std::uint64_t draws = 0;  // display updates the record causes
  bool refused = true;      // the record changes nothing and draws nothing
};

Expected model(const Snapshot& before, const EMEventRecord& record);

// Whether the text after the record is what `expected` says; an evaluation is judged
// elsewhere, against the reference evaluator.
bool text_matches(const Snapshot& before, const Snapshot& after, const Expected& expected);

bool is_operator(char c);
// A typed text: at most kMaxTypedLength characters of 0-9 . + - * /.
bool typed_form(const char* text, int length);

}  // namespace sim::gremlins
