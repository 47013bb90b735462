/*
 * Manages the life of one plug-in module. It loads the module when the centre asks, remembers why
 * a load failed and when a retry may help, lends the module's create entry to object creation, and
 * unloads the module only after running work has ended and the module agrees. The re-entrant
 * update hold keeps loads and unloads of one record to one thread at a time. The record lock
 * guards the flags and is released around calls into the module, the centre or listeners. A
 * failure is kept as a negative m_status with its words. Failures the module file explains stay
 * until a registration, a check, or the appearance of a module the loader searched for; askAgain
 * lifts the others.
 */
#include "vbHotPlugin.h"

#include "hotplug/vbHotPlugTrace.h"
#include "hotplug/vbHotPlugWait.h"

#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbMsg.h"
#include "vbStrUtil.h"

#include "plat/errors.h"
#include "plat/file.h"
#include "plat/module.h"
#include "plat/thread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Each unload phase gives up after 50 turns, which with the 100 ms sleep is about five seconds of
// sleeping, plus the time spent pumping messages.
constexpr int kMaxTurns = 50;
constexpr DWORD kTurnSleepMs = 100;

typedef vbHotPlugHold<vbHotPlugType::Plugin, &vbHotPlugType::Plugin::lockUpdateCall,
    &vbHotPlugType::Plugin::unlockUpdateCall>
    UpdateHold;

// A failure is never reported as 0, which reads as success: without a system error it is E_FAIL.
HRESULT failureHR(HRESULT hr) { return hr < 0 ? hr : E_FAIL; }

HRESULT lastErrorHR()
{
    const DWORD err = GetLastError();
    // The system error becomes a failure HRESULT with the 0x8007 prefix, so error 2 gives
    // 0x80070002; no error at all gives E_FAIL.
    return err ? static_cast<HRESULT>(0x80070000u | (err & 0xFFFFu)) : E_FAIL;
}

// A load the system loader refused: its words follow the system's text for the code, as they
// name what it missed (a module the plug-in needs), which the code alone does not.
vbEsys* loaderRefusal(HRESULT hr, const vbString& text)
{
    auto* e = new vbEsys(hr, text.c_str());
    const std::string words = plat::lastModuleLoadWords();
    if (!words.empty()) {
        const char* code = e->GetHRmsg();
        e->SetHRmsg(code ? vbString(code) + " " + words.c_str() : vbString(words.c_str()));
    }
    return e;
}

// What the words of a refusal that only a registration lifts end with.
const char* const kUntilRegistered = "It stays refused until the plug-in is registered again.";

// E_FAIL, for example, gives "-2147467259:" followed by vbFormatErr's text for it.
vbString statusText(HRESULT status) { return vbString(static_cast<int>(status)) + ":" + vbFormatErr(status); }

// A load of a module that failed with one of these system errors met the module's file as it
// stands, as the platform found it looking at the files after the failure: nothing there (nor a
// module it needs in any folder searched), nothing this user may read, no module of this machine,
// a symbol it needs missing. Any other (no file handle or memory left, an I/O error, a module it
// needs there but not opened, a mapping refused) may be gone at the next try.
bool fileExplains(HRESULT hr)
{
    // Only codes with the 0x8007 prefix qualify. 0x8007007E, a missing module, gives true, while
    // 0x8007000E, out of memory, and E_FAIL, 0x80004005, give false.
    if ((static_cast<ULONG>(hr) & 0xFFFF0000u) != 0x80070000u)
        return false;
    switch (hr & 0xFFFF) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_MOD_NOT_FOUND:
    case ERROR_PROC_NOT_FOUND:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DLL_INIT_FAILED:
        return true;
    default:
        return false;
    }
}

} // namespace

vbHotPlugType::Plugin::Plugin(vbHotPlugType* type, const GUID& id, const vbString& label) : Member(type, id, label) { }

vbHotPlugType::Plugin::~Plugin()
{
    // No exception may leave a destructor, so failures of the forced unload are only traced.
    try {
        unloadPlugin(true);
    } catch (CException* e) {
        vbTraceException(e, true, "vbHotPlugin", __LINE__);
    } catch (...) {
        vbTraceException(nullptr, false, "vbHotPlugin", __LINE__);
    }
}

bool vbHotPlugType::Plugin::GetInterface(const GUID& iid, void** ppv)
{
    // This id yields the record itself as a Plugin, not one of its interfaces.
    if (iid == IID_vbHotPlugTypePlugin) {
        *ppv = this;
        return true;
    }
    return Member::GetInterface(iid, ppv);
}

void vbHotPlugType::Plugin::_forceUnload() { Destroy(); }

void vbHotPlugType::Plugin::onBeforeDestruction(bool)
{
    try {
        // The unforced unload comes first, so the module may still refuse; failures are shown, not
        // thrown.
        unloadPlugin(false);
    } catch (CException* e) {
        vbShowException(e, true, "vbHotPlugin", __LINE__);
    }
}

void vbHotPlugType::Plugin::onDestruction(bool)
{
    try {
        // The forced unload: a module that still does not agree is forgotten without being freed.
        unloadPlugin(true);
    } catch (CException* e) {
        vbShowException(e, true, "vbHotPlugin", __LINE__);
    }
}

// --- state ---

bool vbHotPlugType::Plugin::isToCheck() const
{
    vbSectLock lock(m_pLock);
    return !m_updateNote.IsEmpty() || m_status < 0;
}

void vbHotPlugType::Plugin::check(bool bFileChanged)
{
    if (IsInDestruction())
        return;
    {
        vbSectLock lock(m_pLock);
        // Clearing the failure lets the next load try the file again.
        if (m_status < 0)
            m_status = 0;
    }
    g_vbHotPlugCenter.CheckPluginPath(m_id, bFileChanged);
}

void vbHotPlugType::Plugin::askAgain()
{
    retryIfNeededModuleThere();
    vbSectLock lock(m_pLock);
    // Only failures that arose outside the module file are lifted here.
    if (m_status < 0 && m_failedOutsideFile && !m_hModule)
        m_status = 0;
}

bool vbHotPlugType::Plugin::neededModuleThere() const
{
    // True when a file the loader searched for now exists, and false for an empty list; callers
    // hold the record lock.
    return std::any_of(m_searched.begin(), m_searched.end(),
        [](const std::string& file) { return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

void vbHotPlugType::Plugin::retryIfNeededModuleThere()
{
    {
        vbSectLock lock(m_pLock);
        // Nothing happens unless the record failed, holds no module and a searched-for module has
        // appeared.
        if (m_status >= 0 || m_hModule || !neededModuleThere())
            return;
        m_status = 0;
        m_searched.clear();
    }
    m_pType->announceNewChance();
}

bool vbHotPlugType::Plugin::isLoaded() const
{
    vbSectLock lock(m_pLock);
    return m_hModule != nullptr;
}

vbString vbHotPlugType::Plugin::typeText() const
{
    return "Plugin '" + m_label + "', type '" + m_pType->GetPlugTypeLabel() + "'";
}

void vbHotPlugType::Plugin::checkNotDestroyed(const char* context, const char* tail) const
{
    if (IsInDestruction())
        throw new vbEhotPlug(E_ABORT, "Plugin '" + m_label + "' is in destruction..." + tail, context);
}

vbString vbHotPlugType::Plugin::refusalText() const
{
    return "Can't load plugin '" + m_label + "', type '" + m_pType->GetPlugTypeLabel() + "' !";
}

bool vbHotPlugType::Plugin::refusalHolds(CException* e) const
{
    const auto* refusal = dynamic_cast<const vbEsys*>(e);
    if (!refusal)
        return false;
    // The refusal's text as its exception keeps it, cut to its length.
    vbString text = refusalText();
    // A message longer than 255 characters is cut, matching what the exception keeps.
    char kept[256];
    std::snprintf(kept, sizeof kept, "%s", text.c_str());
    vbSectLock lock(m_pLock);
    // Matches only this record's standing refusal of its file: same code and text, a failure
    // charged to the file, no module loaded, and no searched-for module that has since appeared.
    return m_status < 0 && !m_failedOutsideFile && !m_hModule && refusal->GetHR() == m_status &&
        std::strcmp(refusal->GetMsg(), kept) == 0 && !neededModuleThere();
}

void vbHotPlugType::Plugin::checkUsable(const char* context) const
{
    // Called with the record lock held. A standing failure is thrown with its code and, when kept,
    // its system words; a load or unload in progress also refuses.
    if (m_status < 0) {
        auto* e = new vbEsys(m_status, refusalText().c_str());
        if (!m_statusWords.IsEmpty())
            e->SetHRmsg(m_statusWords);
        throw e;
    }
    if (m_bLoading)
        throw new vbEhotPlug(typeText() + " is loading...", context);
    if (m_bUnloadAsked)
        throw new vbEhotPlug(typeText() + " is unloading...", context);
}

void vbHotPlugType::Plugin::traceLoad(int level, const vbString& text) const
{
    vbHotPlugTrace(level, "vbHotPlugType::Plugin(" + vbString(m_id, true) + ")::OnLoadPluginAsked() : " + text);
}

// --- the update lock ---

void vbHotPlugType::Plugin::lockUpdateCall() const
{
    const DWORD self = GetCurrentThreadId();
    // Re-entrant per thread: the owner may take the hold again and the count rises, while another
    // thread is held off as long as the count is positive.
    vbHotPlugWait(m_pLock, [&] {
        if (m_nUpdateCall > 0 && m_updateThread != self)
            return false;
        ++m_nUpdateCall;
        m_updateThread = self;
        return true;
    }, nullptr, "vbHotPlugType::Plugin::lockUpdateCall() : timeout, can't update or load plugin !");
}

void vbHotPlugType::Plugin::unlockUpdateCall() const
{
    vbSectLock lock(m_pLock);
    // The owner is forgotten only when its last nested hold is released.
    if (--m_nUpdateCall < 1)
        m_updateThread = 0;
}

// --- loading ---

void vbHotPlugType::Plugin::loadPlugin()
{
    // A failure whose missing module has since appeared is cleared first, so this load can try
    // again.
    retryIfNeededModuleThere();
    UpdateHold update(this);
    vbSectLock lock(m_pLock);
    checkNotDestroyed("vbHotPlugType::Plugin::loadPlugin()");
    if (m_hModule)
        return;
    checkUsable("vbHotPlugType::Plugin::loadPlugin()");
    m_bLoading = true;
    m_busy = 0;
    // OnLoadPluginAsked takes the record lock, so the lock must be free before the centre is
    // called.
    lock.Unlock();

    vbPlugRet answer = vbPlugReady;
    try {
        InUpdateHold inUpdate;
        // A failure reported back through OnLoadPluginAsked or OnError is recorded in m_status and
        // surfaces at the next checkUsable, not here.
        answer = g_vbHotPlugCenter.LoadPlugin(m_id, static_cast<IvbHotPlugCb*>(this));
    } catch (CException* e) {
        // The centre could not go ahead (a wait ended, a worker not started): not the module's.
        loadFailed(nullptr, e, false);
        return;
    } catch (...) {
        loadFailed(nullptr, nullptr, false);
        return;
    }
    // The centre is busy updating: the flags are cleared without a failure and the caller is told
    // the plug-in is loading.
    if (answer == vbPlugUpdating) {
        lock.Lock(m_pLock);
        m_status = 0;
        m_bLoading = false;
        lock.Unlock();
        throw new vbEhotPlug(typeText() + " is loading...",
            "vbHotPlugType::Plugin::loadPlugin() : g_vbHotPlugCenter.LoadPlugin() returning vbPlugUpdating");
    }
}

void vbHotPlugType::Plugin::OnLoadPluginAsked(IvbHotPlugger* plugger, bool bNotify)
{
    InUpdateHold inUpdate;
    vbSectLock lock(m_pLock);
    if (m_hModule) {
        traceLoad(1, vbString("not in load(inload") + (m_bLoading ? "True" : "False") + ") -> exit");
        m_bLoading = false;
        return;
    }
    if (m_bUnloadAsked || IsInDestruction()) {
        traceLoad(1, "unload asked, or in destruction -> cancel");
        m_bLoading = false;
        return;
    }
    if (m_status < 0) {
        traceLoad(1, "errors (" + statusText(m_status) + ") -> cancel");
        m_bLoading = false;
        return;
    }
    // While this flag is set, unloadPlugin waits for the load to end.
    m_bLoading = true;
    m_busy = 0;
    lock.Unlock();

    const vbString typeName = GetPlugTypeName();
    HMODULE module = nullptr;
    // Until the module's file has been met, a failure (its path's reading) is not the file's.
    bool ofFile = false;
    std::vector<std::string> searched;
    try {
        const vbString path = plugger ? plugger->GetModulePath() : vbString();
        // An empty path, or no plugger, ends the load quietly with no failure recorded.
        if (path.IsEmpty()) {
            traceLoad(0, "modulepath is empty");
            lock.Lock(m_pLock);
            m_bLoading = false;
            return;
        }
        traceLoad(1, "loading plugin file '" + path + "'...");
        module = LoadLibraryA(path);
        if (!module) {
            const HRESULT hr = lastErrorHR();
            ofFile = fileExplains(hr);
            // The loader's searched list is kept so that a retry can follow when one of those
            // files appears.
            searched = plat::lastModuleLoadSearched();
            throw loaderRefusal(hr, "Can't load plugin file '" + path + "' (id=" + vbString(m_id, true) + ") !");
        }
        // From here on the module answers: missing entries, or its entry refusing.
        ofFile = true;
        const vbString invalid = "File '" + path + "' is not a valid plugin for " + m_pType->GetPlugTypeLabel() + " !";
        // Entry names come from the type name: a type named Foo needs qvFooPluginCreateObject and
        // qvFooPluginUnload, and may have qvFooPluginLoad.
        auto create = reinterpret_cast<CreateEntry>(GetProcAddress(module, "qv" + typeName + "PluginCreateObject"));
        if (!create)
            throw new vbEsys(lastErrorHR(), invalid.c_str());
        auto unload = reinterpret_cast<UnloadEntry>(GetProcAddress(module, "qv" + typeName + "PluginUnload"));
        if (!unload)
            throw new vbEsys(lastErrorHR(), (invalid + " (2)").c_str());
        auto load = reinterpret_cast<LoadEntry>(GetProcAddress(module, "qv" + typeName + "PluginLoad"));
        traceLoad(1, "initializing plugin file '" + path + "'");
        // The optional load entry runs before the module is published, while m_bLoading still
        // holds off unloads.
        if (load)
            load(this);
        traceLoad(1, "plugin file '" + path + "' loaded");
        lock.Lock(m_pLock);
        m_hModule = module;
        m_create = create;
        m_unload = unload;
        m_bLoading = false;
        const HRESULT status = m_status;
        lock.Unlock();
        traceLoad(1, "loaded ok (" + statusText(status) + ")");
    } catch (CException* e) {
        if (module)
            FreeLibrary(module);
        // An out-of-memory failure is not charged to the file, so askAgain can lift it.
        loadFailed(plugger, e, ofFile && !vbIsOutOfMemory(e), searched);
        return;
    } catch (...) {
        if (module)
            FreeLibrary(module);
        loadFailed(plugger, nullptr, ofFile);
        return;
    }
    // Listeners are told only after a successful load.
    m_pType->tellListeners([&](IvbHotPlugTypeCb* cb) { cb->OnLoadPluginAsked(this, plugger, bNotify); });
    if (bNotify)
        g_vbHotPlugCenter.fireOnLoadPluginAsked(plugger, true, true);
}

void vbHotPlugType::Plugin::loadFailed(IvbHotPlugger* plugger, CException* e, bool ofFile,
    const std::vector<std::string>& searched)
{
    // A refusal that only a registration lifts says so after the system's words for its cause.
    if (ofFile && searched.empty() && e && e->IsKindOf(RUNTIME_CLASS(vbEbase))) {
        const vbString words = vbGetHRmsg(e);
        const vbString told = words.IsEmpty() ? vbString(kUntilRegistered) : words + " " + kUntilRegistered;
        static_cast<vbEbase*>(e)->SetHRmsg(told);
    }
    {
        vbSectLock lock(m_pLock);
        // A failure is always recorded as negative: no exception gives E_POINTER, and a code of 0
        // gives E_FAIL.
        m_status = e ? failureHR(vbGetHR(e)) : E_POINTER;
        m_statusWords = vbGetHRmsg(e);
        m_failedOutsideFile = !ofFile;
        m_searched = ofFile ? searched : std::vector<std::string>();
        m_bLoading = false;
    }
    // A type that is ending refuses to tell its listeners; the failure is freed all the same.
    try {
        onError(plugger, e);
    } catch (...) {
        vbTraceException(e, e != nullptr, "vbHotPlugin", __LINE__);
        throw;
    }
    vbTraceException(e, e != nullptr, "vbHotPlugin", __LINE__);
}

vbPlugUpdateCaps vbHotPlugType::Plugin::OnError(IvbHotPlugger* plugger, bool b, LONG hr, const vbString& text)
{
    {
        vbSectLock lock(m_pLock);
        // Only a failure code met while loading with no module yet becomes the standing failure.
        if (m_bLoading && !m_hModule && hr < 0) {
            m_status = hr;
            m_statusWords.Empty();
            m_searched.clear();
            m_failedOutsideFile = !fileExplains(hr);
            m_bLoading = false;
        }
    }
    // Goes to the listeners through the common relay, not back into this override.
    return onError(plugger, b, hr, text);
}

// --- unloading ---

void vbHotPlugType::Plugin::OnUnloadPluginAsked(IvbHotPlugger* plugger, bool bNotify)
{
    if (IsInDestruction() || !isLoaded())
        return;
    InUpdateHold inUpdate;
    if (bNotify)
        g_vbHotPlugCenter.fireOnUnloadPluginAsked(plugger, true, true);
    m_pType->tellListeners([&](IvbHotPlugTypeCb* cb) { cb->OnUnloadPluginAsked(this, plugger, bNotify); });
    // The centre and the listeners hear of the unload before the module goes.
    unloadPlugin(false);
}

void vbHotPlugType::Plugin::unloadPlugin(bool bForce)
{
    InUpdateHold inUpdate;
    UpdateHold update(this);
    vbSectLock lock(m_pLock);
    // A call that arrives while an unload runs returns, which stops re-entry from the messages
    // pumped below.
    if (!m_hModule || m_bUnloading)
        return;
    m_bUnloading = true;
    // m_bUnloadAsked makes checkUsable and OnLoadPluginAsked refuse new loads and creations.
    m_bUnloadAsked = true;
    const vbString timeout = "vbHotPlugType(" + m_pType->GetPlugTypeLabel() + ")::Plugin(" + m_label +
        ")::unloadPlugin() : timeout";
    try {
        // Phase 1: the loads and object creations running in the module end first.
        for (int turn = 1; m_bLoading || m_busy > 0; ++turn) {
            lock.Unlock();
            if (turn > kMaxTurns)
                throw new vbEsys(vbHR_HOTPLUG_TIMEOUT, timeout.c_str());
            unloadPluggedObj();
            bool idle = false;
            while (vbDoOneEvent()) {
                lock.Lock(m_pLock);
                if (!m_hModule)
                    return;
                idle = !m_bLoading && m_busy <= 0;
                if (idle)
                    break;
                lock.Unlock();
            }
            if (idle)
                break;
            Sleep(kTurnSleepMs);
            lock.Lock(m_pLock);
        }
        // Phase 2: the module's consent, asked again while messages keep coming.
        const UnloadEntry unload = m_unload;
        lock.Unlock();
        // The unload entry returns whether the module agrees to go; it is asked again after each
        // pumped message.
        for (int turn = 1;; ++turn) {
            if (turn > kMaxTurns)
                throw new vbEsys(vbHR_HOTPLUG_TIMEOUT, (timeout + " (2)").c_str());
            unloadPluggedObj();
            bool agreed = unload(this, bForce);
            while (!agreed && vbDoOneEvent())
                agreed = unload(this, bForce);
            if (agreed)
                break;
            Sleep(kTurnSleepMs);
        }
    } catch (...) {
        if (!lock.IsLocked())
            lock.Lock(m_pLock);
        m_bUnloading = false;
        // A failed forced unload leaves no module and an E_FAIL that askAgain does not lift; only
        // check clears it.
        if (bForce) {
            // The module is forgotten, not freed: it did not agree to go.
            m_bUnloadAsked = false;
            m_hModule = nullptr;
            m_create = nullptr;
            m_unload = nullptr;
            m_status = E_FAIL;
            m_statusWords.Empty();
            m_searched.clear();
            m_failedOutsideFile = false;
        }
        throw;
    }
    lock.Lock(m_pLock);
    m_bUnloading = false;
    m_bUnloadAsked = false;
    HMODULE module = m_hModule;
    m_hModule = nullptr;
    m_create = nullptr;
    m_unload = nullptr;
    m_status = 0;
    lock.Unlock();
    vbHotPlugTrace(1, "vbHotPlugType(" + m_pType->GetPlugTypeLabel() + ")::Plugin(" + m_label +
            ")::unloadPlugin() : plugin unloaded");
    // The library is freed last, outside the lock, after its entries were cleared.
    FreeLibrary(module);
}

void vbHotPlugType::Plugin::unloadPluggedObj()
{
    // Objects are gathered under the lock and told outside it, so their handlers may call back
    // into the record.
    std::vector<vbRefPtr<IvbHotPluggedObject, &IID_IvbHotPluggedObject>> objects;
    {
        vbSectLock lock(m_pLock);
        sIvbPtr* next = nullptr;
        for (sIvbPtr* p = m_pFirstPtr; p; p = next) {
            // The pointer detaches itself: its successor is taken first.
            next = p->GetNextPtr();
            // A failing pointer is traced and the walk goes on with the next one.
            try {
                void* face = nullptr;
                if (!p->GetInterface(IID_sIvbPlugPtr, &face))
                    continue;
                vbRefPtr<IvbHotPluggedObject, &IID_IvbHotPluggedObject> object;
                if (static_cast<sIvbPlugPtr*>(face)->ReleasePluggedObject(this, &object) && !object.IsNull())
                    objects.push_back(object);
            } catch (CException* e) {
                vbTraceException(e, true, "vbHotPlugin", __LINE__);
            }
        }
    }
    for (auto& object : objects) {
        try {
            object->OnPluginUnloadAsked(this);
        } catch (CException* e) {
            vbTraceException(e, true, "vbHotPlugin", __LINE__);
        }
    }
}
