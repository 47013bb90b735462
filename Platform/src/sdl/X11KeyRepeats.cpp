#include "sdl/X11KeyRepeats.h"

#include <X11/Xlib.h>

#include <utility>

namespace plat::sdl {

bool X11KeyRepeats::keep(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN: {
        const size_t key = size_t(e.key.keysym.scancode) % SDL_NUM_SCANCODES;
        m_dropText = std::exchange(m_repeat, false) && m_letGo[key];
        if (!m_dropText)
            m_letGo[key] = false;
        return !m_dropText;
    }
    case SDL_KEYUP: m_letGo[size_t(e.key.keysym.scancode) % SDL_NUM_SCANCODES] = true; return true;
    case SDL_TEXTINPUT: return !m_dropText;
    default: return true;
    }
}

// SDL hands over each X event before the events it makes of it: what it queues next comes of this
// one. Events sent by other programs are no part of the server's keys.
void X11KeyRepeats::seeX(const void* xevent)
{
    const XEvent& x = *static_cast<const XEvent*>(xevent);
    m_repeat = m_dropText = false;
    const std::optional<Release> before = std::exchange(m_lastRelease, std::nullopt);
    if (x.type == KeymapNotify) {
        // The keys held now, told as one of our windows gets the focus: releases made while the
        // focus was elsewhere (on a window gone, on none) never reached us.
        for (size_t k = 0; k < m_heldByServer.size(); ++k)
            m_heldByServer[k] = (x.xkeymap.key_vector[k / 8] >> (k % 8)) & 1;
        return;
    }
    if ((x.type != KeyPress && x.type != KeyRelease) || x.xkey.send_event)
        return;
    const unsigned keycode = x.xkey.keycode % 256;
    if (x.type == KeyRelease) {
        m_heldByServer[keycode] = false;
        m_lastRelease = Release{keycode, x.xkey.time};
        return;
    }
    // A repeat is a press of a key held down, or, where the server is not asked to tell them
    // apart, a release and a press of one time.
    m_repeat = m_heldByServer[keycode] || (before && before->keycode == keycode && before->time == x.xkey.time);
    m_heldByServer[keycode] = true;
}

} // namespace plat::sdl
