// The one end and its one line. Whatever ends the program from outside (a
// signal, a display gone or not answering, a library that crashes on a dead
// connection) first claims the end: the first claim says its line and ends
// the program, a later one says nothing and waits for that end. So however
// many come together (a logout brings SIGHUP and a dead display at once),
// the first one's line is the only one said. The signal and crash handlers
// that take part in it are here too.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#endif

#include "platform/sdl/watch.h"
#include "platform/sdl/watchparts.h"

namespace {

std::atomic<bool> ending{false};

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

// A library that meets a connection which its server dropped may crash
// instead of reporting it (SDL's Wayland clean-up after a failed start, or
// GLX on an X server that ended). Such a crash is said as the loss it is;
// any other stays the crash it is.
void crashed(int which) {
  endifgone();
  if (!ending) passheld();
  signal(which, SIG_DFL);
  raise(which);
}
#endif

}  // namespace

bool claimend() { return !ending.exchange(true); }

bool endclaimed() { return ending; }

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

[[noreturn]] void endf(int status, const char* format, ...) {
  char line[600];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  std::strcat(line, "\n");
  sayend(line, status);
}

#ifndef _WIN32

void sayraw(const char* line, int status) {
  if (!claimend()) waitend();
  tell(line);
  _exit(status);
}

void catchsignals() {
  struct sigaction act {};
  act.sa_handler = ended;
  act.sa_flags = SA_RESETHAND;
  sigemptyset(&act.sa_mask);
  for (int which : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&act.sa_mask, which);
  for (int which : {SIGTERM, SIGINT, SIGHUP}) sigaction(which, &act, nullptr);
}

void catchcrashes() {
  struct sigaction act {};
  act.sa_handler = crashed;
  act.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&act.sa_mask);
  for (int which : {SIGSEGV, SIGBUS, SIGABRT}) sigaction(which, &act, nullptr);
}
#endif
