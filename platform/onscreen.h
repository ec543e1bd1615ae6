// What the backends that show a real screen (platform/sdl, platform/web)
// share in onscreen.cpp: drawing into the memory frame, input queries
// answered from the input state, and the random source. Each of those
// backends supplies pump().
#pragma once

// Processes the window messages waiting now, feeding the input state.
void pump();
