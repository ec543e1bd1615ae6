// What can end the program from outside, while it starts or while it runs:
// a display that goes away or stops answering, a signal or a crash. Each
// ends it through endwith(), with one line on stderr (a crash with none of
// its own) and a status that is not 0, which only a user's close request
// gives. However many come together, the first one's line is the only one
// said. ends.cpp holds the end and the signal handlers, startwatch.cpp the
// watch on the display. Windows has no display server to lose and no
// signals to catch: there the one end is fail()'s, in sdl.cpp.
#pragma once

struct SDL_Window;

#ifndef _WIN32

// Says line, after what libraries said during start-up where held is set,
// and ends the program with status, or by signal -status where it is
// negative; where an end is already under way, that one ends it instead.
// Nothing on the way waits for more than a moment: stderr takes what it
// takes within a fraction of a second.
[[noreturn]] void endwith(int status, const char* line, bool held);

// First of all, before SDL starts: the handlers of the signals that end
// the program in place, descriptors 0 to 2 held open, stderr held in a
// file of the program's until the first frame, SIGPIPE ignored, and the
// watch on start-up begun (without it, start-up ends at once).
void watchstart();

// The display that start-up is about to try, by SDL driver name ("x11" or
// "wayland") and by the name the environment gives it.
void watchserver(const char* driver, const char* name);

// The line of a cause that explains any failure, else null: the display
// start-up tried has gone away, or too few descriptors are left. A failure
// then is that, whatever the library reported. Safe in a signal handler.
const char* causeline();

// Why the Wayland compositor of display name cannot take the window ("does
// not answer" within ms milliseconds: SDL would wait for it for good; "has
// no input seat": SDL's start crashes there), or null where it can.
const char* waylandlacks(const char* name, int ms);

// From here until the window is watched, a request X refuses is OpenGL
// failing to start.
void watchgl();

// Once the window exists: the watch is on its connection.
void watchdisplay(SDL_Window* window);

// Once the first frame is shown: start-up is over, and what libraries said
// meanwhile goes to stderr.
void watchstarted();

// Ends the program if the display has closed the window's connection;
// else says whether the connection may hold something to read (always yes
// before the window exists). Called before every event pump, and before a
// quit from SDL is taken: one that SDL queues for a lost display must not
// pass for the user's close request.
bool checkdisplay();

// ends.cpp's part of watchstart() and watchstarted().
void holdends();
void releaseheld();

#else

inline void watchstart() {}
inline void watchserver(const char*, const char*) {}
inline void watchgl() {}
inline void watchdisplay(SDL_Window*) {}
inline void watchstarted() {}
inline bool checkdisplay() { return true; }

#endif
