// A window of this program that another program's window covers, asked to the front again: raise
// makes a captioned window "Vantrel raise check" and makes it the foreground window, maps a window
// of a second connection to the desktop over it, then calls SetForegroundWindow on it once more.
// It prints "covered" once the other window stands above its own, then "above" or "below": where
// its window stands after the call. Status 0 when it could tell, 1 when the desktop failed it.

#include "HelperClass.h"

#include "sdl/SdlDisplay.h"

#include "plat/focus.h"
#include "plat/message.h"
#include "plat/window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kTitle = "Vantrel raise check";

void pumpPending()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Where window stands among the desktop's top-level windows, bottom first; -1 when it is none.
int stackPlace(Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return -1;
    int place = -1;
    for (unsigned i = 0; i < count; ++i)
        if (children[i] == window)
            place = int(i);
    XFree(children);
    return place;
}

// The desktop's window of hwnd, with the connection that made it; every request of that
// connection is taken by the server once this returns.
Window desktopWindow(HWND hwnd, Display** connection)
{
    SDL_Window* shown = plat::sdl::sdlDisplay() ? plat::sdl::sdlDisplay()->sdlWindowOf(hwnd) : nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!shown || !SDL_GetWindowWMInfo(shown, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    *connection = info.info.x11.display;
    XSync(*connection, False);
    return info.info.x11.window;
}

int fail(const char* what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
    return 1;
}

} // namespace

int main()
{
    HWND hwnd = CreateWindowExA(0, registerHelperClass("VantrelRaiseCheck", DefWindowProcA), kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
        nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
        return fail("no window");
    SetForegroundWindow(hwnd);
    pumpPending();
    Display* ours = nullptr;
    const Window shown = desktopWindow(hwnd, &ours);
    Display* other = XOpenDisplay(nullptr);
    if (!shown || !other)
        return fail("no desktop");

    const Window cover = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 400, 300, 0, 0, 0);
    XMapRaised(other, cover);
    XSync(other, False);
    if (stackPlace(other, cover) < stackPlace(other, shown))
        return fail("not covered");
    std::printf("covered\n");

    SetForegroundWindow(hwnd);
    pumpPending();
    desktopWindow(hwnd, &ours);
    std::printf("%s\n", stackPlace(other, shown) > stackPlace(other, cover) ? "above" : "below");
    std::fflush(stdout);

    XDestroyWindow(other, cover);
    XCloseDisplay(other);
    DestroyWindow(hwnd);
    pumpPending();
    return 0;
}
