#include "platform/web/webinput.h"

#include <cmath>

#include "platform/input.h"

namespace {

// The bit of a DOM button in the DOM's bit set of held buttons.
int dombit(int dombutton) {
  switch (dombutton) {
    case 0: return 1;
    case 1: return 4;
    case 2: return 2;
    default: return 0;
  }
}

// The button a finger holds while it touches: the left one paints; with
// the page's pick control on when it came down, the right one, which picks
// where it lifts.
int fingerbutton(const webevent& e) { return e.pick ? 2 : 1; }

void touch(const webevent& e) {
  if (e.button >= 0) inputbutton(fingerbutton(e), e.buttons != 0);
}

// A mouse or a pen. Only the button that changed is taken from the event,
// never the whole set: a button held across a focus change stays up until
// pressed again, as on the desktop. A pen's tip is the left button and its
// barrel button the right one; with the pick control on, the left button
// (or the tip) picks too.
void mouse(const webevent& e) {
  int n = e.pick && e.button == 0 ? 2 : webbutton(e.button);
  if (n) inputbutton(n, (e.buttons & dombit(e.button)) != 0);
}

// Pixels and lines per notch, as browsers scroll for one, when the browser
// does not say the rotation itself.
double notchsize(int mode) {
  switch (mode) {
    case 0: return 100;
    case 1: return 3;
    default: return 1;
  }
}

// A coordinate as a whole pixel: a pointer half a pixel left of the field is
// on pixel -1. Screens are far smaller than the bound, which only keeps a
// broken value from overflowing.
int whole(double v) {
  if (!(std::fabs(v) < 1e6)) return 0;
  return static_cast<int>(std::floor(v));
}

}  // namespace

int webbutton(int dombutton) {
  switch (dombutton) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    default: return 0;
  }
}

int webnotches(const webevent& e) {
  double notches = std::isnan(e.rotation) ? -e.delta / notchsize(e.mode) : e.rotation / 120;
  return std::isfinite(notches) && std::fabs(notches) < 1e6 ? static_cast<int>(notches) : 0;
}

void webapply(const webevent& e) {
  switch (e.what) {
    case webkind::pointer:
      if (!e.primary) return;  // a second finger neither moves nor paints
      inputmove(whole(e.x), whole(e.y));
      e.tool == webtool::touch ? touch(e) : mouse(e);
      break;
    case webkind::cancel:
      // The browser took the pointer over (a touch gesture, a lost capture):
      // whatever it held is let go.
      if (!e.primary) return;
      if (e.tool == webtool::touch) {
        inputbutton(fingerbutton(e), 0);
      } else {
        inputbutton(1, 0), inputbutton(2, 0), inputbutton(3, 0);
      }
      break;
    case webkind::wheel: inputwheel(webnotches(e)); break;
    case webkind::focus: inputactivation(); break;
    case webkind::choose: inputchoose(e.type); break;
  }
}
