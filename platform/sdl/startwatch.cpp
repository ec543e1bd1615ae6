// The display that start-up tries, watched until the first frame. Start-up
// waits on the display in SDL's and its libraries' own loops, with no time
// limit and, once a connection has failed, sometimes for good. So a thread
// watches it: a display gone for a second (time enough for a failed start
// to fall back to X) or a start-up that takes ten seconds ends it. Whether
// the display is gone is asked of its server's socket, with no library, so
// that a crash or a failure can be said as the loss it is. Once the window
// exists, the connection SDL opened is watched as well (xwatch.cpp,
// waylandwatch.cpp).
#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#endif

#include "platform/sdl/watch.h"
#include "platform/sdl/watchparts.h"

namespace {

#ifndef _WIN32

// Where its server listens, so that whether it is still there can be asked
// with no library, also from a signal handler: a new connection is refused
// once the server has ended. Up to two addresses (X: abstract and file).
struct server {
  sockaddr_un where[2];
  socklen_t size[2];
  int count;
  bool there;  // it listened when start-up began to try it: it can go away
};
server tried{};
char label[200];  // "the X display :0"
char startline[300], runline[300];  // what its loss is said as, made beforehand
std::atomic<bool> trying{false}, started{false};
std::mutex triedlock;  // between watchserver and the start-up watch

void addaddress(server& s, const char* path, bool abstract) {
  sockaddr_un& a = s.where[s.count];
  a = {};
  a.sun_family = AF_UNIX;
  std::size_t n = std::strlen(path);
  if (n + 2 > sizeof a.sun_path) return;
  std::memcpy(a.sun_path + (abstract ? 1 : 0), path, n);
  s.size[s.count++] = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + (abstract ? 1 : 0));
}

// ":N", ":N.S" or "unix:N" is the local server N; another host cannot be
// asked this way.
void xaddresses(server& s, const char* name) {
  const char* colon = std::strrchr(name, ':');
  if (!colon || (colon != name && std::strncmp(name, "unix:", 5))) return;
  char path[64];
  std::snprintf(path, sizeof path, "/tmp/.X11-unix/X%d", std::atoi(colon + 1));
  addaddress(s, path, true);
  addaddress(s, path, false);
}

void waylandaddress(server& s, const char* name) {
  char path[sizeof(sockaddr_un::sun_path)];
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (name[0] == '/')
    std::snprintf(path, sizeof path, "%s", name);
  else if (dir)
    std::snprintf(path, sizeof path, "%s/%s", dir, name);
  else
    return;
  addaddress(s, path, false);
}

// Safe in a signal handler: only socket, connect and close.
bool refused(const server& s) {
  if (s.count == 0 || !s.there) return false;
  for (int k = 0; k < s.count; ++k) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int r = connect(fd, reinterpret_cast<const sockaddr*>(&s.where[k]), s.size[k]);
    int why = errno;
    close(fd);
    if (r == 0 || (why != ECONNREFUSED && why != ENOENT)) return false;
  }
  return true;
}

// A server that is being killed drops its clients' connections a moment
// before it stops listening: what failed because of that is looked at a
// little later. Safe in a signal handler too.
bool gone(const server& s) {
  for (int tries = 0; tries < 10; ++tries) {
    if (refused(s)) return true;
    timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

// The start-up watch's thread. It ends by itself once start-up is over, and
// is not waited for: what it reads is plain data and atomics, which no exit
// tears down.
constexpr auto patience = std::chrono::seconds(10);

void watchstartup() {
  using clock = std::chrono::steady_clock;
  auto begun = clock::now(), since = clock::time_point{};
  while (!started) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (started) return;
    auto now = clock::now();
    char line[400];
    std::unique_lock<std::mutex> hold(triedlock);
    if (!trying || !refused(tried)) {
      since = {};
    } else if (since == clock::time_point{}) {
      since = now;
    } else if (now - since > std::chrono::seconds(1)) {
      std::strcpy(line, startline);
      hold.unlock();
      sayraw(line, 1);
    }
    if (now - begun > patience) {
      std::snprintf(line, sizeof line, "grainpit: cannot open the window: %s did not answer within %d s\n",
                    trying ? label : "the display", static_cast<int>(patience.count()));
      hold.unlock();
      sayraw(line, 1);
    }
  }
}
#endif

}  // namespace

void watchstart() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifndef _WIN32
  holddescriptors();
  holdstderr();
  catchsignals();
  catchcrashes();
  quietthread(watchstartup).detach();
#endif
}

void watchserver([[maybe_unused]] const char* driver, [[maybe_unused]] const char* name) {
#ifndef _WIN32
  std::lock_guard<std::mutex> hold(triedlock);
  trying = false;
  server s{};
  bool x11 = !std::strcmp(driver, "x11");
  if (x11)
    xaddresses(s, name);
  else
    waylandaddress(s, name);
  s.there = true;
  s.there = !refused(s);
  std::snprintf(label, sizeof label, "%s %s", x11 ? "the X display" : "the Wayland display", name);
  std::snprintf(startline, sizeof startline, "grainpit: cannot open the window: %s went away\n", label);
  std::snprintf(runline, sizeof runline, "grainpit: lost the display: %s went away\n", label);
  tried = s;
  trying = true;
#endif
#ifdef SDL_VIDEO_DRIVER_X11
  // In place before SDL's first request, which can already meet a server
  // that has ended.
  if (!std::strcmp(driver, "x11")) watchx(name);
#endif
}

void watchdisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return;
#ifdef SDL_VIDEO_DRIVER_X11
  // Again: SDL's own handlers may have taken their place meanwhile.
  if (info.subsystem == SDL_SYSWM_X11) watchx(DisplayString(info.info.x11.display));
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  if (info.subsystem == SDL_SYSWM_WAYLAND) watchwayland(info.info.wl.display);
#endif
}

void endifgone() {
#ifndef _WIN32
  if (trying && gone(tried)) sayraw(started ? runline : startline, 1);
#endif
}

void watchstarted() {
#ifndef _WIN32
  started = true;
  releasestderr();
#endif
}
