#include "platform/sdl/watch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND
#include <wayland-client.h>
#endif

namespace {

std::atomic<bool> ending{false};

#ifndef _WIN32
// The program's own stderr. Until the first frame, descriptor 2 is a file
// of the program's instead: what libraries say while a display fails under
// them (libdecor's plugin warnings, say) is no line of the program's. It
// goes to stderr once start-up is over, or with a crash; an end that the
// program says is its one line alone.
int errfd = STDERR_FILENO;
int heldfd = -1;

void tell(const char* line) {
  if (write(errfd, line, std::strlen(line)) < 0) {
  }
}

// Safe in a signal handler: read, write and lseek.
void passheld() {
  if (heldfd < 0) return;
  char buffer[4096];
  lseek(heldfd, 0, SEEK_SET);
  for (ssize_t n; (n = read(heldfd, buffer, sizeof buffer)) > 0;)
    if (write(errfd, buffer, static_cast<std::size_t>(n)) < 0) break;
  ftruncate(heldfd, 0);
}

void holdstderr() {
  int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  int held = memfd_create("grainpit-start", MFD_CLOEXEC);
  if (saved < 0 || held < 0 || dup2(held, STDERR_FILENO) < 0) {
    if (held >= 0) close(held);
    if (saved >= 0) close(saved);
    return;
  }
  errfd = saved;
  heldfd = held;
  // A library that ends the program itself still has its say.
  std::atexit([] {
    if (!ending) passheld();
  });
}

// Descriptor 2 is stderr again; the held file stays open, so that a
// reporter on another thread that took errfd meanwhile writes to a file
// that exists.
void releasestderr() {
  if (heldfd < 0) return;
  std::fflush(stderr);
  passheld();
  dup2(errfd, STDERR_FILENO);
}
#endif

// The one line, formatted; sayend() does the rest.
[[noreturn, maybe_unused]] void endf(int status, const char* format, ...) {
  char line[600];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  std::strcat(line, "\n");
  sayend(line, status);
}

#ifndef _WIN32

// Only what is safe inside a signal handler: a write, then the signal's
// default action, so the parent sees the signal that ended the program. The
// three signals are held back while one is handled (sa_mask); a signal on
// another thread that comes second finds the end claimed and returns to the
// end under way.
void ended(int which) {
  if (!claimend()) return;
  tell(which == SIGTERM ? "grainpit: ended by SIGTERM\n"
       : which == SIGINT ? "grainpit: ended by SIGINT\n"
                          : "grainpit: ended by SIGHUP\n");
  // The handler was reset on delivery: unblocked, the signal ends the
  // program at once.
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, which);
  raise(which);
  pthread_sigmask(SIG_UNBLOCK, &self, nullptr);
  _exit(128 + which);  // not reached
}

void catchsignals() {
  struct sigaction act {};
  act.sa_handler = ended;
  act.sa_flags = SA_RESETHAND;
  sigemptyset(&act.sa_mask);
  for (int which : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&act.sa_mask, which);
  for (int which : {SIGTERM, SIGINT, SIGHUP}) sigaction(which, &act, nullptr);
}

// A program started with stdin, stdout or stderr closed would hand that
// number to the next file or socket it opens, and its line on stderr would
// go there (into the X connection, say).
void holddescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd ? O_WRONLY : O_RDONLY) < 0) _exit(1);
}

// Threads of the program's own get none of the three signals, so that
// their handler runs where the end can be said at once.
template <typename F>
std::thread quietthread(F body) {
  sigset_t three, before;
  sigemptyset(&three);
  for (int which : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&three, which);
  pthread_sigmask(SIG_BLOCK, &three, &before);
  std::thread t(body);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return t;
}

// -- the display that start-up tries ------------------------------------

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

void sayraw(const char* line, int status) {
  if (!claimend()) waitend();
  tell(line);
  _exit(status);
}

// A library that meets a connection which its server dropped may crash
// instead of reporting it (SDL's Wayland clean-up after a failed start, or
// GLX on an X server that ended). Such a crash is said as the loss it is;
// any other stays the crash it is.
void crashed(int which) {
  if (trying && gone(tried)) sayraw(started ? runline : startline, 1);
  if (!ending) passheld();
  signal(which, SIG_DFL);
  raise(which);
}

void catchcrashes() {
  struct sigaction act {};
  act.sa_handler = crashed;
  act.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&act.sa_mask);
  for (int which : {SIGSEGV, SIGBUS, SIGABRT}) sigaction(which, &act, nullptr);
}

// Start-up waits on the display in SDL's and its libraries' own loops, with
// no time limit and, once a connection has failed, sometimes for good. So a
// thread watches it: a display gone for a second (time enough for a failed
// start to fall back to X) or a start-up that takes ten seconds ends it.
// It ends by itself once start-up is over, and is not waited for: what it
// reads is plain data and atomics, which no exit tears down.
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

#ifdef SDL_VIDEO_DRIVER_X11

const char* xname = "";

// Xlib calls this when the connection breaks: the server ended, or killed
// this client. Returning would let Xlib print its own lines and exit.
int xgone(Display*) { endf(1, "grainpit: lost the display: the X server of display %s closed the connection", xname); }

// Nothing the program asks of X fails while the window exists, so an error
// means the window was taken away from outside.
int xerror(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable)
    endf(1, "grainpit: lost the display: the window on X display %s was destroyed from outside", xname);
  char text[200];
  XGetErrorText(display, e->error_code, text, sizeof text);
  endf(1, "grainpit: lost the display: the X server of display %s refused a request: %s", xname, text);
}

void xhandlers() {
  XSetIOErrorHandler(xgone);
  XSetErrorHandler(xerror);
}
#endif

#ifdef SDL_VIDEO_DRIVER_WAYLAND
wl_display* wayland = nullptr;
const char* waylandname = "";
std::atomic<bool> stopping{false};
std::thread displaywatch;

void waylandcheck() {
  if (int error = wl_display_get_error(wayland))
    endf(1, "grainpit: lost the display: the Wayland compositor of %s closed the connection (%s)", waylandname,
         std::strerror(error));
}

// SDL and libdecor have loops that wait for the compositor and never return
// once its connection has failed (showing the window waits for its first
// configure that way). The frame loop cannot see a failure from in there, so
// a thread looks at the connection's error state as well. It is stopped
// before the program's end tears anything down.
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
#endif

}  // namespace

bool claimend() { return !ending.exchange(true); }

[[noreturn]] void waitend() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void tellend(const char* line) {
#ifndef _WIN32
  tell(line);
#else
  std::fputs(line, stderr);
  std::fflush(stderr);
#endif
}

[[noreturn]] void sayend(const char* line, int status) {
  if (!claimend()) waitend();
  tellend(line);
  // Often called from inside the display's library, which must not be
  // entered again on the way out.
  std::_Exit(status);
}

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
  if (!std::strcmp(driver, "x11")) {
    xname = name;
    xhandlers();
  }
#endif
}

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

void watchdisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return;
#ifdef SDL_VIDEO_DRIVER_X11
  if (info.subsystem == SDL_SYSWM_X11) {
    xname = DisplayString(info.info.x11.display);
    xhandlers();  // again: SDL's own may have taken their place meanwhile
  }
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  if (info.subsystem == SDL_SYSWM_WAYLAND) {
    wayland = info.info.wl.display;
    const char* name = SDL_getenv("WAYLAND_DISPLAY");
    waylandname = name && *name ? name : "wayland-0";
    displaywatch = quietthread(waylandwatch);
    std::atexit(stopwatching);
  }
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

void checkdisplay() {
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  if (wayland) waylandcheck();
#endif
}
