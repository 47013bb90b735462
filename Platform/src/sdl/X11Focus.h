#pragma once

// Where no window manager runs, SDL gives the X input focus to each window it shows, and X gives
// it to no window at all once that window hides or goes: after a tool tip, a menu or a dialog had
// shown, the program got no key until one of its windows was shown again. The active window
// takes the focus back then.
//
// A popup takes no focus at all, as under a window manager: each time the focus moves between
// SDL's windows, SDL ends the pointer grab that a press in one of them started, and the button's
// release, let go off the program's windows, then goes to whatever lies under the pointer. A tip
// shown during a drag left the window that holds the capture without its button-up.

#include <SDL.h>

namespace plat::sdl {

// Gives window, when it is shown, the X input focus if no window has it.
void takeFocusIfNone(SDL_Window* window);

// Shows a popup's window and leaves the X input focus where it was, unseen by SDL.
void showWithoutFocus(SDL_Window* window);

} // namespace plat::sdl
