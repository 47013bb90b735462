/*
 * Collects the X windows behind the given SDL windows and raises each of them in its current
 * stacking order. As a result, they end up on top while keeping their order among themselves.
 */
#include "sdl/X11Stacking.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace plat::sdl {

void raiseKeepingOrder(const std::vector<SDL_Window*>& windows)
{
    Display* display = nullptr;
    std::vector<Window> raised;
    for (SDL_Window* window : windows) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
            continue;
        display = info.info.x11.display;
        raised.push_back(info.info.x11.window);
    }
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    // The display is the one of the last X11 window found, and with no X11 window nothing happens.
    // Raising the matches from the bottom up puts each one above the one raised before it.
    if (!display || !XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return;
    // The children of the root come bottom first.
    for (unsigned int i = 0; i < count; ++i)
        if (std::find(raised.begin(), raised.end(), children[i]) != raised.end())
            XRaiseWindow(display, children[i]);
    if (children)
        XFree(children);
    // The flush sends the raises now.
    XFlush(display);
}

} // namespace plat::sdl
