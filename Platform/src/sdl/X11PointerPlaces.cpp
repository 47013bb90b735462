/*
 * Remembers the screen position carried by the latest X pointer event, and rewrites the SDL mouse
 * event built from that X event to use it. The seeX call must come before place for each event.
 */
#include "sdl/X11PointerPlaces.h"

#include <X11/Xlib.h>

namespace plat::sdl {

void X11PointerPlaces::seeX(const void* xevent)
{
    const XEvent& x = *static_cast<const XEvent*>(xevent);
    switch (x.type) {
    case MotionNotify: m_onScreen = SDL_Point{x.xmotion.x_root, x.xmotion.y_root}; break;
    case ButtonPress:
    case ButtonRelease: m_onScreen = SDL_Point{x.xbutton.x_root, x.xbutton.y_root}; break;
    case EnterNotify:
    case LeaveNotify: m_onScreen = SDL_Point{x.xcrossing.x_root, x.xcrossing.y_root}; break;
    // Any other X event clears the place, so SDL events not made from a pointer event keep SDL's
    // own coordinates.
    default: m_onScreen.reset(); break;
    }
}

void X11PointerPlaces::place(SDL_Event& e) const
{
    if (!m_onScreen)
        return;
    switch (e.type) {
    case SDL_MOUSEMOTION:
        // A window ID of 0 marks x and y as a point on the screen.
        e.motion.windowID = 0;
        e.motion.x = m_onScreen->x;
        e.motion.y = m_onScreen->y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        e.button.windowID = 0;
        e.button.x = m_onScreen->x;
        e.button.y = m_onScreen->y;
        break;
    default: break;
    }
}

} // namespace plat::sdl
