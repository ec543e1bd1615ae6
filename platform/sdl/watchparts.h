// What the files of the watch (watch.h) share among themselves: the backend
// itself uses watch.h alone. ends.cpp claims and says the one end,
// heldstderr.cpp keeps stderr for it, startwatch.cpp watches the display
// that start-up tries, xwatch.cpp and waylandwatch.cpp the connection SDL
// opened to it.
#pragma once

struct wl_display;

// Whether an end has been claimed (claimend).
bool endclaimed();

// The one line, formatted; sayend() does the rest.
[[noreturn]] void endf(int status, const char* format, ...);

// X's handlers of a broken connection and of errors, for X display name.
void watchx(const char* name);

// The thread that watches the Wayland connection the window is on.
void watchwayland(wl_display* display);

#ifndef _WIN32
#include <pthread.h>

#include <csignal>
#include <thread>

// sayend() without stdio: safe in a signal handler, and with _exit.
[[noreturn]] void sayraw(const char* line, int status);

// SIGTERM, SIGINT and SIGHUP end the program with their line; a crash while
// the display has gone away is said as that loss.
void catchsignals();
void catchcrashes();

// Descriptors 0 to 2 held open, and stderr held in a file of the program's
// until the first frame (releasestderr); tell writes to the program's own
// stderr, and passheld passes on what the held file took.
void holddescriptors();
void holdstderr();
void releasestderr();
void tell(const char* line);
void passheld();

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
#endif
