// The framework's file dialog.

#include "plat/afxdlgs.h"

#include <cstring>

// The file dialog derives from CDialog but has no template: DoModal is replaced by the system's
// open and save calls.
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
    LPCSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(LPCSTR(nullptr), pParentWnd), m_ofn{}, m_bOpenFileDialog(bOpenFileDialog), m_szFileName{}
{
    // The framework's filter form, "Text files|*.txt|All files|*.*||", becomes OPENFILENAME's
    // NUL-separated pairs in place; std::string keeps the embedded NULs, and c_str adds one more
    // after the last.
    if (lpszFilter) {
        m_filter = lpszFilter;
        for (char& c : m_filter)
            if (c == '|')
                c = '\0';
    }
    if (lpszDefExt)
        m_defExt = lpszDefExt;
    // m_szFileName was zeroed, so copying at most its size less one leaves it terminated; a longer
    // name is cut.
    if (lpszFileName)
        std::strncpy(m_szFileName, lpszFileName, sizeof m_szFileName - 1);
    m_ofn.lStructSize = sizeof m_ofn;
    // The dialog writes its answer into m_szFileName, which the path methods below read back
    // through m_ofn.lpstrFile.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    // OFN_EXPLORER and OFN_ENABLESIZING are added to whatever flags the caller gave.
    m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
    m_ofn.lpstrFilter = lpszFilter ? m_filter.c_str() : nullptr;
    m_ofn.lpstrDefExt = lpszDefExt ? m_defExt.c_str() : nullptr;
    // Index 1 selects the first description and pattern pair.
    m_ofn.nFilterIndex = 1;
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal()
{
    // The owner is found at each call, so a main window made after construction is used.
    m_ofn.hwndOwner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
    const BOOL chosen = m_bOpenFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    // A cancelled dialog and a failed one both give IDCANCEL.
    return chosen ? IDOK : IDCANCEL;
}

POSITION CFileDialog::GetStartPosition() const
{
    // POSITION here is a pointer into the name buffer; it is null when no name came back.
    return m_ofn.lpstrFile && m_ofn.lpstrFile[0] ? reinterpret_cast<POSITION>(m_ofn.lpstrFile) : nullptr;
}

std::string CFileDialog::GetNextPathName(POSITION& pos) const
{
    const char* at = reinterpret_cast<const char*>(pos);
    const char* buffer = m_ofn.lpstrFile;
    // With multiple selection the buffer is "folder\0name\0name\0\0", told apart from a single
    // path by the NUL just before nFileOffset. Example: "/home/a\0x.txt\0y.txt\0\0" with
    // nFileOffset 8 gives "/home/a/x.txt", then "/home/a/y.txt", then pos null. A folder of "/"
    // gets no second slash.
    const bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.nFileOffset > 0 && buffer[m_ofn.nFileOffset - 1] == '\0';
    if (!several) {
        pos = nullptr;
        return buffer;
    }
    if (at == buffer) // the folder comes first; the names follow it
        at += std::strlen(buffer) + 1;
    // A name given with its own folder is a full path already.
    const std::string path = *at == '/' ? std::string(at) : std::string(buffer) + (std::strcmp(buffer, "/") == 0 ? "" : "/") + at;
    at += std::strlen(at) + 1;
    // The empty string after the last name ends the walk.
    pos = *at ? reinterpret_cast<POSITION>(const_cast<char*>(at)) : nullptr;
    return path;
}

std::string CFileDialog::GetPathName() const
{
    POSITION pos = GetStartPosition();
    return pos ? GetNextPathName(pos) : std::string();
}

std::string CFileDialog::GetFileName() const
{
    const std::string path = GetPathName();
    // Without any slash find_last_of answers npos, and npos + 1 wraps to 0, so the whole path
    // comes back.
    return path.substr(path.find_last_of('/') + 1);
}
