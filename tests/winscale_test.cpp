// Window positions back to client positions when the window is enlarged by
// a screen's scale: each device pixel lands in the cell it shows.
#include "platform/sdl/winscale.h"

#include <gtest/gtest.h>

namespace {

// One window 512 logical pixels across at 96, 120, 144, 168 and 192 dots
// per inch: 512, 640, 768, 896 and 1024 device pixels.
constexpr int widths[] = {512, 640, 768, 896, 1024};

TEST(tofield, every_device_pixel_lands_in_the_cell_it_shows) {
  for (int w : widths) {
    int last = -1;
    for (int d = 0; d < w; ++d) {
      int p = tofield(d, w, 512);
      EXPECT_EQ(p / 8, d * 64 / w) << w << " " << d;  // cells are 8·s device pixels
      EXPECT_TRUE(p == last || p == last + 1) << w << " " << d;  // none skipped
      last = p;
    }
    EXPECT_EQ(last, 511) << w;
  }
}

TEST(tofield, positions_at_the_edges_and_outside) {
  struct {
    int v, units, want;
  } cases[] = {
      {-5, 512, -5},   {600, 512, 600},  // unscaled: as reported
      {15, 1024, 7},   {16, 1024, 8},    // the last device pixel of cell 0 at 200 %
      {1, 768, 1},     {2, 768, 1},      // 150 %: the pixel the enlarged frame draws there
      {-1, 768, -1},   {-5, 768, -3},    // left of the window, still left of it
      {768, 768, 512}, {1100, 1024, 550},
      {7, 0, 7},  // no size known yet
  };
  for (auto c : cases) EXPECT_EQ(tofield(c.v, c.units, 512), c.want) << c.v << " of " << c.units;
}

}  // namespace
