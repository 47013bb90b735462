/*
 * Feeds each X event to the key-repeat and pointer-place trackers, then lets them adjust or drop
 * the SDL events that follow it.
 */
#include "sdl/X11EventFilter.h"

#include <SDL_syswm.h>

namespace plat::sdl {

namespace {

int keepEvent(void* self, SDL_Event* e) { return static_cast<X11EventFilter*>(self)->keep(*e) ? 1 : 0; }

} // namespace

void X11EventFilter::install()
{
    // SDL turns off window-manager events by default, so without this no X event reaches the
    // filter.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_SetEventFilter(keepEvent, this);
}

bool X11EventFilter::keep(SDL_Event& e)
{
    if (e.type == SDL_SYSWMEVENT) {
        if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
            m_keyRepeats.seeX(&e.syswm.msg->msg.x11.event);
            m_pointerPlaces.seeX(&e.syswm.msg->msg.x11.event);
        }
        return false;
    }
    m_pointerPlaces.place(e);
    return m_keyRepeats.keep(e);
}

} // namespace plat::sdl
