#pragma once

// SDL tells where the pointer is as a point in the window it names, and keeps one point for all
// of its windows: as the window under the pointer changes (a tip hidden while a click on it was
// on its way, a popup shown under the pointer), it can name the new window with the point it had
// in the old one. A menu opened at the pointer then showed at the main window's top left corner.
// The X server's own events carry the pointer's place on the screen: each mouse event that SDL
// makes of one takes that place, naming no window.

#include <SDL.h>

#include <optional>

namespace plat::sdl {

class X11PointerPlaces {
public:
    // Every X event, as SDL hands it over before the events it makes of it.
    void seeX(const void* xevent);
    // A mouse move or click SDL is about to queue: made of a pointer event of the server, it
    // gets the server's place on the screen and no window (a point on the screen).
    void place(SDL_Event& e) const;

private:
    std::optional<SDL_Point> m_onScreen; // where the last X event put the pointer, if it told
};

} // namespace plat::sdl
