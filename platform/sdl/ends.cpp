// The one end, its one line, and the handlers of the signals that end the
// program. Every end claims it first: the first claim says its line and
// ends the program, a later one says nothing, since the end under way ends
// the program soon (nothing on its way waits for more than a moment for a
// slow reader of stderr). Everything from the claim to the exit is safe in
// a signal handler.
//
// Until the first frame descriptor 2 is a file of the program's: what
// libraries say while a display fails under them (libdecor's warnings
// about a dead compositor) is no line of the program's. It is passed on at
// the first frame, and with an end that it can explain: a crash, or a
// window that could not open for a reason other than a display gone.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/sdl/watch.h"

namespace {

std::atomic<bool> claimed{false}, holding{false};
int errfd = STDERR_FILENO;  // the user's stderr
int heldfd = -1;            // the file descriptor 2 writes to until the first frame

long long nowms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Writes to stderr what it takes until the moment until (nowms()): a slow
// reader (a busy log collector) is waited for that long, a stalled one
// loses the rest, a reader gone gives EPIPE, as SIGPIPE is ignored. A pipe
// that polls writable has room for one page.
void say(const char* text, std::size_t size, long long until) {
  while (size > 0) {
    pollfd room{errfd, POLLOUT, 0};
    int n = poll(&room, 1, static_cast<int>(std::max(until - nowms(), 0LL)));
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || room.revents != POLLOUT) return;
    ssize_t wrote = write(errfd, text, size < 4096 ? size : 4096);
    if (wrote <= 0) return;
    text += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
}

// What libraries said during start-up, once.
void passheld() {
  if (!holding.exchange(false)) return;
  char buffer[4096];
  lseek(heldfd, 0, SEEK_SET);
  for (ssize_t n; (n = read(heldfd, buffer, sizeof buffer)) > 0;) say(buffer, static_cast<std::size_t>(n), 0);
}

// The one way out, for the one claim. Its words go in one write of a page
// at most, which a pipe with room takes whole: of what libraries said, the
// last lines that leave room for the line.
[[noreturn]] void finish(int status, const char* line, bool held) {
  char text[4096];
  std::size_t size = line ? std::min(std::strlen(line), sizeof text) : 0, n = 0;
  if (held && holding.exchange(false)) {
    off_t end = lseek(heldfd, 0, SEEK_END), from = std::max<off_t>(end - static_cast<off_t>(sizeof text - size), 0);
    ssize_t got = pread(heldfd, text, static_cast<std::size_t>(end - from), from);
    n = got > 0 ? static_cast<std::size_t>(got) : 0;
    const char* first = from > 0 ? static_cast<const char*>(std::memchr(text, '\n', n)) : nullptr;
    std::size_t cut = first ? static_cast<std::size_t>(first + 1 - text) : 0;
    std::memmove(text, text + cut, n -= cut);
  }
  std::memcpy(text + n, line ? line : "", size);
  say(text, n + size, nowms() + 300);
  if (status >= 0) _exit(status);
  // By the signal, so that the parent sees what ended the program. Its
  // handler holds it back: it comes as soon as it is let through.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(-status, &plain, nullptr);
  raise(-status);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, -status);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  _exit(128 - status);  // not reached
}

// SIGTERM, SIGINT and SIGHUP: ended at once, never taken as a close. A
// signal that finds an end under way returns to it.
void stopped(int which) {
  const char* line = which == SIGTERM  ? "grainpit: ended by SIGTERM\n"
                     : which == SIGINT ? "grainpit: ended by SIGINT\n"
                                       : "grainpit: ended by SIGHUP\n";
  if (!claimed.exchange(true)) finish(-which, line, false);
}

// A library that meets a connection its server dropped, or runs out of
// descriptors, may crash instead of reporting it (SDL's Wayland clean-up
// after a failed start, GLX on an X server that ended, libdecor without a
// buffer): such a crash is said as the cause it is. Any other crash, and
// SIGQUIT, ends by its signal after what the libraries said.
void crashed(int which) {
  bool first = !claimed.exchange(true);
  if (const char* cause = first ? causeline() : nullptr) finish(1, cause, false);
  finish(-which, nullptr, first);
}

void handle(void (*handler)(int), int flags, std::initializer_list<int> signals) {
  struct sigaction act {};
  act.sa_handler = handler;
  act.sa_flags = flags;
  sigemptyset(&act.sa_mask);
  for (int which : signals) sigaction(which, &act, nullptr);
}

}  // namespace

void endwith(int status, const char* line, bool held) {
  if (!claimed.exchange(true)) finish(status, line, held);
  for (;;) pause();
}

// The handlers come first, so that a signal at any moment has its line.
// Then descriptors 0 to 2 are held open: a program started with one of
// them closed would hand its number to the next file it opens, and its line
// on stderr would go there (into the X connection, say).
void holdends() {
  handle(stopped, SA_RESTART, {SIGTERM, SIGINT, SIGHUP});
  handle(crashed, SA_RESETHAND, {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGQUIT});
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd ? O_WRONLY : O_RDONLY) < 0) _exit(1);
  signal(SIGPIPE, SIG_IGN);
  int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  int held = memfd_create("grainpit-start", MFD_CLOEXEC);
  errfd = saved >= 0 ? saved : STDERR_FILENO;  // before descriptor 2 changes: a line said meanwhile goes there
  if (saved >= 0 && held >= 0 && dup2(held, STDERR_FILENO) >= 0) {
    heldfd = held;
    holding = true;
    std::atexit(passheld);  // a library that ends the program itself has its say
  } else {
    errfd = STDERR_FILENO;
    if (held >= 0) close(held);
    if (saved >= 0) close(saved);
  }
}

// Descriptor 2 is stderr again.
void releaseheld() {
  passheld();
  dup2(errfd, STDERR_FILENO);
}
