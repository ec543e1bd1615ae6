// The display the program starts on, watched by one thread from the start.
// Start-up waits on the display in SDL's and its libraries' own loops, with
// no time limit and, once a connection has failed, sometimes for good. So
// the watch ends the program when the display has closed the program's
// connection and no library has let go of it within a second (time enough
// for a failed Wayland start to fall back to X), and when the first frame
// has not come within ten seconds. After the first frame only a closed
// connection ends it: a display that merely pauses is waited for, as every
// program waits for its display.
//
// Whether the display went away is asked of the kernel, with no library and
// nothing that waits: a connection of the program's that its server has
// closed, or a server that no longer listens. So a signal handler can ask
// it too, and a library's crash on a dead connection is said as the loss.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef SDL_VIDEO_DRIVER_WAYLAND
#include <wayland-client.h>
#endif

#include "platform/sdl/watch.h"

namespace {

// A display start-up tried, and the lines said when it goes away or stalls.
struct display {
  bool x11;
  char name[100];
  char path[sizeof(sockaddr_un::sun_path)];  // its server's socket, "" where unknown; X's also abstract
  bool there;                                // its server listened when tried: it can go away
  char gone[300], lost[300], stalled[300];
};

display tried[2];  // Wayland, then X: startvideo() tries two at most
std::atomic<int> tries{0};
std::atomic<bool> started{false};
std::atomic<int> connection{-1};  // the window's, once it exists

const display* current() {
  int n = tries;
  return n ? &tried[n - 1] : nullptr;
}

const char* lossline(const display& d) { return started ? d.lost : d.gone; }

// Where the server of display name listens. X's ":N", ":N.S" or "unix:N"
// is the local server N; another host cannot be asked this way.
void serverpath(display& d, const char* name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  const char* colon = std::strrchr(name, ':');
  if (!d.x11 && name[0] == '/')
    std::snprintf(d.path, sizeof d.path, "%s", name);
  else if (!d.x11 && dir && name[0])
    std::snprintf(d.path, sizeof d.path, "%s/%s", dir, name);
  else if (d.x11 && colon && (colon == name || !std::strncmp(name, "unix:", 5)))
    std::snprintf(d.path, sizeof d.path, "/tmp/.X11-unix/X%d", std::atoi(colon + 1));
}

// A connection to the socket at path, made without waiting: a server that
// has stopped with its backlog full would hold a plain connect() for good.
// Its descriptor, or -errno.
int connectnow(const char* path, bool abstract) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::size_t n = std::strlen(path);
  if (n == 0 || n + 1 >= sizeof a.sun_path) return -ENOENT;
  std::memcpy(a.sun_path + abstract, path, n);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + abstract + n);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), size) == 0) return fd;
  int why = errno;
  close(fd);
  return -why;
}

// Whether d's server no longer listens (X's at neither of its addresses).
bool refused(const display& d) {
  for (int abstract = 0; abstract <= d.x11; ++abstract) {
    int fd = connectnow(d.path, abstract);
    if (fd >= 0) close(fd);
    if (fd != -ECONNREFUSED && fd != -ENOENT) return false;
  }
  return true;
}

// Whether the other end of connection fd has closed it; readable, where
// asked for, whether it may hold something to read.
bool hungup(int fd, bool* readable = nullptr) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  int n = poll(&p, 1, 0);
  if (readable) *readable = n != 0;  // a failed poll cannot tell: maybe
  return n == 1 && (p.revents & (POLLRDHUP | POLLHUP));
}

// Whether descriptor fd is a connection to d's server that the server has
// closed.
bool closedby(const display& d, int fd) {
  sockaddr_un peer{};
  socklen_t size = sizeof peer;
  if (!d.path[0] || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
      peer.sun_family != AF_UNIX || size <= offsetof(sockaddr_un, sun_path))
    return false;
  const char* at = peer.sun_path;
  std::size_t n = std::min<std::size_t>(size, sizeof peer) - offsetof(sockaddr_un, sun_path);
  if (!at[0]) ++at, --n;  // an abstract address
  std::size_t length = std::strlen(d.path);
  return strnlen(at, n) == length && !std::memcmp(at, d.path, length) && hungup(fd);
}

// Until the window exists, which descriptor SDL connected with is not
// known; the program opens few, and that one among the first.
bool dropped(const display& d) {
  if (int fd = connection; fd >= 0) return hungup(fd);
  for (int fd = 3; fd < 256; ++fd)
    if (closedby(d, fd)) return true;
  return false;
}

// The watch's thread, for the program's whole run.
void* watch(void*) {
  using namespace std::chrono;
  auto begun = steady_clock::now(), held = begun;  // held: the last moment no closed connection was
  for (;;) {
    std::this_thread::sleep_for(milliseconds(50));
    auto now = steady_clock::now();
    const display* d = current();
    if (!d || !dropped(*d)) held = now;
    else if (now - held > seconds(1)) endwith(1, lossline(*d), false);
    if (!started && now - begun > seconds(10))
      endwith(1, d ? d->stalled : "grainpit: cannot open the window: no display answered within 10 s\n", false);
  }
}

#ifdef SDL_VIDEO_DRIVER_X11
// Xlib calls this when the connection breaks; returning would let Xlib print
// its own lines and exit.
int xgone(Display*) {
  const display* d = current();
  endwith(1, lossline(*d), false);
}

// Nothing the program asks of X fails while the window exists, so an error
// then means that the window was taken away from outside. During start-up
// it is a window that could not open: a libGL that could not load its
// driver, say, leaves GLX to fail on the server, and has said why itself.
int xerror(Display* x, XErrorEvent* e) {
  if (const char* gone = goneline()) endwith(1, gone, false);
  char text[200], line[400];
  XGetErrorText(x, e->error_code, text, sizeof text);
  const char* name = current()->name;
  if (!started) {
    std::snprintf(line, sizeof line, "grainpit: cannot open the window: the X server of display %s refused a request: %s\n",
                  name, text);
    endwith(1, line, true);
  }
  if (e->error_code == BadWindow || e->error_code == BadDrawable)
    std::snprintf(line, sizeof line, "grainpit: lost the display: the window on X display %s was destroyed from outside\n",
                  name);
  else
    std::snprintf(line, sizeof line, "grainpit: lost the display: the X server of display %s refused a request: %s\n",
                  name, text);
  endwith(1, line, false);
}

void watchx() {
  XSetIOErrorHandler(xgone);
  XSetErrorHandler(xerror);
}
#endif

#ifdef SDL_VIDEO_DRIVER_WAYLAND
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
#endif

}  // namespace

void watchstart() {
  holdends();
  pthread_t watcher;
  if (pthread_create(&watcher, nullptr, watch, nullptr) == 0) pthread_detach(watcher);
}

void watchserver(const char* driver, const char* name) {
  display& d = tried[std::min(tries.load(), 1)];
  d = {};
  d.x11 = !std::strcmp(driver, "x11");
  std::snprintf(d.name, sizeof d.name, "%s", name);
  serverpath(d, name);
  d.there = d.path[0] && !refused(d);
  const char* kind = d.x11 ? "the X display" : "the Wayland display";
  std::snprintf(d.gone, sizeof d.gone, "grainpit: cannot open the window: %s %s went away\n", kind, name);
  std::snprintf(d.stalled, sizeof d.stalled, "grainpit: cannot open the window: %s %s did not answer within 10 s\n",
                kind, name);
  std::snprintf(d.lost, sizeof d.lost, "grainpit: lost the display: %s %s closed the connection\n",
                d.x11 ? "the X server of display" : "the Wayland compositor of", name);
  tries = static_cast<int>(&d - tried) + 1;
#ifdef SDL_VIDEO_DRIVER_X11
  // Before SDL's first request, which can already meet a server that ended.
  if (d.x11) watchx();
#endif
}

const char* goneline() {
  const display* d = current();
  if (!d || !(dropped(*d) || (d->there && refused(*d)))) return nullptr;
  return lossline(*d);
}

bool waylandanswers([[maybe_unused]] const char* name, [[maybe_unused]] int ms) {
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  display probe{};
  serverpath(probe, name);
  int fd = connectnow(probe.path, false);
  wl_display* d = fd >= 0 ? wl_display_connect_to_fd(fd) : nullptr;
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

void watchdisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return;
#ifdef SDL_VIDEO_DRIVER_X11
  // Again: SDL's own handlers may have taken their place meanwhile.
  if (info.subsystem == SDL_SYSWM_X11) watchx(), connection = ConnectionNumber(info.info.x11.display);
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  if (info.subsystem == SDL_SYSWM_WAYLAND) connection = wl_display_get_fd(info.info.wl.display);
#endif
}

void watchstarted() {
  started = true;
  releaseheld();
}

bool checkdisplay() {
  const display* d = current();
  int fd = connection;
  bool readable = true;
  if (d && fd >= 0 && hungup(fd, &readable)) endwith(1, lossline(*d), false);
  return readable;
}
