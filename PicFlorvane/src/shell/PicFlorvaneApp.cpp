#include "PicFlorvane.h"

#include "PicFlorvaneDlg.h"
#include "picCaught.h"
#include "picInstanceMsg.h"
#include "picRegistryNotices.h"

#include "vbDnCenter.h"
#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbFileTools.h"
#include "vbLog.h"
#include "vbRegEngine.h"
#include "vbRegKey.h"
#include "vbSecurity.h"
#include "vbVersion.h"

#include "plat/errors.h"
#include "plat/folders.h"
#include "plat/handles.h"
#include "plat/message.h"
#include "plat/msgbox.h"
#include "plat/named.h"
#include "plat/process_ids.h"
#include "plat/registry.h"
#include "plat/shell.h"
#include "plat/sync.h"
#include "plat/thread.h"
#include "plat/time.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSource = "PicFlorvane";
constexpr const char* kSemaphoreName = "KVX.PicFlorvane";
constexpr const char* kShortcutFolder = "Corlund/";
constexpr const char* kShortcutName = "PicFlorvane.desktop";
constexpr const char* kFileTypeKey = ".picf";
constexpr const char* kFileClassKey = "PicFlorvaneFile";
constexpr const char* kTreeKey = "PicFlorvane";
constexpr const char* kFileDescription = "PicFlorvane file :-)";
constexpr const char* kMimeType = "application/x-picflorvane";
constexpr const char* kFilePattern = "*.picf";
// A running instance stores its tree and stops its engines before it lets go of the semaphore.
// Its close may wait for other processes twice, ten seconds each: its last save for one that holds
// the registry file, the merge of the log for one that reads it; a few seconds more stop it. A start
// that asks it to end, or finds it ending, waits that long.
constexpr DWORD kStopWaitMs = 25000;
constexpr DWORD kStopRepeatMs = 1000;
// How long the end gives the downloads to end.
constexpr DWORD kDownloadStopWaitMs = 3000;

HRESULT lastErrorHR() { return HRESULT_FROM_WIN32(GetLastError()); }

// Traced only: the switch lines appear when the plug-in centre's trace is on.
void traceLine(const vbString& text)
{
    if (vbHotPlugTraceLevel() >= 0)
        vbRelOutput("HOTPLUG: " + text, true);
}

bool isSwitch(const char* text, const char* a, const char* b)
{
    const vbString s(text);
    return s.CompareNoCase(a) == 0 || (b && s.CompareNoCase(b) == 0);
}

// Registration never stops the program: what fails is written to the log.
template <class Step>
void traced(Step step, int line)
{
    try {
        step();
    } catch (...) {
        picTraceCaught(kSource, line);
    }
}

// One transaction, waiting as long as a last save does for another process that holds the file:
// the tree goes whole or stays whole. Without the file no tree is stored, and opening the registry
// would make the file only to find nothing in it.
void removeStoredTree()
{
    struct stat file {};
    if (::stat(plat::registryUserFile().c_str(), &file) != 0 && errno == ENOENT)
        return;
    plat::RegistryTransaction transaction(HKEY_CURRENT_USER, plat::RegistryWait::full);
    vbRegKey(vbRegVantUser, kTreeKey).DeleteKey(true, false);
    const LONG rc = transaction.commit();
    if (rc != ERROR_SUCCESS)
        throw new vbEsys(true, static_cast<HRESULT>(rc), "removeStoredTree() : the registry refused the removal (%ld)",
            static_cast<long>(rc));
}

vbString shortcutFolder() { return vbGetShellFolder(CSIDL_COMMON_PROGRAMS, false) + kShortcutFolder; }

// Whether a running instance holds the semaphore; looking does not make it.
bool instanceRuns()
{
    HANDLE semaphore = OpenSemaphoreA(SYNCHRONIZE, FALSE, kSemaphoreName);
    if (semaphore)
        CloseHandle(semaphore);
    return semaphore != nullptr;
}

// Whether every other instance has ended: each is asked to stop, again now and then for one whose
// window did not listen yet, and waited for a few seconds.
bool stopOtherInstances()
{
    const DWORD start = GetTickCount();
    for (DWORD asked = start;; Sleep(100)) {
        if (!instanceRuns())
            return true;
        const DWORD now = GetTickCount();
        if (now - start >= kStopWaitMs)
            return false;
        if (now - asked >= kStopRepeatMs) {
            postStopToInstances();
            asked = now;
        }
    }
}

// The person who started the program learns why it did not do what was asked: the log and a
// message box may both be out of sight.
void tellOnStderr(const vbString& text) { std::fprintf(stderr, "PicFlorvane: %s\n", text.c_str()); }

// A person who started the program from the desktop's menu sees no standard error. Without a
// display there is nothing to show a box on, and trying would only add the display's complaint.
bool canShowBox()
{
    const char* headless = std::getenv("VANTREL_HEADLESS");
    const char* display = std::getenv("DISPLAY");
    return (headless && std::strcmp(headless, "1") == 0) || (display && *display);
}

// A read that cannot be stopped (a file that never answers: a hung share, a pipe with no writer)
// holds its download worker, whose close the centre's stop would wait for beyond half a minute,
// and which may wake in the middle of the process's end. When the program is the engines' last
// user, the downloads get a few seconds to end, and the centre is stopped before the engines: a
// read that moves ends at its next piece instead of holding up the unload of the plug-in that
// decodes it. Answers the workers left waiting on a source that does not answer, 0 when none is.
LONG endDownloads()
{
    if (g_vbEngineCenter.GetUseCount() != 1 || !g_vbDnCenter.isNowStarted())
        return 0;
    return g_vbDnCenter.StopForEnd(kDownloadStopWaitMs);
}

// Why the held downloads are left behind: their sources do not answer, or (a plug-in that decodes
// for long, a worker that does not look at its stop) they did not stop in the end's time.
vbString leftBehind(LONG held)
{
    const bool one = held == 1;
    if (g_vbDnCenter.GetThreadStalledCount() >= held)
        return one ? " download whose source does not answer cannot be stopped and is left behind"
                   : " downloads whose sources do not answer cannot be stopped and are left behind";
    return one ? " download that did not stop in time is left behind"
               : " downloads that did not stop in time are left behind";
}

// The window's end merged the registry's logs and let go of its files, but whatever ran since
// may have opened them again: a read stopped by the end throws, and its trace reads the exception
// switches in the machine registry. An end at once runs no exit handler, whose close would merge
// and remove the log and its index: they would stay beside the file.
void closeRegistry()
{
    for (const std::string& text : plat::registryClose())
        tellOnStderr(text.c_str());
}

// What each shared object that a start makes is, and what it is for, in words a person knows;
// found by a part of its name (the message queue's wake-up event is named after the process).
struct SharedObjectUse {
    const char* namePart;
    const char* what;
    const char* use;
};
constexpr SharedObjectUse kSharedObjectUses[] = {
    {kSemaphoreName, "The shared object ", ", by which a start finds a running PicFlorvane,"},
    {".names.lock", "The lock ", ", by which running programs take turns to make their shared objects,"},
    {".VantrelHeapMutex", "The shared object ",
        ", by which running programs take turns at the messages they send each other,"},
    {".VantrelHeapFile", "The shared object ", ", which holds the messages that running programs send each other,"},
    {".VantrelQ", "The shared object ", ", by which this PicFlorvane learns that another program sent it a message,"},
};

// The line of a start that failed: a shared object whose making failed so is named, with what
// it is for and the folder it was to be made in (whose disk may be full), rather than by the call
// that failed.
vbString caughtStartFailure()
{
    const plat::NamedObjectNotMade object = plat::lastNamedObjectNotMade();
    if (object.name.empty() || !picCaughtWin32Error(object.error))
        return picCaughtMessageWithReason();
    const SharedObjectUse* use = std::find_if(std::begin(kSharedObjectUses), std::end(kSharedObjectUses),
        [&object](const SharedObjectUse& u) { return object.name.find(u.namePart) != std::string::npos; });
    const bool known = use != std::end(kSharedObjectUses);
    vbString text = vbString(known ? use->what : "The shared object ") + object.name.c_str() + (known ? use->use : "")
        + " could not be made in " + object.folder.c_str();
    const vbString reason = picCaughtReason();
    return reason.IsEmpty() ? text : text + ": " + reason;
}

// An end at once (_exit) closes no handle, and a thread held on a source that does not answer keeps
// the process's files open past its end: the files of the shared objects in the runtime folder (the
// semaphore; the message queue's heap, mutex and wake-up event, this one named after the process)
// would stay there for good, whether this process alone held them or another one did too (a start
// that asked for this end, which finds them still held at its own). They go as a normal end lets
// them go.
void releaseRuntimeObjects() { plat::letGoOfNamedObjects(); }

} // namespace

BEGIN_MESSAGE_MAP(CPicFlorvaneApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CPicFlorvaneApp::CPicFlorvaneApp() = default;

CPicFlorvaneApp::~CPicFlorvaneApp()
{
    if (m_hSemaphore)
        CloseHandle(m_hSemaphore);
    m_files.RemoveAll();
    traced([this] { m_engineUse.StopUse(); }, __LINE__);
}

void CPicFlorvaneApp::parseCommandLine()
{
    m_bUnregister = m_bRegister = m_bAutomation = m_bRun = false;
    m_bShow = true;
    m_files.RemoveAll();
    for (int i = 1; i < __argc; ++i) {
        const char* arg = __argv[i];
        if (arg[0] != '-') {
            // A path, absolute ("/...") or not: only project files are kept.
            if (vbGetFileExt(arg, false).CompareNoCase("picf") == 0)
                m_files.Add(vbGetFullPath(arg));
            else
                vbRelOutput(vbString("PICF cmd line : ignored param : ") + arg, true);
            continue;
        }
        const char* name = arg + 1;
        if (isSwitch(name, "Unregister", "UnregServer"))
            m_bUnregister = true;
        else if (isSwitch(name, "Register", "RegServer"))
            m_bRegister = true;
        else if (isSwitch(name, "Embedding", "Automation"))
            m_bAutomation = true;
        else if (isSwitch(name, "Show", nullptr))
            m_bShow = true;
        else if (isSwitch(name, "Hide", nullptr))
            m_bShow = false;
        else {
            traceLine(vbString("PICF cmd line : ignored switch : ") + name);
            // A mistyped switch (-Unregistr) would otherwise start the program as if unasked.
            tellOnStderr(vbString("unknown switch ") + arg + " ignored");
        }
    }
    if (m_bRegister)
        m_bUnregister = false;
    if (m_bRegister)
        traceLine("PICF cmd line : register asked");
    if (m_bUnregister)
        traceLine("PICF cmd line : unregister asked");
    if (m_bAutomation)
        traceLine("PICF cmd line : automation launch");
    if (m_bShow)
        traceLine("PICF cmd line : client asks PicFlorvane to show its window");
    m_bRun = !((m_bRegister && !m_bAutomation && !m_bShow) || m_bUnregister);
}

BOOL CPicFlorvaneApp::InitInstance()
{
    try {
        g_pvbLogFileName = "c:\\picfV5108.log";
        m_engineUse.StartUse(&g_vbEngineCenter, false);
        m_pMainWnd = nullptr;
        if (!AfxOleInit())
            throw new vbEsys(lastErrorHR(), "AfxOleInit() failure");
        AfxEnableControlContainer();
        Enable3dControls();
        parseCommandLine();
        // An automation client needs no window: on a machine without a desktop it is served all the same.
        if (m_bAutomation && !std::getenv("DISPLAY"))
            setenv("VANTREL_HEADLESS", "1", 0);
        OtherInstance other = m_bRun ? findOtherInstance() : OtherInstance::none;
        // A window that stops listening before it has the files leaves this start to wait for its
        // end and run in its place, or to hand them over to the window that listens next.
        while (other == OtherInstance::serving) {
            if (m_bAutomation)
                throw new vbEsys("PICf already launched and com need to instanciate a new application");
            g_vbEngineCenter.Start();
            postShowToInstances();
            if (handOverFiles())
                return FALSE;
            other = findOtherInstance();
        }
        if (other == OtherInstance::notGone) {
            failStart(vbStringFormat("another PicFlorvane is still starting or ending and did not end within %u "
                                     "seconds: start the program again once it has ended",
                unsigned(kStopWaitMs / 1000)));
            return FALSE;
        }
        if (m_bUnregister)
            unregisterProgram();
        else if (m_bRegister)
            traced([this] { registerProgram(); }, __LINE__);
        if (m_bRun)
            runMainWindow();
    } catch (...) {
        // A registry file that could not be used is told once, by its line naming the file and why
        // (a full disk, another process that holds it): a call refused for want of room, or one the
        // registry could not serve from its file, is that fault.
        const bool toldByRegistry = (picCaughtFullDisk() && plat::registryToldFullDisk())
            || (picCaughtRegistryIoFailure() && plat::registryToldUnusable());
        const vbString why = toldByRegistry ? vbString() : caughtStartFailure();
        // The shared objects that a start makes live in the runtime folder: what the registry
        // could not merge on that disk at the end is this fault again.
        if (!toldByRegistry && picCaughtFullDisk())
            plat::registryNoteFullDisk(plat::vantrelFolder(plat::Folder::Runtime, false));
        m_bFullDisk = picCaughtFullDisk() || plat::registryToldFullDisk();
        picShowCaught(kSource, __LINE__);
        failStart(why);
        return FALSE;
    }
    traced([this] { CWinApp::ExitInstance(); }, __LINE__);
    return TRUE;
}

int CPicFlorvaneApp::ExitInstance()
{
    LONG held = 0;
    traced([&held] { held = endDownloads(); }, __LINE__);
    if (held > 0) {
        // What the person made is stored by now (the tree, at the window's end): the process ends
        // at once, leaving the held workers behind, and the engines that would wait for them.
        const int status = CWinApp::ExitInstance();
        vbRelOutput(vbString("PICF exit : ") + vbString(held) + leftBehind(held), true);
        closeRegistry();
        std::fflush(nullptr);
        releaseRuntimeObjects();
        _exit(m_bFailed ? 1 : status);
    }
    traced([this] { m_engineUse.StopUse(); }, __LINE__);
    // A first start that failed so would otherwise leave registry files that hold nothing of the
    // person's, an empty file or a log that the full disk kept from its file, and the folders it
    // made for them and for its shared objects. Its log, which tells what happened, stays.
    if (m_bFullDisk)
        removeWhatTheStartMade();
    const int status = CWinApp::ExitInstance();
    return m_bFailed ? 1 : status;
}

// A running instance whose window does not listen (it is starting, or its window has closed and it
// ends) would drop what this start hands over, and its end may take a while: this start waits, for
// as long as such an end may take, until it listens or has gone.
CPicFlorvaneApp::OtherInstance CPicFlorvaneApp::findOtherInstance()
{
    const DWORD start = GetTickCount();
    for (bool told = false;; Sleep(100)) {
        if (!otherInstanceRuns())
            return OtherInstance::none;
        if (picHandOverMark::IsHeld())
            return OtherInstance::serving;
        CloseHandle(m_hSemaphore);
        m_hSemaphore = nullptr;
        if (GetTickCount() - start >= kStopWaitMs)
            return OtherInstance::notGone;
        if (!told)
            vbRelOutput("PICF start : the running PicFlorvane is starting or ending: this start waits for it", true);
        told = true;
    }
}

bool CPicFlorvaneApp::handOverFiles()
{
    if (m_files.GetSize() == 0)
        return true;
    picHandOverAnswer answer;
    postImportToInstances(m_files, m_files.GetSize(), GetCurrentProcessId());
    vbRelOutput(vbString("PICF start : ") + vbString(m_files.GetSize())
            + " file(s) handed over: this start waits for the running PicFlorvane to take them",
        true);
    switch (answer.Wait(kStopWaitMs)) {
    case picHandOverAnswer::Outcome::taken:
        m_files.RemoveAll();
        return true;
    case picHandOverAnswer::Outcome::unanswered:
        failStart(vbStringFormat("the running PicFlorvane did not take the files within %u seconds: it may still ask "
                                 "about them, else open them in it",
            unsigned(kStopWaitMs / 1000)));
        return true;
    case picHandOverAnswer::Outcome::dropped:
        break;
    }
    vbRelOutput("PICF start : the running PicFlorvane stopped listening before it took the files", true);
    // Held, the semaphore would outlive that program's end for this start's next look.
    CloseHandle(m_hSemaphore);
    m_hSemaphore = nullptr;
    return false;
}

bool CPicFlorvaneApp::otherInstanceRuns()
{
    const vbSecurity security(vbIs95os() ? vbSecurityTypeNone : vbSecurityTypeNullDacl);
    vbSecurityAttr attributes(security, false);
    m_hSemaphore = CreateSemaphoreA(&attributes, 1, 1, kSemaphoreName);
    if (!m_hSemaphore)
        throw new vbEsys(lastErrorHR(), "CreateSemaphore() failure");
    return GetLastError() == ERROR_ALREADY_EXISTS;
}

void CPicFlorvaneApp::removeWhatTheStartMade()
{
    plat::registryRemoveNewFiles();
    // The engines have let go of their shared objects; the semaphore goes with them, so that the
    // names lock is left alone in the runtime folder.
    if (m_hSemaphore)
        CloseHandle(m_hSemaphore);
    m_hSemaphore = nullptr;
    plat::removeUnusedNamesLock();
    plat::removeEmptyFoldersMade();
}

void CPicFlorvaneApp::unregisterProgram()
{
    // A running instance writes its whole tree back when it ends: it must end first. The stop
    // travels through the message engine, which a start without a window has not started. With no
    // instance to stop the engines stay as they are: their start reads the user's registry, which
    // would make its file on a home that has none.
    bool alone = !instanceRuns();
    if (!alone) {
        g_vbEngineCenter.Start();
        postStopToInstances();
        alone = stopOtherInstances();
    }
    traced(
        [] {
            const vbString folder = shortcutFolder();
            vbDeleteFile(folder + kShortcutName, false);
            vbDeleteDir(folder, false);
            vbRegKey(vbRegClassesRoot, kFileTypeKey).DeleteKey(true, false);
            vbRegKey(vbRegClassesRoot, kFileClassKey).DeleteKey(true, false);
            const HRESULT hr = vntUnregisterFileType(kMimeType);
            if (FAILED(hr))
                throw new vbEsys(hr, "vntUnregisterFileType() failure");
        },
        __LINE__);
    if (!alone) {
        failStart(vbStringFormat("a running PicFlorvane did not end within %u seconds: the stored project tree is kept",
            unsigned(kStopWaitMs / 1000)));
        return;
    }
    try {
        removeStoredTree();
    } catch (...) {
        picTraceCaught(kSource, __LINE__);
        const std::string refused = plat::registryWriteFailure(HKEY_CURRENT_USER);
        const vbString reason = refused.empty() ? picCaughtMessage() : vbString(refused.c_str());
        failStart("the stored project tree could not be removed from " + vbString(plat::registryUserFile().c_str())
            + " (" + reason + "): it is kept");
    }
}

// Whatever the fault and wherever the start met it, the person learns it alike: the lines on
// stderr, and on a desktop one box of the same words, which the end waits for.
void CPicFlorvaneApp::failStart(const vbString& why)
{
    m_bFailed = true;
    // The registry wrote what it met on stderr as it happened: a file that cannot be used is the
    // reason itself.
    std::string text;
    const auto addLine = [&text](std::string_view line) {
        if (!text.empty())
            text += '\n';
        text += line;
    };
    for (const std::string& notice : plat::registryTakeNotices())
        addLine(notice);
    if (!why.IsEmpty()) {
        tellOnStderr(why);
        addLine(why.c_str());
    }
    // An automation start is made by a client program, which waits for it: nobody would answer.
    if (!text.empty() && !m_bAutomation && canShowBox())
        MessageBoxA(nullptr, text.c_str(), "PicFlorvane", MB_OK | MB_ICONERROR);
}

void CPicFlorvaneApp::registerProgram()
{
    const vbString folder = shortcutFolder();
    vbMakeDir(folder, true);
    const vbString program = vbGetFilePath(HINSTANCE(nullptr));
    vbCreateShortCut(folder + kShortcutName, vbGetProductName(nullptr, true), program, "-Show");

    vbRegKey type(vbRegClassesRoot, kFileTypeKey);
    type.SetValue("execPath", vbVariant(program));
    type.SetDefaultValue(vbVariant(kFileClassKey));

    vbRegKey fileClass(vbRegClassesRoot, kFileClassKey);
    fileClass.SetDefaultValue(vbVariant(kFileDescription));
    vbRegKey(fileClass, "DefaultIcon").SetDefaultValue(vbVariant(program + ",0"));
    vbRegKey open(fileClass, "shell\\open");
    open.SetDefaultValue(vbVariant("Import file in PicFlorvane"));
    vbRegKey(open, "command").SetDefaultValue(vbVariant(program + " \"%1\""));

    // What the desktop reads: the menu entry above also opens the files of the type.
    const HRESULT hr = vntRegisterFileType(kMimeType, kFilePattern, kFileDescription, (folder + kShortcutName).c_str());
    if (FAILED(hr))
        throw new vbEsys(hr, "vntRegisterFileType() failure");
}

void CPicFlorvaneApp::runMainWindow()
{
    // A registry file that cannot be used (the disk leaves no room, another process holds it) is a
    // start fault as any other: the window would fail on it later, with other words.
    if (plat::registryToldUnusable()) {
        m_bFullDisk = plat::registryToldFullDisk();
        failStart(vbString());
        return;
    }
    // A registry file found damaged at start: the person learns it before the tree shows less.
    picShowRegistryNotices();
    g_vbEngineCenter.Start();
    CPicFlorvaneDlg dlg;
    dlg.SetPendingImports(m_files);
    m_pMainWnd = &dlg;
    try {
        const INT_PTR result = dlg.DoModal(m_bShow);
        // A loop ended by a quit (SIGTERM) answers -1 too, and leaves the quit queued.
        MSG quit;
        m_bFailed = result == -1 && !PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
    } catch (...) {
        picShowCaught(kSource, __LINE__);
    }
    m_pMainWnd = nullptr;
}
