// The field of bench/full.cpp, every cell lit: wall, plant and glass in
// diagonal stripes, three types that neither move nor react with each
// other, so the picture stays as it starts. bench/bare.cpp draws the same.
#pragma once

#include "sim/parts.h"

inline const part* fullfield(int x, int y) {
  const part* stripes[] = {wall, plant, glass};
  return stripes[(x + y) % 3];
}
