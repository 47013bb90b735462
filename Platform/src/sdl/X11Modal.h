#pragma once

// A modal box is told to the window manager as one (_NET_WM_STATE_MODAL, beside the owner that
// WM_TRANSIENT_FOR names): a click on its owner, which takes no input while the box is open,
// gives the keyboard to the box.

#include <SDL.h>

namespace plat::sdl {

// Adds the state to window or takes it away: in the window's property before it is first shown,
// by a request to the window manager after.
void stateModal(SDL_Window* window, bool modal);

} // namespace plat::sdl
