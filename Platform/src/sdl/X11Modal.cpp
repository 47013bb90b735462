/*
 * Marks an SDL window as modal or not modal under X11, and does nothing for a null window or one
 * on another kind of desktop. Before the window is shown, the code rewrites the _NET_WM_STATE
 * property itself. After that, it asks the window manager to make the change, using a client
 * message sent to the root window.
 */
#include "sdl/X11Modal.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace plat::sdl {

namespace {

constexpr long kRemove = 0, kAdd = 1;
constexpr long kFromApplication = 1;

// The states in the window's property, which SDL wrote when it made the window.
std::vector<Atom> statesOf(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> states;
    // This reads at most 64 atoms from offset 0 and leaves the property in place. A missing
    // property, or one of another type or format, gives an empty list. Replacing that list then
    // writes only the modal state.
    if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && type == XA_ATOM && format == 32)
        states.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data)
        XFree(data);
    return states;
}

} // namespace

void stateModal(SDL_Window* window, bool modal)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    const Atom property = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom state = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    // Once the window is shown, the window manager owns _NET_WM_STATE, so the state is requested
    // from it rather than written.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xwindow;
        e.xclient.message_type = property;
        e.xclient.format = 32;
        e.xclient.data.l[0] = modal ? kAdd : kRemove;
        e.xclient.data.l[1] = long(state);
        // Following EWMH, l[0] is the action and l[1] is the state. l[2] stays zero because only
        // one state changes, and l[3] says a normal application asks.
        e.xclient.data.l[3] = kFromApplication;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        std::vector<Atom> states = statesOf(display, xwindow, property);
        // Erasing before adding keeps the state in the list at most once, even if it was already
        // there.
        std::erase(states, state);
        if (modal)
            states.push_back(state);
        XChangeProperty(display, xwindow, property, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
    }
    // The flush sends the request now instead of waiting for the next read of events.
    XFlush(display);
}

} // namespace plat::sdl
