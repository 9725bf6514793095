// Asks a window to close as a window manager would (WM_DELETE_WINDOW), and watches which
// windows the server maps. Kept apart from the tests: Xlib's macros clash with
// GoogleTest's names.
#include <X11/Xlib.h>

#include <string>
#include <vector>

bool send_close(const std::string& window_id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window_id);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
  XFlush(display);
  XCloseDisplay(display);
  return sent;
}

void* watch_maps() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);  // from here on every top-level window mapped is reported
  return display;
}

std::vector<std::string> mapped_windows(void* watch) {
  auto* display = static_cast<Display*>(watch);
  std::vector<std::string> mapped;
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) mapped.push_back(std::to_string(event.xmap.window));
  }
  return mapped;
}

void end_watch(void* watch) {
  if (watch) XCloseDisplay(static_cast<Display*>(watch));
}
