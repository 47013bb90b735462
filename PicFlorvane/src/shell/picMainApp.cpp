/*
 * Application object that calls a given callback whenever a display unlock leaves the display
 * fully unlocked.
 */
#include "picMainApp.h"

#include <utility>

picMainApp::picMainApp(CWnd* parent, const char* id, const char* label, std::function<void()> displayFree)
    : guiApp(parent, id, label), m_displayFree(std::move(displayFree))
{
}

void picMainApp::dlgDispUnlock()
{
    guiApp::dlgDispUnlock();
    if (!IsDlgDispLocked() && m_displayFree)
        m_displayFree();
}
