/*
 * Keeps the memory frame in two layers that fbrect, fbplot and fbclear write and fbat reads back.
 * An 8 x 8 rectangle on the cell grid becomes one cell pixel and clears any overlay pixels in its
 * block. Any other drawing is clipped, filled into the overlay, and marked in overlaid for each
 * block it reaches. fbclear resets every cell to black and empties only the marked blocks, so the
 * overlay's cost follows what was drawn.
 */
#include "platform/framebuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

pixel cells[fbside * fbside];
std::uint64_t celllit[fbside];
pixel overlay[fbsize * fbsize];
std::uint64_t overlaid[fbside];

namespace {

constexpr pixel black = rgb(0, 0, 0);
pixel ink = rgb(255, 255, 255);

// Makes the blocks `bits` of block row by transparent again.
void uncover(int by, std::uint64_t bits) {
  overlaid[by] &= ~bits;
  // bits &= bits - 1 drops the lowest set bit, whose index countr_zero gives as the block's
  // column.
  for (; bits; bits &= bits - 1) {
    pixel* line = overlay + fbcell * by * fbsize + fbcell * std::countr_zero(bits);
    for (int row = 0; row < fbcell; ++row, line += fbsize) std::fill(line, line + fbcell, transparent);
  }
}

// A cell drawn covers whatever the overlay held inside it.
void fillcell(int cx, int cy) {
  std::uint64_t bit = std::uint64_t{1} << cx;
  cells[cy * fbside + cx] = ink;
  // The bit is kept only for non-black cells, so drawing black unlights a cell.
  celllit[cy] = ink == black ? celllit[cy] & ~bit : celllit[cy] | bit;
  if (overlaid[cy] & bit) uncover(cy, bit);
}

// Fills the overlay's pixels x0 .. x1 - 1, y0 .. y1 - 1 (inside, not empty).
void cover(int x0, int y0, int x1, int y1) {
  int bx0 = x0 / fbcell, bx1 = (x1 - 1) / fbcell;
  // For x0 = 10 and x1 = 20, bx0 = 1 and bx1 = 2; ~0 >> 61 is 0b111, ~0 << 1 clears bit 0, and the
  // AND leaves bits 1 and 2.
  std::uint64_t bits = (~std::uint64_t{0} >> (63 - bx1)) & (~std::uint64_t{0} << bx0);
  for (int by = y0 / fbcell; by <= (y1 - 1) / fbcell; ++by) overlaid[by] |= bits;
  for (int row = y0; row < y1; ++row) std::fill(overlay + row * fbsize + x0, overlay + row * fbsize + x1, ink);
}

}  // namespace

void fbclear() {
  std::fill(std::begin(cells), std::end(cells), black);
  std::memset(celllit, 0, sizeof celllit);
  for (int by = 0; by < fbside; ++by)
    if (overlaid[by]) uncover(by, overlaid[by]);
}

void fbcolor(int r, int g, int b) { ink = rgb(r, g, b); }

void fbrect(int x, int y, int w, int h) {
  // The field's cells, 4096 of them in every frame.
  if (w == fbcell && h == fbcell && x >= 0 && y >= 0 && x < fbsize && y < fbsize && x % fbcell == 0 &&
      y % fbcell == 0) {
    fillcell(x / fbcell, y / fbcell);
    return;
  }
  int x0 = std::max(x, 0), x1 = std::min(x + w, fbsize);
  int y0 = std::max(y, 0), y1 = std::min(y + h, fbsize);
  if (x0 < x1 && y0 < y1) cover(x0, y0, x1, y1);
}

void fbplot(int x, int y) {
  if (x >= 0 && x < fbsize && y >= 0 && y < fbsize) cover(x, y, x + 1, y + 1);
}

colour fbat(int x, int y) {
  pixel over = overlay[y * fbsize + x];
  // Undrawn overlay pixels are 0, so the cell beneath answers for them.
  return unpack(over != transparent ? over : cells[y / fbcell * fbside + x / fbcell]);
}
