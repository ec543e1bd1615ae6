// The platform on a real desktop, Linux (X11 or Wayland) and Windows: one
// SDL2 window with an OpenGL context. Drawing goes into the memory frame;
// Flip uploads its cells and its overlay as two textures, draws them in a
// one-unit-per-pixel projection onto the whole drawable, whose pixels are
// the screen's own (more than one per unit on a scaled screen), and swaps
// the buffers.
// Windows' own scaling is in winscale.cpp, and the watch on what can end
// the program from outside behind watch.h.
#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#ifdef SDL_VIDEO_DRIVER_X11
#include <X11/Xutil.h>
#endif

#include <bit>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/framebuffer.h"
#include "platform/input.h"
#include "platform/onscreen.h"
#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/sdl/watch.h"
#include "platform/sdl/winscale.h"

namespace {

SDL_Window* window = nullptr;
#ifdef SDL_VIDEO_DRIVER_X11
Display* xdisplay = nullptr;  // the window's connection, where it is on X
#endif
bool pumped = false;          // since the last frame was presented
pacing pace;
GLuint celltexture = 0, overlaytexture = 0;
// The client in pixels of the frame, as the program asked for it, and in
// SDL's units of window size and pointer position: the same, except on
// Windows (winscale.h).
int clientw = 0, clienth = 0, unitw = 0, unith = 0;

// The one line a user sees when no window can be shown, then exit status 1.
// What the failing library said about it comes first, unless the cause is
// known (the display went away, no descriptors were left), whatever the
// library made of it.
[[noreturn]] void fail(const char* format, ...) {
  char why[512], line[600];
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, sizeof why, format, args);
  va_end(args);
  std::snprintf(line, sizeof line, "grainpit: cannot open the window: %s\n", why);
#ifndef _WIN32
  if (const char* cause = causeline()) endwith(1, cause, false);
  endwith(1, line, true);
#else
  std::fputs(line, stderr);
  // A Windows program with a window has no console: say it in a message box.
  line[std::strlen(line) - 1] = '\0';  // its newline
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Grainpit", line, nullptr);
  std::exit(1);
#endif
}

// A variable of the environment, or null when it is unset or empty.
const char* setting(const char* name) {
  const char* value = SDL_getenv(name);
  return value && *value ? value : nullptr;
}

// Overriding, since SDL otherwise lets an empty SDL_VIDEODRIVER win over the
// hint and then tries every driver, off-screen included.
bool startdriver(const char* driver, const char* display) {
  watchserver(driver, display);
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
  return SDL_Init(SDL_INIT_VIDEO) == 0;
}

#ifndef _WIN32

// Without a Wayland runtime directory the Wayland client library cannot find
// a display by name, and it says so on stderr in its own words.
bool waylandfindable(const char* display) {
  return display[0] == '/' || setting("XDG_RUNTIME_DIR");
}
#endif

// Left to itself, SDL falls back to drivers that show nothing (off-screen,
// dummy) when no display answers, and the program would run on unseen. So
// only the displays the environment names are tried, and a driver that shows
// nothing is refused even when asked for by name.
//
// Where both are named (a Wayland desktop with X programs through XWayland),
// Wayland comes first. Under weston at output scale 2, X through XWayland is
// enlarged with smoothing (bench/choice.py counts the blended pixels;
// docs/desktop.md has its figures) while a Wayland window has a buffer at the
// output's scale and stays crisp; at scale 1 both are crisp and every mouse behaviour
// is the same. What X would add, a window centred where the program asks,
// the compositor decides under XWayland too (weston places the frame there,
// not the client). X remains the fallback when the Wayland display does not
// answer, also when it accepts the connection and then says nothing: SDL
// would wait for it for good, so it is asked first, with a time limit; and
// when it has no input seat, which SDL's start does not survive and a
// program played with the mouse could not use.
constexpr int answerms = 3000;

void startvideo() {
  if (const char* forced = setting("SDL_VIDEODRIVER")) {
    const char* display = setting(std::strcmp(forced, "wayland") ? "DISPLAY" : "WAYLAND_DISPLAY");
    watchserver(forced, display ? display : "");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) fail("SDL_VIDEODRIVER=%s: %s", forced, SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))
      fail("SDL_VIDEODRIVER=%s shows no window", forced);
    return;
  }
#ifdef _WIN32
  // Windows has one window system, and SDL one driver for it. Wine hands
  // the X display's name down in DISPLAY, which means nothing here.
  if (!startdriver("windows", "")) fail("%s", SDL_GetError());
#else
  const char* x11 = setting("DISPLAY");
  const char* wayland = setting("WAYLAND_DISPLAY");
  if (!x11 && !wayland) fail("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  bool findable = wayland && waylandfindable(wayland);
  const char* lacks = findable ? waylandlacks(wayland, answerms) : "does not answer";
  if (findable && !lacks && startdriver("wayland", wayland)) return;
  if (x11 && startdriver("x11", x11)) return;
  if (wayland && !findable) fail("WAYLAND_DISPLAY=%s is set but XDG_RUNTIME_DIR is not", wayland);
  if (x11 && wayland && lacks && !std::strcmp(lacks, "does not answer"))
    fail("neither the X display %s nor the Wayland display %s answers", x11, wayland);
  if (x11 && wayland) fail("the X display %s does not answer, and the Wayland display %s %s", x11, wayland, lacks ? lacks : "failed");
  if (x11) fail("the X display %s does not answer", x11);
  fail("the Wayland display %s %s", wayland, lacks ? lacks : "failed");
#endif
}

// Keeps the client at its logical size on the window's display (its scale
// may change while running, on Windows by moving to another monitor) and
// the frame on the whole drawable: each cell a block of 8·s device pixels,
// filled by nearest sampling, never smoothed. A new size comes back here
// through its own event.
void fitview() {
  int w = 0, h = 0;
  unitsize(SDL_GetWindowDisplayIndex(window), clientw, clienth, &w, &h);
  SDL_GetWindowSize(window, &unitw, &unith);
  if (unitw != w || unith != h) SDL_SetWindowSize(window, w, h);
  SDL_GetWindowSize(window, &unitw, &unith);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  glViewport(0, 0, dw, dh);
}

int buttonnumber(Uint8 sdlbutton) {
  switch (sdlbutton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
  }
}

// The last motion as SDL gave it, in its units, and whether the last button
// was let go there outside the window. As SDL gives up the mouse, it then
// reports the pointer once more, wherever it is by then, clamped onto the
// window's edge, before it says the pointer left. The pointer was last
// seen outside and stays there, so that the release picks nothing and no
// edge cell is visited.
int motionx = 0, motiony = 0;
bool letgo = false;

bool onedge(int x, int y) { return x == 0 || y == 0 || x == unitw - 1 || y == unith - 1; }

void handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (std::exchange(letgo, false) && onedge(e.motion.x, e.motion.y)) break;
      motionx = e.motion.x;
      motiony = e.motion.y;
      inputmove(tofield(e.motion.x, unitw, clientw), tofield(e.motion.y, unith, clienth));
      break;
    case SDL_MOUSEBUTTONDOWN:
      letgo = false;
      inputbutton(buttonnumber(e.button.button), 1);
      break;
    case SDL_MOUSEBUTTONUP:
      inputbutton(buttonnumber(e.button.button), 0);
      letgo = !inputdown(1) && !inputdown(2) && !inputdown(3) &&
              (motionx < 0 || motiony < 0 || motionx >= unitw || motiony >= unith);
      break;
    case SDL_MOUSEWHEEL:
      inputwheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
      break;
    case SDL_QUIT:
      checkdisplay();  // SDL also says a lost Wayland connection this way
      inputclose();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) letgo = false;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) inputclose();
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
        fitview();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        inputactivation();
      break;
    default: break;
  }
}

#ifdef SDL_VIDEO_DRIVER_X11
// Where the window is on X, its connection is kept for the pumps, and the
// window manager is asked to keep the client where it opens. An X window
// manager frames the window once it is mapped and, by the default gravity,
// puts the frame where the window was asked for, so the client lands a
// border's width off the centre. With static gravity it keeps the client
// itself there and builds the frame around it: the window opens centred at
// once, with no wait for the frame's size and no move.
void takex() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* d = xdisplay = info.info.x11.display;
  XSizeHints* hints = XAllocSizeHints();
  long given = 0;
  XGetWMNormalHints(d, info.info.x11.window, hints, &given);
  hints->flags |= PWinGravity;
  hints->win_gravity = StaticGravity;
  XSetWMNormalHints(d, info.info.x11.window, hints);
  XFree(hints);
}
#endif

#ifdef _WIN32
// Windows knows the frame's size before the window shows: the client is
// put at the centre at once.
void centre() {
  SDL_Rect display;
  if (SDL_GetDisplayBounds(0, &display) != 0) return;
  SDL_SetWindowPosition(window, display.x + display.w / 2 - unitw / 2, display.y + display.h / 2 - unith / 2);
}
#endif

// Pixels x0 .. x1 - 1, y0 .. y1 - 1 of either texture at the same place:
// both cover the whole client, the cells' at one texel per cell.
void quad(int x0, int y0, int x1, int y1) {
  float s0 = static_cast<float>(x0) / fbsize, s1 = static_cast<float>(x1) / fbsize;
  float t0 = static_cast<float>(y0) / fbsize, t1 = static_cast<float>(y1) / fbsize;
  glTexCoord2f(s0, t0); glVertex2i(x0, y0);
  glTexCoord2f(s1, t0); glVertex2i(x1, y0);
  glTexCoord2f(s1, t1); glVertex2i(x1, y1);
  glTexCoord2f(s0, t1); glVertex2i(x0, y1);
}

// Quads over the set bits of rows[0 .. fbside - 1], bit bx of rows[by] for
// the 8 x 8 block at pixel (8 bx, 8 by): one per run of bits in each band
// of rows with the same bits, so that a full field is a single quad.
void drawblocks(const std::uint64_t* rows) {
  glBegin(GL_QUADS);
  for (int by = 0; by < fbside;) {
    int end = by + 1;
    while (end < fbside && rows[end] == rows[by]) ++end;
    for (std::uint64_t bits = rows[by]; bits;) {
      int from = std::countr_zero(bits);
      int to = from + std::countr_one(bits >> from);
      bits = to < 64 ? bits & ~std::uint64_t{0} << to : 0;
      quad(fbcell * from, fbcell * by, fbcell * to, fbcell * end);
    }
    by = end;
  }
  glEnd();
}

void newtexture(GLuint* name, int side, const pixel* data) {
  glGenTextures(1, name);
  glBindTexture(GL_TEXTURE_2D, *name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, side);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
}

void setupgl() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, clientw, clienth, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  newtexture(&celltexture, fbside, cells);
  newtexture(&overlaytexture, fbsize, overlay);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The overlay's transparent pixels leave the cell beneath as it is.
  glAlphaFunc(GL_GREATER, 0.5f);
  glClearColor(0, 0, 0, 1);
}

// The rows of cells from the first lit one to the last, and the overlay's
// lit blocks, row by row from the first lit block to the last.
void upload() {
  int first = 0, last = fbside - 1;
  while (first <= last && !celllit[first]) ++first;
  while (last >= first && !celllit[last]) --last;
  glBindTexture(GL_TEXTURE_2D, celltexture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, fbside);
  if (first <= last)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, fbside, last - first + 1, GL_RGBA, GL_UNSIGNED_BYTE,
                    cells + first * fbside);
  glBindTexture(GL_TEXTURE_2D, overlaytexture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, fbsize);
  for (int by = 0; by < fbside; ++by) {
    if (!overlaid[by]) continue;
    int x0 = fbcell * std::countr_zero(overlaid[by]), x1 = fbcell * (64 - std::countl_zero(overlaid[by]));
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, fbcell * by, x1 - x0, fbcell, GL_RGBA, GL_UNSIGNED_BYTE,
                    overlay + fbcell * by * fbsize + x0);
  }
}

// Brings the memory frame to the back buffer: the lit cells enlarged from
// their texture over black, then the overlay's lit blocks, whose
// transparent pixels fail the alpha test. Filling the whole window costs a
// software renderer more than everything else in a frame, so nothing is
// drawn where both layers are black and transparent. All uploads come
// before all drawing: changing a texture that queued drawing still reads
// would make the renderer finish that drawing first.
void render() {
  upload();
  glClear(GL_COLOR_BUFFER_BIT);
  glBindTexture(GL_TEXTURE_2D, celltexture);
  drawblocks(celllit);
  glBindTexture(GL_TEXTURE_2D, overlaytexture);
  glEnable(GL_ALPHA_TEST);
  drawblocks(overlaid);
  glDisable(GL_ALPHA_TEST);
  // The software renderer does the drawing lazily; finishing it here keeps
  // that work before the pacing sleep instead of inside the swap after it.
  glFinish();
}

}  // namespace

void StartPlatform() {
  watchstart();
  // SDL's own would turn SIGINT and SIGTERM into a close request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  declarescaling();
  startvideo();
}

void OpenWindow(int width, int height, int rate, const char* title) {
  // A click that activates the window counts like any other, as on X. On
  // Windows SDL would drop it, and when that click began before activation
  // changed, keep its button down and drop the next real press as well.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);  // an opaque window
  clientw = width;
  clienth = height;
  unitsize(0, clientw, clienth, &unitw, &unith);  // where a centred window opens
  // Hidden until the display is watched: showing it waits on the display.
  watchgl();
  window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, unitw, unith,
                            SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window || !SDL_GL_CreateContext(window)) fail("no OpenGL on this display: %s", SDL_GetError());
  watchdisplay(window);
#ifdef SDL_VIDEO_DRIVER_X11
  takex();
#endif
  SDL_ShowWindow(window);
  SDL_GL_SetSwapInterval(0);  // may be refused by a software renderer: harmless
  setupgl();
  fitview();
  fbclear();
  render();
  SDL_GL_SwapWindow(window);
#ifdef _WIN32
  centre();
#endif
  pace = startpacing(rate, ClockMs());
}

void SetMouseVisible(int visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

// The window has no controls but the mouse's to show the selected type.
void ShowSelected(int, int, int, int) {}

void Flip(int) {
  render();
  std::int32_t wait = nextwait(pace, ClockMs());
  if (wait > 0) SDL_Delay(static_cast<Uint32>(wait));
  SDL_GL_SwapWindow(window);
  pumped = false;
  // The first frame of the program's own ends its start-up.
  static bool shown = false;
  if (!shown) watchstarted();
  shown = true;
}

// Whether nothing can have come from the display since the last pump: on
// X, when its connection has nothing to read and Xlib holds no event it
// read meanwhile. Elsewhere every query pumps: under Wayland it cannot be
// told so cheaply, and under Wine asking the queue costs as much as
// looking into it.
bool quiet([[maybe_unused]] bool readable) {
#ifdef SDL_VIDEO_DRIVER_X11
  return xdisplay && !readable && XQLength(xdisplay) == 0;
#else
  return false;
#endif
}

// One pump, then the queue is drained without pumping again: each pump
// reads the display's connection, and once that has failed a Wayland
// library can loop inside the pump for good. The check before it ends the
// program first. The first pump after a frame is presented is SDL's whole
// pump, which also keeps SDL's timed work going (focus changes it holds
// back, the screen saver); the other queries of the frame, which come
// straight after it, pump again only for what came since, and otherwise
// cost one poll instead of SDL's several reads of the connection.
void pump() {
  bool readable = checkdisplay();
  if (pumped && quiet(readable)) return;
  pumped = true;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
}

// A steady clock, so the start-up seed differs from run to run.
std::int32_t ClockMs() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms.count()));
}
