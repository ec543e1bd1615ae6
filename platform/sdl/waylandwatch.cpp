// The Wayland compositor. Before SDL is let at it: whether it answers a
// round trip at all, since SDL would wait for it for good. Once the window
// is on it: SDL and libdecor have loops that wait for the compositor and
// never return once its connection has failed (showing the window waits for
// its first configure that way). The frame loop cannot see a failure from
// in there, so a thread looks at the connection's error state as well, and
// the frame loop looks at it around every event pump (checkdisplay).
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef SDL_VIDEO_DRIVER_WAYLAND
#include <poll.h>
#include <wayland-client.h>
#endif

#include "platform/sdl/watch.h"
#include "platform/sdl/watchparts.h"

#ifdef SDL_VIDEO_DRIVER_WAYLAND
namespace {

wl_display* wayland = nullptr;
const char* waylandname = "";
std::atomic<bool> stopping{false};
std::thread displaywatch;

void waylandcheck() {
  if (int error = wl_display_get_error(wayland))
    endf(1, "grainpit: lost the display: the Wayland compositor of %s closed the connection (%s)", waylandname,
         std::strerror(error));
}

// The watch's thread. It is stopped before the program's end tears
// anything down.
void waylandwatch() {
  while (!stopping) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    waylandcheck();
  }
}

void stopwatching() {
  stopping = true;
  if (displaywatch.joinable()) displaywatch.join();
}

void synced(void* done, wl_callback*, std::uint32_t) { *static_cast<bool*>(done) = true; }
const wl_callback_listener syncedlistener = {synced};

// Reads the compositor's events until done, the deadline or a failure.
void readuntil(wl_display* d, const bool& done, std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  while (!done) {
    while (wl_display_prepare_read(d) != 0)
      if (wl_display_dispatch_pending(d) < 0) return;
    wl_display_flush(d);
    pollfd p{wl_display_get_fd(d), POLLIN, 0};
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return wl_display_cancel_read(d);
    if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0) return;
  }
}

}  // namespace

void watchwayland(wl_display* display) {
  wayland = display;
  const char* name = SDL_getenv("WAYLAND_DISPLAY");
  waylandname = name && *name ? name : "wayland-0";
  displaywatch = quietthread(waylandwatch);
  std::atexit(stopwatching);
}
#endif

bool waylandanswers([[maybe_unused]] int ms) {
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  wl_display* d = wl_display_connect(nullptr);
  if (!d) return false;
  bool done = false;
  wl_callback* sync = wl_display_sync(d);
  wl_callback_add_listener(sync, &syncedlistener, &done);
  readuntil(d, done, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
  wl_callback_destroy(sync);
  wl_display_disconnect(d);
  return done;
#else
  return false;
#endif
}

void checkdisplay() {
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  if (wayland) waylandcheck();
#endif
}
