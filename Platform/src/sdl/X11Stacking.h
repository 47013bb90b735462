#pragma once

// Where no window manager runs, nothing keeps a window above the one it belongs to (an image view
// above the main window): the activated window is raised over all others, and the screen showed
// the main window where the platform, which keeps owned windows above their owner, sent the
// clicks to the view under it.

#include <SDL.h>

#include <vector>

namespace plat::sdl {

// Raises windows, shown ones of one display, to the top in the order they stand in now, without
// activating any; nothing for a window of another kind of desktop.
void raiseKeepingOrder(const std::vector<SDL_Window*>& windows);

} // namespace plat::sdl
