// The program's handlers on its X connection. Xlib's own would print their
// lines and exit; these end the program with its one line (ends.cpp)
// instead, whether the connection broke or the window was taken away.
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl/watchparts.h"

#ifdef SDL_VIDEO_DRIVER_X11

namespace {

const char* xname = "";

// Xlib calls this when the connection breaks: the server ended, or killed
// this client. Returning would let Xlib print its own lines and exit.
int xgone(Display*) { endf(1, "grainpit: lost the display: the X server of display %s closed the connection", xname); }

// Nothing the program asks of X fails while the window exists, so an error
// means the window was taken away from outside.
int xerror(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable)
    endf(1, "grainpit: lost the display: the window on X display %s was destroyed from outside", xname);
  char text[200];
  XGetErrorText(display, e->error_code, text, sizeof text);
  endf(1, "grainpit: lost the display: the X server of display %s refused a request: %s", xname, text);
}

}  // namespace

void watchx(const char* name) {
  xname = name;
  XSetIOErrorHandler(xgone);
  XSetErrorHandler(xerror);
}
#endif
