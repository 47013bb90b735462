#pragma once

// SDL hands every X event of the display to this filter, on the thread that reads them, before
// the events it makes of it; the filter mends what SDL makes of keys and of the pointer's place.

#include "sdl/X11KeyRepeats.h"
#include "sdl/X11PointerPlaces.h"

#include <SDL.h>

namespace plat::sdl {

class X11EventFilter {
public:
    // From now on, every event SDL queues passes here first (on any video driver: only X11
    // hands over X events, and without them nothing is changed).
    void install();
    // Whether an event SDL is about to queue goes on, changed where it must: the X events
    // themselves do not.
    bool keep(SDL_Event& e);

private:
    X11KeyRepeats m_keyRepeats;
    X11PointerPlaces m_pointerPlaces;
};

} // namespace plat::sdl
