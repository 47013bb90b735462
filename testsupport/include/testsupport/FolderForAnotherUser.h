#pragma once

// A fresh folder that another user may enter, for a test that runs something as one: the test's
// home lies in TMPDIR, which may be private to its user (mode 0700, as pam_tmpdir makes it for
// every login), so the folder stands in the first of TMPDIR and /tmp that every user may pass
// through. It goes with everything in it when the object goes.

#include "testsupport/RunMark.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vnt::test {

class FolderForAnotherUser {
public:
    FolderForAnotherUser()
    {
        for (const std::filesystem::path& place : {std::filesystem::temp_directory_path(), std::filesystem::path("/tmp")}) {
            if (!passable(place))
                continue;
            std::string pattern = testsupport::markedPattern(place, "vnt-shared");
            if (mkdtemp(pattern.data()) && ::chmod(pattern.c_str(), 0755) == 0) {
                m_path = pattern;
                return;
            }
        }
        std::perror("a folder another user may enter");
        std::abort();
    }
    ~FolderForAnotherUser()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    FolderForAnotherUser(const FolderForAnotherUser&) = delete;
    FolderForAnotherUser& operator=(const FolderForAnotherUser&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    // Whether every folder from the root down to this one lets other users through.
    static bool passable(std::filesystem::path folder)
    {
        for (folder = std::filesystem::absolute(folder);; folder = folder.parent_path()) {
            struct stat st;
            if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IXOTH))
                return false;
            if (folder == folder.parent_path())
                return true;
        }
    }

    std::filesystem::path m_path;
};

} // namespace vnt::test
