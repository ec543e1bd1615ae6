// Windows' dots per inch, read through SDL: see winscale.h.
#include "platform/sdl/winscale.h"

#include <SDL.h>

#include <cmath>

void declarescaling() {
#ifdef _WIN32
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  SDL_SetHintWithPriority(SDL_HINT_WINDOWS_DPI_SCALING, "0", SDL_HINT_OVERRIDE);
#endif
}

void unitsize(int display, int clientw, int clienth, int* w, int* h) {
  *w = clientw;
  *h = clienth;
#ifdef _WIN32
  float dpi = 0;
  // At 144 dpi, a 512 x 512 client becomes lround(512 · 144 / 96) = 768 units per side; where SDL
  // gives no dpi, or zero, the client size is kept.
  if (SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) == 0 && dpi > 0) {
    *w = static_cast<int>(std::lround(clientw * dpi / 96));
    *h = static_cast<int>(std::lround(clienth * dpi / 96));
  }
#else
  (void)display;
#endif
}
