// The display the program starts on, watched by one thread from the start.
// Start-up waits on the display in SDL's and its libraries' own loops, with
// no time limit and, once a connection has failed, sometimes for good. So
// the watch ends the program when the display has closed the program's
// connection and no library has let go of it within a second (time enough
// for a failed Wayland start to fall back to X), and, until the first frame,
// when the display has not answered a question of the watch's own for ten
// seconds. A display that answers is waited for however slow it is, and so
// is a window manager that does not show the window yet: every program
// waits for those. The watch counts its own turns, not the clock, so time
// the program spends stopped (Ctrl+Z, a debugger) does not count. After the
// first frame only a closed connection ends it.
//
// Whether the display went away is asked of the kernel, with no library and
// nothing that waits: a connection of the program's that its server has
// closed, or a server that no longer listens. So a signal handler can ask
// it too, and a library's crash on a dead connection is said as the loss.
#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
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
std::atomic<int> asking{-1};      // the watch's own question to the display, while one is open
bool opengl = false;              // what fails now is OpenGL's start
char fewline[2][160];             // too few descriptors, before and after the first frame: made at the start
#ifdef SDL_VIDEO_DRIVER_WAYLAND
std::atomic<wl_display*> wayland{nullptr};  // the window's, where it is on Wayland
#endif

const display* current() {
  int n = tries;
  return n ? &tried[n - 1] : nullptr;
}

const char* lossline(const display& d) { return started ? d.lost : d.gone; }

// Whether fewer descriptors are free than a window takes (eight or so). A
// library that runs out of them says so in words of its own ("does not
// answer"), or crashes.
bool fewdescriptors() {
  int spare[8], n = 0;
  while (n < 8 && (spare[n] = fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0) ++n;
  bool few = n < 8 && errno == EMFILE;
  while (n > 0) close(spare[--n]);
  return few;
}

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

// A question to d's server over a new connection of its own, in the
// server's protocol, that any live server answers at once: X's greeting
// (answered also where it refuses a client with no credentials), or
// Wayland's requests for its globals (as id 2) and a round trip (id 3).
// The connection's descriptor, or -1.
int ask(const display& d) {
  static const unsigned char x[12] = {'B', 0, 0, 11};  // most significant byte first, protocol 11.0, no credentials
  static const std::uint32_t wl[6] = {1, 12 << 16 | 1, 2, 1, 12 << 16, 3};
  int fd = -1;
  for (int abstract = 0; fd < 0 && abstract <= d.x11; ++abstract) fd = connectnow(d.path, abstract);
  if (fd < 0) return -1;
  std::size_t size = d.x11 ? sizeof x : sizeof wl;
  if (write(fd, d.x11 ? static_cast<const void*>(x) : wl, size) == static_cast<ssize_t>(size)) return fd;
  close(fd);
  return -1;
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
// known; the program opens few, and that one among the first. The watch's
// own question, which a server may close once answered, is not it.
bool dropped(const display& d) {
  if (int fd = connection; fd >= 0) return hungup(fd);
  for (int fd = 3; fd < 256; ++fd)
    if (fd != asking && closedby(d, fd)) return true;
  return false;
}

// libwayland fails the window's connection on its side too (out of
// descriptors, say). SDL then asks to quit as if the user had closed the
// window, or, while it waits for the window to be shown, asks again and
// again for good: the watch ends either.
void endiffailed(const display* d) {
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  if (int error = wayland ? wl_display_get_error(wayland) : 0) {
    char line[300];
    std::snprintf(line, sizeof line, "grainpit: %s: the connection to the Wayland compositor of %s failed: %s\n",
                  started ? "lost the display" : "cannot open the window", d->name, std::strerror(error));
    endwith(1, line, false);
  }
#else
  (void)d;
#endif
}

// The watch's thread, for the program's whole run: twenty turns a second.
// Until the first frame, each second the display is asked anew, and a
// question unanswered after a second is a miss; ten in a row end start-up.
void* watch(void*) {
  using namespace std::chrono;
  auto held = steady_clock::now();  // the last moment no closed connection was
  const display* asked = nullptr;
  int misses = 0;
  for (int turn = 1;; ++turn) {
    std::this_thread::sleep_for(milliseconds(50));
    auto now = steady_clock::now();
    const display* d = current();
    endiffailed(d);
    if (!d || !dropped(*d)) held = now;
    else if (now - held > seconds(1)) endwith(1, lossline(*d), false);
    if (turn % 20) continue;
    pollfd reply{asking.exchange(-1), POLLIN, 0};
    bool answered = reply.fd >= 0 && poll(&reply, 1, 0) == 1;
    if (reply.fd >= 0) close(reply.fd);
    if (started || !d || !d->path[0]) continue;  // a display that cannot be asked is waited for
    misses = answered || asked != d ? 0 : misses + 1;
    if (misses >= 10) endwith(1, d->stalled, false);
    asked = d;
    asking = ask(*d);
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
  if (const char* cause = causeline()) endwith(1, cause, false);
  char text[200], line[400];
  XGetErrorText(x, e->error_code, text, sizeof text);
  const char* name = current()->name;
  if (!started) {
    std::snprintf(line, sizeof line, "grainpit: cannot open the window: %sthe X server of display %s refused a request: %s\n",
                  opengl ? "no OpenGL on this display: " : "", name, text);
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

// Whether the Wayland events in got[0 .. n - 1] (n words) end the round
// trip ask() began; has, where they do, whether a global named what was
// among them.
bool roundtrip(const std::uint32_t* got, std::size_t n, const char* what, bool* has) {
  std::size_t length = std::strlen(what) + 1;
  for (std::size_t at = 0, size; at + 2 <= n && (size = got[at + 1] >> 18) >= 2 && at + size <= n; at += size) {
    if (got[at] == 3) return true;
    if (got[at] == 2 && (got[at + 1] & 0xffff) == 0 && size >= 4 + (length + 3) / 4 && got[at + 3] == length)
      *has = *has || !std::memcmp(&got[at + 4], what, length);
  }
  return false;
}

}  // namespace

void watchstart() {
  holdends();
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  for (int after = 0; after <= 1; ++after)
    std::snprintf(fewline[after], sizeof fewline[after], "grainpit: %s: too few file descriptors are allowed (ulimit -n is %llu)\n",
                  after ? "lost the display" : "cannot open the window", static_cast<unsigned long long>(limit.rlim_cur));
  pthread_t watcher;
  if (int why = pthread_create(&watcher, nullptr, watch, nullptr)) {
    char line[200];  // unwatched, start-up could wait for good
    std::snprintf(line, sizeof line, "grainpit: cannot open the window: no thread to watch the display: %s\n",
                  std::strerror(why));
    endwith(1, line, false);
  }
  pthread_detach(watcher);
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

const char* causeline() {
  const display* d = current();
  if (d && (dropped(*d) || (d->there && refused(*d)))) return lossline(*d);
  return fewdescriptors() ? fewline[started] : nullptr;
}

const char* waylandlacks(const char* name, int ms) {
  display probe{};
  serverpath(probe, name);
  int fd = ask(probe);
  static std::uint32_t got[1 << 13];  // a compositor's globals, a kilobyte or two
  std::size_t n = 0;
  bool done = false, seat = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (fd >= 0 && !done && n < sizeof got) {
    pollfd p{fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Past the deadline too: after a stop longer than it, what came meanwhile counts.
    ssize_t r = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) == 1
                    ? read(fd, reinterpret_cast<char*>(got) + n, sizeof got - n)
                    : 0;
    if (r <= 0) break;
    n += static_cast<std::size_t>(r);
    done = roundtrip(got, n / 4, "wl_seat", &seat);
  }
  if (fd >= 0) close(fd);
  return !done ? "does not answer" : seat ? nullptr : "has no input seat: no mouse or keyboard";
}

void watchgl() { opengl = true; }

void watchdisplay(SDL_Window* window) {
  opengl = false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return;
#ifdef SDL_VIDEO_DRIVER_X11
  // Again: SDL's own handlers may have taken their place meanwhile.
  if (info.subsystem == SDL_SYSWM_X11) watchx(), connection = ConnectionNumber(info.info.x11.display);
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  if (info.subsystem == SDL_SYSWM_WAYLAND) wayland = info.info.wl.display, connection = wl_display_get_fd(wayland);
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
  endiffailed(d);
  return readable;
}
