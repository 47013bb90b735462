// The built-in protocol object: module resources and object commands ("res"), inline data
// ("data") and local files, for loads only.

#include "vbDnPlugin.h"
#include "download/vbDnLoading.h"
#include "download/vbDnSourceWait.h"
#include "engines/vbKernelError.h"

#include "vbException.h"
#include "vbFileStream.h"
#include "vbVantLib.h"

#include "plat/afxdll.h"
#include "plat/module.h"
#include "plat/resource.h"

#include <cstdlib>
#include <vector>

// The plugin's own interface id; GetInterface answers it with the same IvbDnPlugProto face as the
// protocol id.
const IID IID_vbDnBuiltinPlugin = {0xDF99DB2C, 0x4FC3, 0x471D, {0xAC, 0xD1, 0x4B, 0x95, 0xD1, 0x1C, 0x6E, 0xE7}};

namespace {

// Shared by both QueryInterface overloads: the constness of ppv is cast away so one template
// serves void** and const void**. Any exception from GetInterface, an MFC CException being
// deleted, ends in E_POINTER rather than E_NOINTERFACE.
template <class Ptr>
HRESULT query(vbDnBuiltinPlugin* plugin, const GUID& iid, Ptr** ppv)
{
    if (!ppv)
        return E_POINTER;
    try {
        if (!plugin->GetInterface(iid, reinterpret_cast<void**>(const_cast<void**>(ppv))))
            return E_NOINTERFACE;
        // The reference is taken on the plugin itself, whichever face GetInterface handed out.
        plugin->AddRef();
        return S_OK;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return E_POINTER;
}

// Tells the object which reader served it.
void tellLabel(IvbDnObject* obj, const char* label) { obj->DnReserved(0, const_cast<char*>(label)); }

// A module named by a resource URL: a library of the system, else the file loaded for its
// resources only, freed again when the look-up ends.
class NamedModule {
public:
    // An empty module name leaves the handle null, so the candidates start with the active module.
    // A library already known to the system enumeration is used as found and never freed here;
    // otherwise the file is mapped with LOAD_LIBRARY_AS_DATAFILE, so no code in it runs and only
    // its resources are reachable.
    explicit NamedModule(const vbString& module)
    {
        if (module.IsEmpty())
            return;
        m_handle = vbVantLibEnum().FindHlib(module, true);
        if (!m_handle) {
            m_handle = LoadLibraryExA(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            m_loaded = m_handle != nullptr;
        }
    }
    // Frees only a handle this object loaded.
    ~NamedModule()
    {
        if (m_loaded)
            FreeLibrary(m_handle);
    }
    // Copying is deleted so that a loaded handle is freed exactly once.
    NamedModule(const NamedModule&) = delete;
    NamedModule& operator=(const NamedModule&) = delete;
    HMODULE Get() const { return m_handle; }

private:
    HMODULE m_handle = nullptr;
    bool m_loaded = false;
};

// The modules a resource is looked for in, in order: the named one, the active module state's
// instance, the program, then every library of the system.
std::vector<HMODULE> resourceCandidates(HMODULE named)
{
    std::vector<HMODULE> candidates;
    if (named)
        candidates.push_back(named);
    if (HINSTANCE current = AfxGetModuleState()->m_hCurrentInstanceHandle)
        candidates.push_back(current);
    // A null module makes FindResourceA search the program's own executable.
    candidates.push_back(nullptr);
    vbVantLibEnum libs;
    while (HINSTANCE lib = libs.NextHlib(true))
        candidates.push_back(lib);
    return candidates;
}

// The name to look for in a candidate: "-k" stands for the k-th name of the type there.
LPCSTR resolveName(const vbString& name, LPCSTR namePtr, LPCSTR type, HMODULE candidate, vbString* held)
{
    // Integer ids and ordinary names pass through unchanged. For "-3", k is 3, and vbGetResNo(3,
    // type, candidate) gives the name to use. If that result is "#104", the id 104 is returned as
    // an integer resource; any other result is returned as a string. A "-0" or "-x" gives k < 1
    // and is used literally. The ordinal is resolved separately for each candidate because each
    // module has its own table.
    if (IS_INTRESOURCE(namePtr) || name.GetLength() < 2 || name.c_str()[0] != '-')
        return namePtr;
    const long k = std::strtol(name.c_str() + 1, nullptr, 10);
    if (k < 1)
        return namePtr;
    *held = vbGetResNo(static_cast<int>(k), type, candidate);
    if (held->IsEmpty())
        return namePtr;
    if (held->c_str()[0] == '#')
        return MAKEINTRESOURCEA(static_cast<WORD>(std::strtol(held->c_str() + 1, nullptr, 10)));
    // The pointer is into *held, so the caller must keep held alive until the name has been used.
    return held->c_str();
}

// Delivers the resource in one buffer; false when the candidate does not have it.
bool deliverResource(vbDnData* data, IvbDnObject* obj, HMODULE candidate, LPCSTR name, LPCSTR type)
{
    HRSRC info = FindResourceA(candidate, name, type);
    if (!info)
        return false;
    HGLOBAL loaded = LoadResource(candidate, info);
    if (!loaded)
        return false;
    const void* bytes = LockResource(loaded);
    const DWORD size = SizeofResource(candidate, info);
    // A missing lock or an empty resource counts as not found, so the next candidate is tried.
    if (!bytes || size == 0)
        return false;
    // The whole resource is handed over in one buffer of its full size. The bytes belong to the
    // module, so this must run while the caller's NamedModule still holds it.
    vbDnFeedLoad(data, obj, size, [&] { obj->LoadingAddBuffer(data, static_cast<const unsigned char*>(bytes), size); });
    return true;
}

} // namespace

HRESULT vbDnBuiltinPlugin::QueryInterface(REFIID iid, void** ppv) { return query(this, iid, ppv); }

HRESULT vbDnBuiltinPlugin::QueryInterface(const GUID& iid, const void** ppv) const
{
    return query(const_cast<vbDnBuiltinPlugin*>(this), iid, ppv);
}

bool vbDnBuiltinPlugin::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_IvbDnPlugProto || iid == IID_vbDnBuiltinPlugin) {
        *ppv = static_cast<IvbDnPlugProto*>(this);
        return true;
    }
    return vbObjectBase::GetInterface(iid, ppv);
}

bool vbDnBuiltinPlugin::askStopDnOp(IvbDnObject*) { return false; }

// Only the three exact names "file.r", "res.r" and "data.r" are accepted.
bool vbDnBuiltinPlugin::CanWorkWithProto(vbDnData*, IvbDnObject*, const vbString& name)
{
    return name == "file.r" || name == "res.r" || name == "data.r";
}

void vbDnBuiltinPlugin::askClose() {}

// True means the object loaded itself. False means *stream was set to an open file that the caller
// must read. Resource URLs are tried first, then data URLs, then files. A resource URL whose
// resource is found nowhere throws, so neither of the later forms is tried for it.
bool vbDnBuiltinPlugin::ReadUrl(vbDnData* data, IvbDnObject* obj, vbRefPtr<IvbInputStream, &IID_IvbInputStream>* stream)
{
    {
        // An object's own command and inline data wait on no source.
        vbDnSourceWait::Aside aside;
        if (tryResDownload(data, obj) || tryDataDownload(data, obj))
            return true;
    }
    const vbString& url = data->GetUrl();
    vbString path;
    // A URL that is none of the three forms ends in vbEdn.
    if (!vbGetFileUrl(url, &path))
        throw new vbEdn("Can't load url '" + url + "' : bad plugin loaded !", vbString("vbDnBuiltinPlugin::ReadUrl()"));
    // The object may read the path on its own; in that case no stream is opened.
    if (obj->LoadFromFile(data, path))
        return true;
    vbRefPtr<vbFileStream, &IID_vbFileStream> file;
    vbFileStream::CreateObject(&file);
    file->Open(path, vbOpenExisting, vbAccessRead, vbShareRead);
    *stream = static_cast<IvbInputStream*>(file.Get());
    tellLabel(obj, "KVX VantBase Builtin file downloader");
    return false;
}

// Writes are refused: every call ends in the E_NOTIMPL system error.
bool vbDnBuiltinPlugin::WriteUrl(vbDnData*, IvbDnObject*, vbRefPtr<IvbOutputStream, &IID_IvbOutputStream>*)
{
    vbImpl::throwSys(E_NOTIMPL, "vbDnBuiltinPlugin::WriteUrl() : not implemented");
}

bool vbDnBuiltinPlugin::tryDataDownload(vbDnData* data, IvbDnObject* obj)
{
    vbString content;
    if (!vbGetDataUrl(data->GetUrl(), &content))
        return false;
    const auto length = static_cast<ULONG>(content.GetLength());
    // The content is captured by reference and lives until this function returns, which covers the
    // feed. An empty data URL feeds zero bytes.
    vbDnFeedLoad(data, obj, length,
        [&] { obj->LoadingAddBuffer(data, reinterpret_cast<const unsigned char*>(content.c_str()), length); });
    tellLabel(obj, "KVX VantBase Builtin data downloader");
    return true;
}

// For each candidate, the type is the URL's own type, else the object's default type. The object
// is first offered LoadFromRes with the URL's type only, which may be null; only then are the raw
// bytes delivered. The first candidate that succeeds ends the search.
bool vbDnBuiltinPlugin::tryResDownload(vbDnData* data, IvbDnObject* obj)
{
    const vbString& url = data->GetUrl();
    vbString module, name, type;
    LPCSTR namePtr = nullptr;
    LPCSTR typePtr = nullptr;
    if (!vbGetResUrl(url, &module, &name, &namePtr, &type, &typePtr))
        return false;
    // Kept alive for the whole loop, so a module mapped as a data file stays mapped while its
    // resources are read.
    const NamedModule named(module);
    for (HMODULE candidate : resourceCandidates(named.Get())) {
        LPCSTR typeValue = typePtr ? typePtr : obj->GetDefaultResType();
        vbString held;
        LPCSTR nameValue = resolveName(name, namePtr, typeValue, candidate, &held);
        if (obj->LoadFromRes(data, nameValue, typePtr, candidate) ||
            deliverResource(data, obj, candidate, nameValue, typeValue)) {
            tellLabel(obj, "KVX VantBase Builtin resource downloader");
            return true;
        }
    }
    // Reached only when no candidate served the resource. The error code is whatever the last
    // failing system call left behind.
    throw new vbEdnUser(vbImpl::hrOfFailure(GetLastError()), "Can't load resource file '" + url + "'", vbString("vbDownloadCenter::tryResDownload()"));
}
