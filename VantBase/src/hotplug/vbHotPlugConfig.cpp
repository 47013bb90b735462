#include "vbHotPlugin.h"

#include "hotplug/vbHotPlugTrace.h"

#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbMsg.h"
#include "vbStrUtil.h"
#include "vbSync.h"
#include "vbVariant.h"

#include <utility>
#include <vector>

#include "plat/thread.h"
#include "plat/time.h"

namespace {

// One object name as the reading found it: the module that serves it best so far.
struct ConfigRecord {
    GUID id;
    vbString name;
    LONG priority = 0;
    void* data = nullptr;
    // The plug-in key's name and default value, as enumerated.
    vbString keyName;
    vbString label;
    // The file that serves the plug-in: its registered path and what its registration noted of it.
    vbString serving;
};

int findRecord(const ConfigRecord* element, const vbString& name) { return vbSortStringNC(element->name, name); }

// The id a plug-in key names: a GUID text, braces optional, white space before it, nothing after.
bool parsePluginKey(const vbString& keyName, GUID* id)
{
    const char* end = nullptr;
    return vbStrToGuid(keyName, id, &end) && end && *end == '\0';
}

// The file that serves the plug-in id of pluginKey now. A registration that puts another file in
// place of the module, at the same path or another, changes it; a reading of nothing new does not.
vbString servingFile(const GUID& id, vbRegKey& pluginKey)
{
    const vbVariant noted = pluginKey.GetValue(vbHotPlugType::kModuleFileValue);
    return vbGetModulePath(id) + "\n" + (noted.IsEmpty() || noted.IsNull() ? vbString() : noted.GetAsString());
}

// Whether two object tables serve each name by the same record at the same priority.
bool sameServing(const vbArray<vbHotPlugType::Object>& before, const vbArray<vbHotPlugType::Object>& now)
{
    if (before.GetLength() != now.GetLength())
        return false;
    for (int i = 1; i <= now.GetLength(); ++i) {
        const vbHotPlugType::Object& was = before[i];
        const vbHotPlugType::Object& is = now[i];
        if (was.name != is.name || was.priority != is.priority || was.plugin.Get() != is.plugin.Get())
            return false;
    }
    return true;
}

} // namespace

// --- reading ---

void vbHotPlugType::onReloadConfig()
{
    InUpdateHold inUpdate;
    const vbString path = GetConfigPath();
    vbHotPlugTrace(0, "vbHotPlugType::onReloadConfig(" + path + ")");
    const vbString where = "vbHotPlugType::ReloadConfig(" + path + ")";

    // The registry is read without the type's lock.
    vbArray<ConfigRecord> records;
    vbRegKey config = GetConfigKey();
    if (config.Exists()) {
        vbRegEnumKey plugins(config);
        vbString keyName;
        while (plugins.Next(&keyName)) {
            try {
                GUID id;
                if (!parsePluginKey(keyName, &id)) {
                    vbHotPlugTrace(1, where + " : '" + keyName + "' key ignored, it's not a plugin key");
                    continue;
                }
                vbRegKey pluginKey(config, keyName);
                const vbVariant labelValue = pluginKey.GetDefaultValue();
                const vbString label = labelValue.IsEmpty() || labelValue.IsNull() ? vbString() : labelValue.GetAsString();
                const vbString serving = servingFile(id, pluginKey);
                vbRegEnumKey objects(pluginKey);
                vbString objectName;
                while (objects.Next(&objectName)) {
                    try {
                        vbRegKey objectKey(pluginKey, objectName);
                        const vbVariant priority = objectKey.GetValue("priority");
                        if (priority.IsEmpty() || priority.IsNull()) {
                            vbHotPlugTrace(1, where + " : plugin '" + keyName + "', '" + objectName +
                                    "' key ignored, it's not a plugin object key, 'priority' value missing");
                            continue;
                        }
                        ConfigRecord record{id, objectName, priority.GetAsLong(), nullptr, keyName, label, serving};
                        int pos = 0;
                        ConfigRecord* existing = records.FindSorted<const vbString&>(objectName, findRecord, &pos);
                        if (!existing) {
                            records.Insert(pos, record);
                            continue;
                        }
                        if (existing->priority > record.priority)
                            continue;
                        if (existing->priority == record.priority)
                            throw new vbEsys(E_FAIL, (where + " : plugin '" + keyName + "', '" + objectName +
                                    "' object as same priority than plugin '" + vbString(existing->id, true) + "', '" +
                                    existing->name + " (priority=" + vbString(static_cast<int>(existing->priority)) + ")")
                                    .c_str());
                        if (!onLoadConfigForPluggedObject(id, objectName, record.priority, objectKey, &record.data))
                            continue;
                        try {
                            onUnloadConfigForPluggedObject(existing->id, existing->name, existing->data);
                        } catch (...) {
                            onUnloadConfigForPluggedObject(record.id, record.name, record.data);
                            throw;
                        }
                        *existing = record;
                    } catch (CException* e) {
                        vbTraceException(e, true, "vbHotPlugin", __LINE__);
                    }
                }
            } catch (CException* e) {
                vbTraceException(e, true, "vbHotPlugin", __LINE__);
            }
        }
    }

    // The tables are rebuilt under the lock; checks and destructions wait until it is released.
    // Each with whether another file serves it now.
    std::vector<std::pair<PluginPtr, bool>> toCheck;
    std::vector<PluginPtr> toDestroy;
    bool registration = false;
    {
        vbSectLock lock(&m_sect);
        const bool first = !std::exchange(m_bConfigRead, true);
        const vbArray<Object> before = m_objects;
        for (int i = 1; i <= m_plugins.GetLength(); ++i)
            m_plugins[i]->resetUsed();
        unloadObjectConfig(m_objects);
        m_objects.Empty();
        for (int i = 1; i <= records.GetLength(); ++i) {
            const ConfigRecord& record = records[i];
            try {
                int pos = 0;
                PluginPtr* found = m_plugins.FindSorted<const GUID&>(record.id, findPlugin, &pos);
                PluginPtr plugin;
                if (found) {
                    plugin = *found;
                } else {
                    Plugin* made = new Plugin(this, record.id, record.label);
                    plugin = made;
                    made->Release();
                    plugin->Create();
                    m_plugins.Insert(pos, plugin);
                    // The centre may still hold the path of a record gone before.
                    toCheck.emplace_back(plugin, false);
                }
                plugin->setUsed(record.serving);
                m_objects.Add(Object{record.name, plugin, record.data, record.priority});
            } catch (CException* e) {
                vbTraceException(e, true, "vbHotPlugin", __LINE__);
            }
        }
        for (int i = m_plugins.GetLength(); i >= 1; --i) {
            if (!m_plugins[i]->isUsed()) {
                toDestroy.insert(toDestroy.begin(), m_plugins[i]);
                m_plugins.Delete(i);
            } else if (m_plugins[i]->isFileChanged() || m_plugins[i]->isToCheck()) {
                toCheck.emplace_back(m_plugins[i], m_plugins[i]->isFileChanged());
            }
        }
        // Nobody was served before the first reading. Later ones that serve every name as before,
        // from the same files, and give no refused module a new chance bring nothing a host may
        // read anew with.
        registration = !first && (!toCheck.empty() || !sameServing(before, m_objects));
    }
    for (auto& [plugin, fileChanged] : toCheck) {
        try {
            // A module loaded from the file it had is let go: its next load maps the one
            // registered now.
            plugin->check(fileChanged);
        } catch (CException* e) {
            vbTraceException(e, true, "vbHotPlugin", __LINE__);
        }
    }
    for (auto& plugin : toDestroy) {
        try {
            plugin->Destroy();
        } catch (CException* e) {
            vbTraceException(e, true, "vbHotPlugin", __LINE__);
        }
    }
    toDestroy.clear();
    tellListeners([this](IvbHotPlugTypeCb* cb) { cb->OnReloadConfig(this); });
    // Every host hears of the reading, so that what waits for a module tries again; only a
    // registration is news for all of them, one that changed nothing comes as alone.
    if (registration)
        announceNewChance();
    else
        g_vbHotPlugCenter.fireOnLoadPluginAsked(nullptr, true, true);
}

void vbHotPlugType::announceNewChance()
{
    g_vbHotPlugCenter.fireOnLoadPluginAsked(nullptr, false, true);
    // Counted once what it announces is in place: the refused modules have had their new chance
    // and every host has heard the news, so that a refusal read at the new count is one that new
    // chance met, and no host still holds what failed before it.
    vbSectLock lock(&m_sect);
    ++m_registrations;
}

bool vbHotPlugType::onLoadConfigForPluggedObject(const GUID&, const vbString&, LONG, vbRegKey&, void**) { return true; }

void vbHotPlugType::onUnloadConfigForPluggedObject(const GUID&, const vbString&, void*) { }

// --- when the configuration is read ---

void vbHotPlugType::loadConfig()
{
    vbSectLock lock(&m_sect);
    if (m_bConfigLoaded) {
        lock.Unlock();
        waitForReading();
        return;
    }
    // The flag is set first: another thread waits for this reading rather than make its own.
    beginReading();
    lock.Unlock();
    readConfig();
}

void vbHotPlugType::beginReading()
{
    m_bConfigLoaded = true;
    ++m_nReading;
    m_readingThread = GetCurrentThreadId();
}

void vbHotPlugType::readConfig()
{
    struct End {
        vbHotPlugType* type;
        ~End()
        {
            vbSectLock lock(&type->m_sect);
            ++type->m_nReadingsEnded;
            if (--type->m_nReading == 0)
                type->m_readingThread = 0;
            for (vbEvent* wake : type->m_readingWaiters)
                wake->Set();
        }
    } end{this};
    try {
        onReloadConfig();
    } catch (...) {
        // The registry did not answer (or memory ran short): the next need reads it again.
        vbSectLock lock(&m_sect);
        m_bConfigLoaded = false;
        throw;
    }
}

// A thread waiting for readings to end, known to the type while it lives.
struct vbHotPlugType::ReadingWaiter {
    explicit ReadingWaiter(vbHotPlugType& t) : type(t)
    {
        vbSectLock lock(&type.m_sect);
        type.m_readingWaiters.push_back(&wake);
    }
    ~ReadingWaiter()
    {
        vbSectLock lock(&type.m_sect);
        std::erase(type.m_readingWaiters, &wake);
    }
    ReadingWaiter(const ReadingWaiter&) = delete;
    ReadingWaiter& operator=(const ReadingWaiter&) = delete;

    vbHotPlugType& type;
    vbEvent wake;
};

void vbHotPlugType::waitForReading()
{
    // A reading that another thread began (the reload message sets the loaded flag first) is
    // waited for, so that a first use does not search tables not yet filled; never for long.
    // Readings begun meanwhile are not: once as many have ended as were running, the tables hold
    // a whole reading, even while reload messages keep coming. The thread's messages are handled
    // while it waits, as a reading may send to its windows.
    constexpr DWORD kLongestWaitMs = 5000;
    const DWORD self = GetCurrentThreadId();
    ReadingWaiter waiter(*this);
    LONG running = 0;
    LONG endedBefore = 0;
    {
        vbSectLock lock(&m_sect);
        running = m_nReading;
        endedBefore = m_nReadingsEnded;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD left = 0;
        {
            vbSectLock lock(&m_sect);
            const DWORD waited = GetTickCount() - start;
            if (m_nReading == 0 || m_readingThread == self || m_nReadingsEnded - endedBefore >= running ||
                waited >= kLongestWaitMs)
                return;
            left = kLongestWaitMs - waited;
        }
        HANDLE handle = waiter.wake.GetHandle();
        vbWait(LONG(left), &handle, 1, true);
    }
}

void vbHotPlugType::checkPlugins()
{
    {
        vbSectLock lock(&m_sect);
        const LONG count = static_cast<LONG>(g_vbHotPlugCenter.GetUpdateCnt());
        if (count == m_seenUpdateCnt)
            return;
        m_seenUpdateCnt = count;
    }
    onCheckPlugins();
}

void vbHotPlugType::onCheckPlugins()
{
    vbHotPlugTrace(0, "vbHotPlugType::onCheckPlugin(" + GetPlugTypeName() + " plugins." + GetPlugTypeVer() + ")");
    vbRefPtr<IvbHotPlugCb, &IID_IvbHotPlugCb> notif;
    getPlugNotifCb(&notif);
    g_vbHotPlugCenter.PlugTypeStart(GetPlugTypeName(), notif);
}

void vbHotPlugType::receiveExternalMsg(vbVantMsgCb&, DWORD, DWORD)
{
    vbLock use;
    if (!IsNowStarted(&use))
        return;
    {
        vbSectLock lock(&m_sect);
        beginReading();
    }
    try {
        readConfig();
    } catch (CException* e) {
        vbTraceException(e, true, "vbHotPlugin", __LINE__);
    }
}

void vbHotPlugType::getPlugNotifCb(vbRefPtr<IvbHotPlugCb, &IID_IvbHotPlugCb>* out)
{
    vbSectLock lock(&m_sect);
    if (m_notif.IsNull()) {
        PlugNotif* made = new PlugNotif(this);
        m_notif = made;
        made->Release();
        m_notif->Create();
    }
    *out = static_cast<IvbHotPlugCb*>(m_notif.Get());
}
