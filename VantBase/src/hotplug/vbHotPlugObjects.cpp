/*
 * Finds the plug-in record that serves an object name and has it build the object. The type's side
 * looks the name up in its sorted object table after checkPlugins and loadConfig. It copies the
 * record's pointer out under the section and then works outside it. A name no plug-in serves gives
 * false, while loading or creation failures are thrown. The record's side loads its module on
 * demand, then calls the module's create entry with the record lock released and a busy count
 * raised, which unloadPlugin waits to see fall to zero.
 */
#include "vbHotPlugin.h"

#include "vbException.h"

#include <algorithm>
#include <cstring>
#include <vector>

// --- the plug type's side ---

bool vbHotPlugType::servingPlugin(const vbString& name, PluginPtr* out)
{
    checkPlugins();
    loadConfig();
    vbSectLock lock(&m_sect);
    // This is a binary search with findPlugObj, so m_objects must be kept sorted by that
    // comparison.
    const Object* found = m_objects.FindSorted<const vbString&>(name, findPlugObj, nullptr);
    if (!found)
        return false;
    *out = found->plugin;
    return true;
}

bool vbHotPlugType::CreatePluggedObject(sIvbPlugPtr* ptr, const vbString& name)
{
    vbLock use(this);
    PluginPtr plugin;
    if (!servingPlugin(name, &plugin))
        return false;
    plugin->createPluggedObject(ptr, name);
    return true;
}

bool vbHotPlugType::CreatePluggedObject(const vbString& name, vbHotPlugObjectPtr* obj, vbHotPluginPtr* plugin)
{
    vbLock use(this);
    PluginPtr serving;
    if (!servingPlugin(name, &serving))
        return false;
    serving->createPluggedObject(name, obj, plugin);
    return true;
}

bool vbHotPlugType::CanWorkWith(IvbHotPlugin* plugin, const vbString& name)
{
    vbLock use(this);
    PluginPtr serving;
    if (!servingPlugin(name, &serving))
        return false;
    return serving->canWorkWith(plugin, name);
}

std::vector<vbHotPlugType::PluginPtr> vbHotPlugType::plugins()
{
    std::vector<PluginPtr> all;
    vbSectLock lock(&m_sect);
    // The copy lets the per-record calls run without the type's section; the array is indexed from
    // 1.
    for (int i = 1; i <= m_plugins.GetLength(); ++i)
        all.push_back(m_plugins[i]);
    return all;
}

void vbHotPlugType::AskAgain()
{
    for (PluginPtr& plugin : plugins())
        plugin->askAgain();
}

LONG vbHotPlugType::GetRegistrationCount() const
{
    vbSectLock lock(&m_sect);
    return m_registrations;
}

bool vbHotPlugType::RefusalHolds(CException* e)
{
    const std::vector<PluginPtr> all = plugins();
    return std::any_of(all.begin(), all.end(), [e](const PluginPtr& plugin) { return plugin->refusalHolds(e); });
}

// --- the record's side ---

void vbHotPlugType::Plugin::createPluggedObject(sIvbPlugPtr* ptr, const vbString& name)
{
    checkNotDestroyed("vbHotPlugType::Plugin::createPluggedObject()");
    loadPlugin();
    vbHotPlugObjectPtr obj;
    createObject(name, &obj);
    // Hands the object to the plug pointer together with this record, so that unloadPluggedObj can
    // later ask the pointer to release it.
    ptr->SetPluggedObject(this, obj);
}

void vbHotPlugType::Plugin::createPluggedObject(const vbString& name, vbHotPlugObjectPtr* obj, vbHotPluginPtr* plugin)
{
    checkNotDestroyed("vbHotPlugType::Plugin::createPluggedObject()");
    loadPlugin();
    if (obj)
        createObject(name, obj);
    if (plugin)
        *plugin = static_cast<IvbHotPlugin*>(this);
}

void vbHotPlugType::Plugin::createObject(const vbString& name, vbHotPlugObjectPtr* obj)
{
    const char* const context = "vbHotPlugType::Plugin::createObject()";
    vbSectLock lock(m_pLock);
    // Up to four loads are tried: attempts 0 to 3 call loadPlugin while the module or its create
    // entry is missing, and attempt 4 throws. A positive busy count with no module throws at once.
    for (int attempts = 0;; ++attempts) {
        checkNotDestroyed(context);
        checkUsable(context);
        if (m_hModule && m_create)
            break;
        if (m_busy > 0 || attempts >= 4)
            throw new vbEsys(
                (typeText() + " isn't loaded (Abnormal error, vbHotPlugType::Plugin::createObject) !").c_str());
        // The lock is dropped around loadPlugin, which takes the update hold and the record lock
        // itself.
        lock.Unlock();
        loadPlugin();
        lock.Lock(m_pLock);
    }
    const CreateEntry create = m_create;
    ++m_busy;
    lock.Unlock();
    // The count falls again whatever the module does: an unload waits for it.
    struct Busy {
        Plugin* self;
        ~Busy()
        {
            vbSectLock lock(self->m_pLock);
            --self->m_busy;
        }
    } busy{this};
    // The module runs without the record lock, so it may call back into this record.
    create(this, name, obj);
}

bool vbHotPlugType::Plugin::canWorkWith(IvbHotPlugin* plugin, const vbString&)
{
    const char* const context = "vbHotPlugType::Plugin::canWorkWith()";
    checkNotDestroyed(context, " ");
    loadPlugin();
    vbSectLock lock(m_pLock);
    checkNotDestroyed("vbHotPlugType::Plugin::canWorkWith(2)");
    if (m_status < 0)
        checkUsable(context);
    // While loading or unloading, a null plugin gets false and a given one gets the loading or
    // unloading exception from checkUsable.
    if (m_bLoading || m_bUnloadAsked) {
        if (!plugin)
            return false;
        checkUsable(context);
    }
    if (!plugin)
        return true;
    // Matches the plug-in id against this record's id by raw bytes.
    return std::memcmp(&plugin->GetPluginId(), &m_id, sizeof(GUID)) == 0;
}
