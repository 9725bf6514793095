/*
 * Draws the picture after a `show` that finished, through the session; a null stream draws
 * nothing.
 */
#include "sim/capture/show.h"

namespace sim {

void ShowHook::after(const Command& command, std::string_view, Step step, const Outcome&) {
  if (out_ == nullptr || command.kind != CommandKind::Show || step != Step::Done) return;
  session_.write(out_, terminal::draw(terminal::picture_now(), style_));
}

}  // namespace sim
