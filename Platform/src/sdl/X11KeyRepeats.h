#pragma once

// The X server repeats a key for as long as it holds it down, to whatever window has the focus.
// A key can stay down there after the program has let go of it: an automation tool sends the
// press through the server to the focused window and, once that press has closed the window,
// the release as an event of its own to the window it names, which the server never sees (or
// which fails, the window being gone). SDL lets go of the keys as the focus moves, and took the
// server's next repeat for a new press: one Escape that closed the image view closed the main
// window too. A repeat of a key that the program has let go of is no press: it is dropped, until
// the key is pressed anew.

#include <SDL.h>

#include <bitset>
#include <optional>

namespace plat::sdl {

class X11KeyRepeats {
public:
    // Every X event, as SDL hands it over before the events it makes of it.
    void seeX(const void* xevent);
    // Whether an event SDL is about to queue goes on: not the key press (and the text it typed)
    // of a repeat to drop.
    bool keep(const SDL_Event& e);

private:
    struct Release {
        unsigned keycode;
        unsigned long time;
    };

    std::bitset<256> m_heldByServer; // X key codes pressed through the server and not released there
    std::bitset<SDL_NUM_SCANCODES> m_letGo; // keys SDL reported up since they were last pressed
    std::optional<Release> m_lastRelease; // the X event before, if it was a release through the server
    bool m_repeat = false; // the key press SDL queues next is a repeat of the server's
    bool m_dropText = false; // the text SDL queues next comes with a dropped press
};

} // namespace plat::sdl
