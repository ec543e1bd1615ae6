// The program with every cell of its field lit from the first frame on:
// build/grainpit's own start-up and frame loop, with the field filled in
// between (bench/fullfield.h). The program reads no command line, and
// painting 4096 cells through the mouse takes over a minute; this measures
// the same drawing at once. Paced and presented like the program, on Linux
// and under Wine.
//   build/bench/grainpit_full        (ends with status 0 on a close request)
#include "app/app.h"
#include "bench/fullfield.h"
#include "sim/grid.h"

int main() {
  startup();
  for (int x = 0; x < side; ++x)
    for (int y = 0; y < side; ++y) grid[x][y] = fullfield(x, y)->i;
  while (!frame()) {
  }
  return 0;
}
