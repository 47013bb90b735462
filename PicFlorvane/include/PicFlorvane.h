#pragma once

// The application object: everything before the main window opens and after it closes. It names
// the log, binds the process to the engine centre, reads the command line, keeps the program a
// single instance (a second start hands its files to the first one and ends, or waits for one that
// is ending and takes its place), registers or unregisters the ".picf" file type and the menu
// entry, and runs the main window modally.

#include "vbArray.h"
#include "vbEngine.h"
#include "vbString.h"

#include "plat/afxwin.h"

class CPicFlorvaneApp : public CWinApp {
public:
    CPicFlorvaneApp();
    // Closes the instance semaphore and releases the engine centre if the program's end did not
    // (the last release stops every engine of the process).
    ~CPicFlorvaneApp() override;
    CPicFlorvaneApp(const CPicFlorvaneApp&) = delete;
    CPicFlorvaneApp& operator=(const CPicFlorvaneApp&) = delete;

    // False when the process is to end at once (handed over, or failed before the window); true
    // once the main window has closed.
    BOOL InitInstance() override;
    // The program's end, before main returns: the engines stop here, and the plug-ins unload
    // through their own path while every library still runs normally.
    // Answers the process's status: 1 when the start failed (the main window could not be made,
    // the start was refused, a running instance did not end for unregistering).
    int ExitInstance() override;

    // The flags and the project files of the process arguments.
    void parseCommandLine();

    bool IsUnregister() const { return m_bUnregister; }
    bool IsRegister() const { return m_bRegister; }
    bool IsAutomation() const { return m_bAutomation; }
    bool IsShow() const { return m_bShow; }
    bool IsRun() const { return m_bRun; }
    const vbArray<vbString>& GetFiles() const { return m_files; }

    DECLARE_MESSAGE_MAP()

private:
    // Whether another instance runs and takes this start's hand-over (serving), none does (this
    // start holds the semaphore now), or one that does not take it did not end in time (notGone).
    enum class OtherInstance { none, serving, notGone };
    OtherInstance findOtherInstance();
    // The serving instance is handed this start's files: true when the start is done (no files,
    // its window took them, or it did not answer, said on stderr), false when its window stopped
    // listening without them (the start then looks for it anew).
    bool handOverFiles();
    // Whether another instance holds the semaphore; the handle is kept either way.
    bool otherInstanceRuns();
    void unregisterProgram();
    void registerProgram();
    void runMainWindow();
    // A start that cannot go on: why (empty when the registry told it as it happened) goes to
    // stderr, a box shows it with the registry's notices where there is a display, and the
    // status will be 1.
    void failStart(const vbString& why);
    // What a start that failed for want of room made and left nothing in goes: the registry files
    // it made, the names lock of its runtime folder and the folders it made (its log stays).
    void removeWhatTheStartMade();

    vbUseEngineCenter m_engineUse;
    bool m_bUnregister = false;
    bool m_bRegister = false;
    bool m_bAutomation = false;
    bool m_bShow = true;
    bool m_bRun = false;
    bool m_bFailed = false;
    // The start failed for want of room: it leaves nothing behind that it made but its log.
    bool m_bFullDisk = false;
    vbArray<vbString> m_files;
    HANDLE m_hSemaphore = nullptr;
};
