// The platform in a web page: the page's canvas is the window. Drawing goes
// into the memory frame, as on the desktop; Flip tells the browser how long
// to sleep until the deadline, and the frame's two layers are copied for the
// canvas as the sleep ends, before the next frame runs (main.cpp).
// The glue in web/glue.js queues the canvas's events; they are processed
// only here, inside the input queries, like window messages on the desktop.
#include <cstdint>

#include "platform/framebuffer.h"
#include "platform/onscreen.h"
#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/web/webinput.h"

// The glue's functions (web/glue.js).
extern "C" {
void webstart();
void webopen(const char* title, int width, int height);
void webcursor(int visible);
void webshow(int type, int r, int g, int b);
void webflip(int wait);  // the sleep before this frame is shown
double webclock();
int webnext(double* event);  // 0 once the queue is empty
}

namespace {

pacing pace;

constexpr int fields = 12;
int shown = -1;  // the type the page's controls show

// The glue hands each event over as twelve numbers in webevent's order.
webevent decode(const double* v) {
  webevent e;
  e.what = static_cast<webkind>(static_cast<int>(v[0]));
  e.x = v[1];
  e.y = v[2];
  e.button = static_cast<int>(v[3]);
  e.buttons = static_cast<int>(v[4]);
  e.tool = static_cast<webtool>(static_cast<int>(v[5]));
  e.primary = v[6] != 0;
  e.pick = v[7] != 0;
  e.rotation = v[8];
  e.delta = v[9];
  e.mode = static_cast<int>(v[10]);
  e.type = static_cast<int>(v[11]);
  return e;
}

}  // namespace

// Closing the tab ends the page, program and all: no close request comes.
void pump() {
  double v[fields];
  while (webnext(v)) webapply(decode(v));
}

void StartPlatform() { webstart(); }

void OpenWindow(int width, int height, int rate, const char* title) {
  webopen(title, width, height);
  fbclear();  // black until the first frame is drawn
  pace = startpacing(rate, ClockMs());
}

void SetMouseVisible(int visible) { webcursor(visible); }

// The page's controls show the selected type; they are told only changes.
void ShowSelected(int type, int r, int g, int b) {
  if (type == shown) return;
  shown = type;
  webshow(type, r, g, b);
}

// The page shows the canvas and delivers events only while the program
// sleeps, so a late frame still sleeps, for no time, before it is shown.
void Flip(int) {
  std::int32_t wait = nextwait(pace, ClockMs());
  webflip(wait > 0 ? wait : 0);
}

// Milliseconds since 1970 from a clock that never goes back, so the seed
// differs from run to run; only the low 32 bits are kept.
std::int32_t ClockMs() {
  auto ms = static_cast<std::uint64_t>(webclock());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}
