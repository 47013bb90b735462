#pragma once

// A change pass of the main window handles what is queued before it walks the tree. A test's
// script started from inside one (a worker told of a change just as the window came up) would
// wait there for assemblies and pages that only a walk asks for, and none comes until the pass
// is over: the script is held back while a pass runs and its message posted again once the pass
// ends, so that it runs from the window's own loop.

#include "plat/message.h"

#include <utility>

namespace pic::test {

class PicScriptGate {
public:
    // The window's change pass, which it posts to itself.
    static constexpr UINT kChangePass = WM_APP + 2;

    explicit PicScriptGate(UINT scriptMessage) : m_scriptMessage(scriptMessage) { }

    // Whether the script may run now; if not, its message comes again once the pass ends.
    bool mayRun()
    {
        if (m_passes == 0)
            return true;
        m_held = true;
        return false;
    }

    // The window's handling of a change pass, by handling().
    template <class Handling>
    LRESULT pass(HWND window, Handling&& handling)
    {
        ++m_passes;
        const LRESULT result = handling();
        if (--m_passes == 0 && std::exchange(m_held, false))
            ::PostMessageA(window, m_scriptMessage, 0, 0);
        return result;
    }

private:
    const UINT m_scriptMessage;
    int m_passes = 0;
    bool m_held = false;
};

} // namespace pic::test
