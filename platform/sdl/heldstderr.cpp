// Descriptors 0 to 2, and where the program's one line goes. A program
// started with stdin, stdout or stderr closed would hand that number to the
// next file or socket it opens, and its line on stderr would go there (into
// the X connection, say), so they are held open. Until the first frame,
// descriptor 2 is a file of the program's instead of stderr: what libraries
// say while a display fails under them (libdecor's plugin warnings, say) is
// no line of the program's. It goes to stderr once start-up is over, or
// with a crash; an end that the program says is its one line alone.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/watchparts.h"

namespace {

int errfd = STDERR_FILENO;  // the program's own stderr
int heldfd = -1;            // the file that holds descriptor 2's output

}  // namespace

void holddescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd ? O_WRONLY : O_RDONLY) < 0) _exit(1);
}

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
    if (!endclaimed()) passheld();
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
