#include "platform/framebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// One drawing call: 'c' fbcolor(x, y, w) as r, g, b; 'r' fbrect; 'p'
// fbplot; 'k' fbclear.
struct op {
  char what;
  int x = 0, y = 0, w = 0, h = 0;
};

// The frame as one plain 512 x 512 picture, painted pixel by pixel in
// drawing order: what every view of the two layers must show.
struct painter {
  std::vector<pixel> frame = std::vector<pixel>(fbsize * fbsize, rgb(0, 0, 0));
  pixel ink = rgb(255, 255, 255);

  void fill(int x, int y, int w, int h) {
    for (int py = std::max(y, 0); py < std::min(y + h, fbsize); ++py)
      for (int px = std::max(x, 0); px < std::min(x + w, fbsize); ++px) frame[py * fbsize + px] = ink;
  }
  void apply(const op& o) {
    if (o.what == 'c') ink = rgb(o.x, o.y, o.w);
    if (o.what == 'r') fill(o.x, o.y, o.w, o.h);
    if (o.what == 'p') fill(o.x, o.y, 1, 1);
    if (o.what == 'k') frame.assign(frame.size(), rgb(0, 0, 0));
  }
};

void draw(const op& o) {
  if (o.what == 'c') fbcolor(o.x, o.y, o.w);
  if (o.what == 'r') fbrect(o.x, o.y, o.w, o.h);
  if (o.what == 'p') fbplot(o.x, o.y);
  if (o.what == 'k') fbclear();
}

// What the window shows of (x, y): black where the cell is not lit, the
// lit cell enlarged, and over it the overlay's drawn pixels where their
// block is marked; nothing of either layer elsewhere.
pixel shown(int x, int y) {
  int bx = x / fbcell, by = y / fbcell;
  pixel p = celllit[by] >> bx & 1 ? cells[by * fbside + bx] : rgb(0, 0, 0);
  pixel over = overlay[y * fbsize + x];
  return overlaid[by] >> bx & 1 && over != transparent ? over : p;
}

// The first pixel where the headless picture (fbat) or the window's picture
// differs from the painter's, or "" if none does.
std::string mismatch(const painter& want) {
  for (int y = 0; y < fbsize; ++y)
    for (int x = 0; x < fbsize; ++x) {
      pixel p = want.frame[y * fbsize + x];
      const char* view = fbat(x, y) != unpack(p) ? "fbat" : shown(x, y) != p ? "the window" : nullptr;
      if (view) return std::string(view) + " at " + std::to_string(x) + "," + std::to_string(y);
    }
  return "";
}

std::string run(const std::vector<op>& ops) {
  painter want;
  fbcolor(255, 255, 255);
  fbclear();
  for (const op& o : ops) {
    want.apply(o);
    draw(o);
  }
  return mismatch(want);
}

constexpr op red{'c', 255, 0, 0}, green{'c', 0, 255, 0}, grey{'c', 128, 128, 128}, black{'c', 0, 0, 0};
constexpr op cell(int cx, int cy) { return {'r', 8 * cx, 8 * cy, 8, 8}; }
constexpr op plot(int x, int y) { return {'p', x, y}; }
constexpr op rect(int x, int y, int w, int h) { return {'r', x, y, w, h}; }

// Where the cells and the pixels drawn over them meet, in either order.
TEST(framebuffer, every_view_shows_the_last_drawing_at_every_pixel) {
  struct example {
    const char* name;
    std::vector<op> ops;
  };
  const example examples[] = {
      {"a cell drawn after a pixel over it covers the pixel", {red, plot(3, 3), green, cell(0, 0)}},
      {"a pixel drawn after a cell shows over it", {green, cell(0, 0), red, plot(3, 3)}},
      {"a black cell covers a pixel", {red, plot(10, 12), black, cell(1, 1)}},
      {"a black pixel shows over a lit cell", {green, cell(5, 5), black, plot(44, 41)}},
      {"the palette over cells, the pointer over it",
       {green, cell(10, 10), cell(11, 10), cell(10, 11), cell(11, 12), grey, rect(79, 78, 16, 20), red,
        rect(81, 80, 12, 8), plot(90, 85), plot(91, 85)}},
      {"a cell drawn after the palette covers it in that cell only",
       {grey, rect(79, 78, 16, 20), green, cell(10, 10)}},
      {"an 8 x 8 square off the grid is no cell", {green, cell(1, 1), red, rect(12, 4, 8, 8)}},
      {"a square of four cells is no cell", {green, cell(2, 2), red, rect(16, 16, 16, 16)}},
      {"drawing is clipped to the surface",
       {red, rect(-5, 510, 10, 10), plot(512, 0), plot(-1, 3), rect(-8, 0, 8, 8), rect(512, 0, 8, 8)}},
      {"a clear forgets both layers",
       {green, cell(0, 0), red, plot(100, 100), rect(40, 40, 30, 30), {'k'}, plot(2, 2)}},
  };
  for (const example& e : examples) EXPECT_EQ(run(e.ops), "") << e.name;
}

TEST(framebuffer, random_drawing_shows_the_same_everywhere) {
  std::mt19937 pick(5);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(pick); };
  for (int round = 0; round < 20; ++round) {
    std::vector<op> ops;
    for (int k = 0; k < 300; ++k) {
      switch (any(0, 5)) {
        case 0: ops.push_back({'c', any(0, 1) * 255, any(0, 1) * 128, 0}); break;  // black now and then
        case 1: ops.push_back(plot(any(-10, 520), any(-10, 520))); break;
        case 2: ops.push_back(rect(any(-40, 520), any(-40, 520), any(0, 60), any(0, 60))); break;
        default: ops.push_back(cell(any(-1, 64), any(-1, 64))); break;
      }
      if (any(0, 250) == 0) ops.push_back({'k'});
    }
    ASSERT_EQ(run(ops), "") << "round " << round;
  }
}

}  // namespace
