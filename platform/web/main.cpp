// The page's main. The browser owns a page's loop: main starts the program
// as app/main.cpp does and returns, and the glue (webloop in glue.js) runs
// one frame each time Flip's sleep ends, the same order of work as the
// desktop's endless loop, until a frame asks to close (which a page never
// does: closing the tab ends it).
#include <emscripten.h>

#include "app/app.h"
#include "platform/framebuffer.h"

extern "C" {
void webloop(const pixel* cells, const pixel* overlay, const std::uint64_t* overlaid, int size, int side);

EMSCRIPTEN_KEEPALIVE int webframe() { return frame(); }
}

int main() {
  startup();
  webloop(cells, overlay, overlaid, fbsize, fbside);
  return 0;
}
