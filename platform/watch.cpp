#include "platform/watch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <csignal>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND
#include <wayland-client-core.h>
#endif

namespace {

[[noreturn, maybe_unused]] void lost(const char* format, ...) {
  char why[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, sizeof why, format, args);
  va_end(args);
  std::fprintf(stderr, "grainpit: lost the display: %s\n", why);
  // Often called from inside the display's library, which must not be
  // entered again on the way out.
  std::_Exit(1);
}

#ifndef _WIN32

// Only what is safe inside a signal handler: a write, then the default
// action, so the parent sees the signal that ended the program.
void ended(int which) {
  const char* line = which == SIGTERM ? "grainpit: ended by SIGTERM\n"
                     : which == SIGINT ? "grainpit: ended by SIGINT\n"
                                        : "grainpit: ended by SIGHUP\n";
  if (write(STDERR_FILENO, line, std::strlen(line)) < 0) {
  }
  std::signal(which, SIG_DFL);
  std::raise(which);
}
#endif

#ifdef SDL_VIDEO_DRIVER_X11

const char* xname = "";

// Xlib calls this when the connection breaks: the server ended, or killed
// this client. Returning would let Xlib print its own lines and exit.
int xgone(Display*) { lost("the X server of display %s closed the connection", xname); }

// Nothing the program asks of X fails while the window exists, so an error
// means the window was taken away from outside.
int xerror(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable)
    lost("the window on X display %s was destroyed from outside", xname);
  char text[200];
  XGetErrorText(display, e->error_code, text, sizeof text);
  lost("the X server of display %s refused a request: %s", xname, text);
}
#endif

#ifdef SDL_VIDEO_DRIVER_WAYLAND
wl_display* wayland = nullptr;
const char* waylandname = "";

void waylandcheck() {
  if (int error = wl_display_get_error(wayland))
    lost("the Wayland compositor of %s closed the connection (%s)", waylandname, std::strerror(error));
}

// SDL and libdecor have loops that wait for the compositor and never return
// once its connection has failed (showing the window waits for its first
// configure that way). The frame loop cannot see a failure from in there, so
// a thread looks at the connection's error state as well.
void waylandwatch() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    waylandcheck();
  }
}
#endif

}  // namespace

void watchsignals() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifndef _WIN32
  for (int which : {SIGTERM, SIGINT, SIGHUP}) std::signal(which, ended);
#endif
}

void watchdisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return;
#ifdef SDL_VIDEO_DRIVER_X11
  if (info.subsystem == SDL_SYSWM_X11) {
    xname = DisplayString(info.info.x11.display);
    XSetIOErrorHandler(xgone);
    XSetErrorHandler(xerror);
  }
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  if (info.subsystem == SDL_SYSWM_WAYLAND) {
    wayland = info.info.wl.display;
    const char* name = SDL_getenv("WAYLAND_DISPLAY");
    waylandname = name && *name ? name : "wayland-0";
    std::thread(waylandwatch).detach();
  }
#endif
}

void checkdisplay() {
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  if (wayland) waylandcheck();
#endif
}
