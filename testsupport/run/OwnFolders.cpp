// Linked into every benchmark and fuzz target: before anything else of the program runs, HOME,
// TMPDIR, XDG_RUNTIME_DIR and VANTREL_HOME name folders inside one fresh folder of the run's own,
// so that no run touches the user's registry, logs, files or the runtime folder where the user's
// own program keeps its shared objects; the folder goes with everything in it when the program
// ends. A helper process started again from the same program shares its parent's folder.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kShared = "VNT_OWN_FOLDER";

class OwnFolders {
public:
    OwnFolders()
    {
        if (const char* parent = std::getenv(kShared); parent && std::filesystem::is_directory(parent))
            return;
        std::string pattern = (std::filesystem::temp_directory_path() / "vnt-run-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("the run's own folder");
            std::exit(1);
        }
        m_folder = pattern;
        m_maker = getpid();
        // The display's key stays where it was found: it is looked for in HOME by default.
        const char* home = std::getenv("HOME");
        if (std::getenv("DISPLAY") && !std::getenv("XAUTHORITY") && home)
            setenv("XAUTHORITY", (std::string(home) + "/.Xauthority").c_str(), 1);
        const std::pair<const char*, const char*> places[] = {
            {"HOME", "home"}, {"TMPDIR", "tmp"}, {"XDG_RUNTIME_DIR", "runtime"}, {"VANTREL_HOME", "vantrel"}};
        for (const auto& [variable, name] : places) {
            const std::filesystem::path path = m_folder / name;
            std::filesystem::create_directory(path);
            setenv(variable, path.c_str(), 1);
        }
        // The other base folders follow HOME.
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            unsetenv(variable);
        setenv(kShared, m_folder.c_str(), 1);
    }
    ~OwnFolders()
    {
        // A forked child that ends through exit() leaves its parent's folder alone.
        if (m_folder.empty() || getpid() != m_maker)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    OwnFolders(const OwnFolders&) = delete;
    OwnFolders& operator=(const OwnFolders&) = delete;

private:
    std::filesystem::path m_folder;
    pid_t m_maker = 0;
};

// First made and so last gone: the program's own statics write their files in it to their end.
OwnFolders g_folders __attribute__((init_priority(101)));

} // namespace
