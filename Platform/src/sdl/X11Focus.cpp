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

// The focus's move to a popup and back: its events are those of the two windows from the request
// that showed the popup on; with the focus on no window or following the pointer before, those of
// the windows under the pointer too.
struct FocusMove {
    unsigned long since;
    Window popup;
    Window before;
};

Bool isOfFocusMove(Display*, XEvent* e, XPointer arg)
{
    const auto* move = reinterpret_cast<const FocusMove*>(arg);
    if ((e->type != FocusIn && e->type != FocusOut) || e->xany.serial < move->since)
        return False;
    const bool ofAWindow = move->before != None && move->before != PointerRoot;
    return !ofAWindow || e->xfocus.window == move->popup || e->xfocus.window == move->before;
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
    FocusMove move{NextRequest(display), xwindow, None};
    SDL_ShowWindow(window);
    XGetInputFocus(display, &after, &afterRevert);
    if (after != xwindow || before == xwindow)
        return; // the popup was left without the focus, as a window manager leaves it
    // Given back before SDL reads of the change: SDL ends a pointer grab when its focus moves.
    move.before = before;
    XSetInputFocus(display, before, revert, CurrentTime);
    XSync(display, False);
    XEvent e;
    while (XCheckIfEvent(display, &e, isOfFocusMove, reinterpret_cast<XPointer>(&move))) {
    }
}

} // namespace plat::sdl
