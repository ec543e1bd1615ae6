// The one end, its one line, and the handlers of the signals that end the
// program. Every end claims it first: the first claim says its line and
// ends the program, a later one says nothing, since the end under way ends
// the program at once (nothing on its way waits for anything). Everything
// from the claim to the exit is safe in a signal handler.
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
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/sdl/watch.h"

namespace {

std::atomic<bool> claimed{false}, holding{false};
int errfd = STDERR_FILENO;  // the user's stderr
int heldfd = -1;            // the file descriptor 2 writes to until the first frame

// Writes what stderr takes at once: a full pipe (a stalled log reader)
// loses the rest, a reader gone gives EPIPE, as SIGPIPE is ignored. A pipe
// that polls writable has room for one page.
void say(const char* text, std::size_t size) {
  pollfd room{errfd, POLLOUT, 0};
  while (size > 0 && poll(&room, 1, 0) == 1 && room.revents == POLLOUT) {
    ssize_t n = write(errfd, text, size < 4096 ? size : 4096);
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

// What libraries said during start-up, once.
void passheld() {
  if (!holding.exchange(false)) return;
  char buffer[4096];
  lseek(heldfd, 0, SEEK_SET);
  for (ssize_t n; (n = read(heldfd, buffer, sizeof buffer)) > 0;) say(buffer, static_cast<std::size_t>(n));
}

// The one way out, for the one claim.
[[noreturn]] void finish(int status, const char* line, bool held) {
  if (held) passheld();
  if (line) say(line, std::strlen(line));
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

// A library that meets a connection its server dropped may crash instead
// of reporting it (SDL's Wayland clean-up after a failed start, GLX on an X
// server that ended): such a crash is said as the loss it is. Any other
// crash, and SIGQUIT, ends by its signal after what the libraries said.
void crashed(int which) {
  bool first = !claimed.exchange(true);
  if (const char* gone = first ? goneline() : nullptr) finish(1, gone, false);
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

// Descriptors 0 to 2 are held open first: a program started with one of
// them closed would hand its number to the next file it opens, and its line
// on stderr would go there (into the X connection, say).
void holdends() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd ? O_WRONLY : O_RDONLY) < 0) _exit(1);
  signal(SIGPIPE, SIG_IGN);
  int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  int held = memfd_create("grainpit-start", MFD_CLOEXEC);
  if (saved >= 0 && held >= 0 && dup2(held, STDERR_FILENO) >= 0) {
    errfd = saved;
    heldfd = held;
    holding = true;
    std::atexit(passheld);  // a library that ends the program itself has its say
  } else {
    if (held >= 0) close(held);
    if (saved >= 0) close(saved);
  }
  handle(stopped, SA_RESTART, {SIGTERM, SIGINT, SIGHUP});
  handle(crashed, SA_RESETHAND, {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGQUIT});
}

// Descriptor 2 is stderr again.
void releaseheld() {
  passheld();
  dup2(errfd, STDERR_FILENO);
}
