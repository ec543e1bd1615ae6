// The frame in memory: the 512 x 512 pixels that Cls, DrawRect and Plot
// write, clipped to the surface, kept as two layers.
//
// - The cells: one pixel per 8 x 8 cell of the field, 64 x 64 of them. The
//   field is 4096 such squares in every frame, so a screen gets them as a
//   64 x 64 picture and enlarges it eight times with nearest sampling.
// - The overlay: everything else, drawn at pixel resolution (the palette,
//   the pointer, the rise pixel, any rectangle that is not exactly one
//   cell), 512 x 512 over the cells, transparent where nothing was drawn.
//
// A cell drawn after overlay pixels inside it clears them, so the two
// layers keep the drawing order: at every pixel the last drawing shows.
// The headless backend reads the picture with fbat; the window uploads the
// cells and the overlay's lit blocks as two textures, and the page puts them
// on two canvases that it enlarges, the overlay's over the cells'.
#pragma once

#include <cstdint>

constexpr int fbsize = 512;
constexpr int fbcell = 8;                // a cell's side in pixels
constexpr int fbside = fbsize / fbcell;  // cells per side

// One pixel as the bytes R, G, B, A in memory, the layout OpenGL and a
// canvas upload. Whatever is drawn is opaque, so no window system can ever
// show through; only the overlay's undrawn pixels are 0, transparent.
using pixel = std::uint32_t;
constexpr pixel transparent = 0;

constexpr pixel rgb(int r, int g, int b) {
  return static_cast<pixel>(r & 255) | static_cast<pixel>(g & 255) << 8 |
         static_cast<pixel>(b & 255) << 16 | pixel{255} << 24;
}

struct colour {
  int r, g, b;
  bool operator==(const colour&) const = default;
};

inline colour unpack(pixel p) {
  return {static_cast<int>(p & 255), static_cast<int>(p >> 8 & 255), static_cast<int>(p >> 16 & 255)};
}

// The cell layer, row by row: cells[cy * fbside + cx] covers the pixels
// 8 cx .. 8 cx + 7, 8 cy .. 8 cy + 7. Bit cx of celllit[cy] is set when
// that cell is not black: a screen cleared to black needs only those.
extern pixel cells[fbside * fbside];
extern std::uint64_t celllit[fbside];

// The overlay, row by row: overlay[y * fbsize + x], transparent where the
// cell beneath shows. Bit bx of overlaid[by] is set when the 8 x 8 block at
// pixel (8 bx, 8 by), the block of cell (bx, by), holds an overlay pixel;
// outside those blocks the overlay is all transparent, so a screen needs to
// upload and draw only them.
extern pixel overlay[fbsize * fbsize];
extern std::uint64_t overlaid[fbside];

void fbclear();
void fbcolor(int r, int g, int b);
void fbrect(int x, int y, int w, int h);
void fbplot(int x, int y);
colour fbat(int x, int y);  // the pixel at (x, y), which must lie inside
