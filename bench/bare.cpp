// The floors under the program's per-frame cost: an SDL2 + OpenGL window of
// the program's size, paced exactly as Flip paces (same deadlines, glFinish
// before the sleep, SDL_Delay, swap interval 0), that
//   - only clears and presents (no argument): the floor of an empty field;
//   - with the argument "texture", draws bench/full.cpp's field the
//     cheapest way: its 64 x 64 cells uploaded as a texture every frame and
//     enlarged by one nearest-sampled quad over the whole window;
//   - with the argument "queries", clears and presents, and runs SDL's
//     whole event pump seven times a frame, as the program's seven input
//     queries of a frame would if each pumped whether or not anything
//     waits (the program pumps once, then only when something came).
// bench/measure.py runs them beside build/grainpit and build/bench/grainpit_full.
//   build/bench/grainpit_bare [texture|queries]   (ends with status 0 on a close request)
#define SDL_MAIN_HANDLED  // a plain main on Windows too
#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/fullfield.h"
#include "platform/framebuffer.h"
#include "platform/pacing.h"

namespace {

constexpr int size = 512, cells = 64;

// The same clock as the program's ClockMs: steady milliseconds through
// uint32_t, so that the pacing sees the same kind of readings.
std::int32_t clockms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms.count()));
}

bool closerequested(int pumps) {
  bool close = false;
  SDL_Event e;
  for (int n = 0; n < pumps; ++n) {
    SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
      if (e.type == SDL_QUIT) close = true;
  }
  return close;
}

int fail(const char* what) {
  std::fprintf(stderr, "grainpit_bare: %s: %s\n", what, SDL_GetError());
  SDL_Quit();
  return 1;
}

pixel field[cells * cells];

void setuptexture() {
  newparts();
  addtypes();
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      const part& p = *fullfield(x, y);
      field[y * cells + x] = rgb(p.r, p.g, p.b);
    }
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, size, size, 0, -1, 1);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cells, cells, 0, GL_RGBA, GL_UNSIGNED_BYTE, field);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void drawtexture() {
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, cells, cells, GL_RGBA, GL_UNSIGNED_BYTE, field);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2i(0, 0);
  glTexCoord2f(1, 0); glVertex2i(size, 0);
  glTexCoord2f(1, 1); glVertex2i(size, size);
  glTexCoord2f(0, 1); glVertex2i(0, size);
  glEnd();
}

}  // namespace

int main(int argc, char** argv) {
  bool texture = argc > 1 && !std::strcmp(argv[1], "texture");
  int pumps = argc > 1 && !std::strcmp(argv[1], "queries") ? 7 : 1;
  SDL_SetMainReady();
  // The program's own display under a Wayland desktop, where SDL alone
  // would take X through XWayland: a floor measured on another path
  // would say nothing about the program.
  if (const char* wayland = SDL_getenv("WAYLAND_DISPLAY"); wayland && *wayland)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        size, size, SDL_WINDOW_OPENGL);
  if (!window) return fail("cannot open the window");
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) return fail("cannot create the GL context");
  SDL_GL_SetSwapInterval(0);  // refused by llvmpipe, as in the program: harmless
  glViewport(0, 0, size, size);
  glClearColor(0, 0, 0, 1);
  if (texture) setuptexture();

  pacing pace = startpacing(60, clockms());
  while (!closerequested(pumps)) {
    if (texture)
      drawtexture();  // covers the whole window: nothing to clear
    else
      glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    std::int32_t wait = nextwait(pace, clockms());
    if (wait > 0) SDL_Delay(static_cast<Uint32>(wait));
    SDL_GL_SwapWindow(window);
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
