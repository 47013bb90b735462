/*
 * Reads the COM registration of a class id to find its server module, builds a size-and-time stamp
 * of that file, decides whether an existing registration may stay or must be deleted before an
 * update, and maps download statuses to user-facing labels. findClassKey and serverPath are shared
 * by all three registry functions. Each function therefore looks at HKEY_CLASSES_ROOT before the
 * machine key, and at InprocServer32 before LocalServer32.
 */
#include "vbHotPlugItf.h"

#include "hotplug/vbHotPlugTrace.h"

#include "vbException.h"
#include "vbFileTools.h"

#include <cstdio>

#include "plat/file.h"

namespace {

// The COM registration key of clsid: HKEY_CLASSES_ROOT's first, else HKEY_LOCAL_MACHINE's.
// False when neither exists.
bool findClassKey(const GUID& clsid, vbRegKey* key, bool* pInClassesRoot)
{
    const vbString id(clsid, true);
    key->Init(vbRegClassesRoot, "CLSID\\" + id);
    *pInClassesRoot = true;
    if (key->Exists())
        return true;
    key->Init(vbRegLocalMachine, "SOFTWARE\\Classes\\CLSID\\" + id);
    *pInClassesRoot = false;
    return key->Exists();
}

// The default value of the first server sub-key that exists; "" when neither does.
vbString serverPath(vbRegKey& classKey)
{
    // The in-process server is preferred. LocalServer32 is read only when it is missing.
    vbRegKey server(classKey, "InprocServer32");
    if (!server.Exists()) {
        server.Init(classKey, "LocalServer32");
        if (!server.Exists())
            return vbString();
    }
    vbVariant path = server.GetDefaultValue();
    return path.IsEmpty() ? vbString() : path.GetAsString();
}

} // namespace

vbString vbGetModulePath(const GUID& clsid)
{
    vbRegKey key;
    bool bInClassesRoot = false;
    // An unregistered class gives an empty path.
    if (!findClassKey(clsid, &key, &bInClassesRoot))
        return vbString();
    return serverPath(key);
}

vbString vbGetModuleFileStamp(const GUID& clsid)
{
    const vbString path = vbGetModulePath(clsid);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Either an unregistered class or a file whose attributes cannot be read gives "".
    if (path.IsEmpty() || !GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return vbString();
    char stamp[64];
    // Size and last-write time are each written as 16 hex digits, high word first. For example, a
    // 5000-byte file gives "0000000000001388" followed by a space and the time. Those 33
    // characters fit the 64-byte buffer.
    std::snprintf(stamp, sizeof stamp, "%08X%08X %08X%08X", static_cast<unsigned>(data.nFileSizeHigh),
        static_cast<unsigned>(data.nFileSizeLow), static_cast<unsigned>(data.ftLastWriteTime.dwHighDateTime),
        static_cast<unsigned>(data.ftLastWriteTime.dwLowDateTime));
    return vbString(stamp);
}

// True when the registration may stay or there is none. False when the machine key was deleted. A
// deleted class-root key leads to one more look, and a third level (recursion 2) throws.
bool vbCheckModulePath(const GUID& clsid, const vbVersion& askedVer, int recursion)
{
    const vbString head = "vbCheckModulePath(" + vbString(clsid, true) + ", askedVer=" + askedVer.ToStr('.', true) + ")";
    if (recursion > 1)
        throw new vbEsys(E_FAIL, head + " : recursion count(" + vbString(recursion) + ") > 1");

    vbRegKey key;
    bool bInClassesRoot = false;
    if (!findClassKey(clsid, &key, &bInClassesRoot)) {
        vbHotPlugTrace(1, head + " : not installed");
        // With nothing registered, nothing blocks the download.
        return true;
    }
    const vbString path = serverPath(key);
    if (path.IsEmpty() || !vbFileExists(path)) {
        vbHotPlugTrace(1, head + " : installed by IE, binary not found, registry keys deleted (path=" + path + ")");
    } else if (!bInClassesRoot) {
        vbHotPlugTrace(1, head + " : installed by IE, to check (path=" + path + ")");
        // A registration found only under the machine key is kept without reading the file's
        // version.
        return true;
    } else {
        const vbVersion fileVer = vbGetFileVersion(path, false);
        const vbString found = "(version=" + fileVer.ToStr('.', true) + ", path=" + path + ")";
        // No asked version asks for no update: the registration in place is the one to use.
        if (!askedVer.IsValid() || (fileVer.IsValid() && askedVer <= fileVer)) {
            vbHotPlugTrace(1, head + " : manually installed, no update needed " + found);
            return true;
        }
        vbHotPlugTrace(1, head + " : manually installed, update needed, registry keys deleted " + found);
    }
    key.DeleteKey(true, false);
    // The class root's registration may have hidden one of the machine's: look again, once.
    if (bInClassesRoot)
        return vbCheckModulePath(clsid, askedVer, recursion + 1);
    // Reached only after the machine key of a missing file was deleted.
    return false;
}

vbString vbLabel(vbPlugStatus status)
{
    // Several statuses share a label. Any status not listed gives "".
    switch (status) {
    case vbPlugStatusFindingResource:
    case vbPlugStatusRedirecting:
        return "Finding components files...";
    case vbPlugStatusConnecting:
        return "Connecting to server...";
    case vbPlugStatusBeginDownloadData:
    case vbPlugStatusDownloadingData:
    case vbPlugStatusBeginDownloadComponents:
        return "Downloading components...";
    case vbPlugStatusEndDownloadData:
        return "Components downloaded.";
    case vbPlugStatusInstallingComponents:
        return "Installing components...";
    case vbPlugStatusEndDownloadComponents:
        return "Installation terminated.";
    default:
        return vbString();
    }
}
