#include "sdl/X11Focus.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace plat::sdl {

namespace {

// The X connection and window of one of SDL's windows on X11; false elsewhere.
bool x11Window(SDL_Window* window, Display*& display, Window& xwindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

// A focus event the server sent at or after the request whose serial arg points to.
Bool focusEventSince(Display*, XEvent* e, XPointer arg)
{
    return (e->type == FocusIn || e->type == FocusOut) && e->xany.serial >= *reinterpret_cast<unsigned long*>(arg);
}

} // namespace

void takeFocusIfNone(SDL_Window* window)
{
    Display* display = nullptr;
    Window xwindow = None;
    if (!(window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) || !x11Window(window, display, xwindow))
        return;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != None)
        return;
    XSetInputFocus(display, xwindow, RevertToNone, CurrentTime);
    XFlush(display);
}

void showWithoutFocus(SDL_Window* window)
{
    Display* display = nullptr;
    Window xwindow = None;
    if (!x11Window(window, display, xwindow)) {
        SDL_ShowWindow(window);
        return;
    }
    Window before = None, after = None;
    int revert = RevertToNone, afterRevert = RevertToNone;
    XGetInputFocus(display, &before, &revert);
    unsigned long shown = NextRequest(display);
    SDL_ShowWindow(window);
    XGetInputFocus(display, &after, &afterRevert);
    if (after != xwindow || before == xwindow)
        return; // a window manager runs: the popup was left without the focus
    // Given back before SDL reads of the change: SDL ends a pointer grab when its focus moves.
    XSetInputFocus(display, before, revert, CurrentTime);
    XSync(display, False);
    XEvent e;
    while (XCheckIfEvent(display, &e, focusEventSince, reinterpret_cast<XPointer>(&shown))) {
    }
}

} // namespace plat::sdl
