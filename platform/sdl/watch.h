// What can end the program from outside, while it starts or while it runs:
// a display that goes away or stops answering, or a signal. Each ends it at
// once with one line on stderr and a status that is not 0, which only a
// user's close request gives. However many of them come together, the
// first one's line is the only one said. Its parts: ends.cpp (the one end,
// signals and crashes), heldstderr.cpp (where the line goes), startwatch.cpp
// (the display start-up tries), xwatch.cpp and waylandwatch.cpp (the
// connection to it).
#pragma once

struct SDL_Window;

// First of all, before SDL starts: descriptors 0 to 2 are held open (on
// /dev/null where they were closed, so that no connection the program
// opens takes stderr's place); SIGTERM, SIGINT and SIGHUP end the program
// whatever it is doing; and until watchstarted(), a start-up that its
// display stalls or drops is ended with "cannot open the window".
void watchstart();

// The display that start-up is about to try, by SDL driver name ("x11" or
// "wayland") and by the name the environment gives it. From now on a crash
// or a stall while that display has gone away is said as that.
void watchserver(const char* driver, const char* name);

// Ends the program with the one line for it if the display start-up tried
// has gone away: a failure then is that, whatever the library reported.
void endifgone();

// Whether the Wayland compositor named in the environment answers a round
// trip within ms milliseconds. SDL would wait for it for good.
bool waylandanswers(int ms);

// Once the window exists: a lost connection to its display ends the program
// with "grainpit: lost the display: <reason>" and status 1.
void watchdisplay(SDL_Window* window);

// Once the first frame is shown: start-up is over.
void watchstarted();

// Ends the program if the display's connection has failed. Called around
// every event pump: a library handed a dead connection may loop on it.
void checkdisplay();

// Claims the program's one last line: true for the first caller only. A
// caller that gets false must say nothing and wait for the end already
// under way (waitend).
bool claimend();
[[noreturn]] void waitend();

// Says line (with its newline) on stderr and ends with status, unless an
// end is already under way.
[[noreturn]] void sayend(const char* line, int status);

// Writes the end's line, once claimed, where the user sees it.
void tellend(const char* line);
