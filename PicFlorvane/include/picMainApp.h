#pragma once

// The main window's application state. Boxes and dialogs of the window's thread hold its display
// while they are open; what could not be shown meanwhile waits for the last of them to close, and
// the window hears of that moment.

#include "guiContainer.h"

#include <functional>

class picMainApp final : public guiApp {
public:
    // displayFree runs on the window's thread each time the last hold of the display ends; it must
    // not throw.
    picMainApp(CWnd* parent, const char* id, const char* label, std::function<void()> displayFree);

    void dlgDispUnlock() override;

private:
    std::function<void()> m_displayFree;
};
