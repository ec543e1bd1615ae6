// What can end the program from outside while it runs: the display going
// away, or a signal. Each ends it at once with one line on stderr and a
// status that is not 0, which only a user's close request gives.
#pragma once

struct SDL_Window;

// Before SDL starts: SIGTERM, SIGINT and SIGHUP end the program whatever it
// is doing, instead of being queued as a quit that a stuck frame never reads.
void watchsignals();

// Once the window exists: a lost connection to its display ends the program
// with "grainpit: lost the display: <reason>" and status 1.
void watchdisplay(SDL_Window* window);

// Ends the program if the display's connection has failed. Called around
// every event pump: a library handed a dead connection may loop on it.
void checkdisplay();
