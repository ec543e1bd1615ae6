// The window's scale where SDL counts device pixels: on Windows, whose
// scale is its dots per inch over 96. There the program declares that it
// scales itself, so that Windows does not enlarge it with smoothing, makes
// its client 512·s device pixels, and maps each pointer position back to
// the client pixel it shows. On X11 and Wayland SDL counts logical pixels
// (the drawable has the screen's scale), and each of these is the identity.
#pragma once

// Before SDL starts: on Windows, the declaration that the program scales
// itself, also for a build without the manifest, and SDL kept in device
// pixels whatever SDL_WINDOWS_DPI_SCALING in the environment says.
void declarescaling();

// The size, in SDL's units on the given display, of a client of clientw x
// clienth pixels: 512·s device pixels on Windows, clientw x clienth elsewhere.
void unitsize(int display, int clientw, int clienth, int* w, int* h);

// The client position, of `size` per side, that window position v shows
// when the window is `units` across: the one whose image holds the centre of
// unit v, which is the pixel a nearest-sampled enlargement draws there.
// Floored, so that a position left of or above the window stays negative.
// With as many units as positions it is v itself. Plain arithmetic, in the
// header, so that the unit tests check it without SDL.
inline int tofield(int v, int units, int size) {
  if (units <= 0 || units == size) return v;
  long long num = (2LL * v + 1) * size, den = 2LL * units;
  return static_cast<int>(num >= 0 ? num / den : -((den - 1 - num) / den));
}
