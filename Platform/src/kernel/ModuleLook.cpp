#include "kernel/ModuleLook.h"

#include "kernel/FileObject.h"

#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <optional>
#include <unistd.h>

namespace plat {

namespace {

constexpr unsigned kMaxProgramHeaders = 4096;
constexpr unsigned kMaxDynamicEntries = 65536;
constexpr size_t kMaxPathText = 4096;
// Far more modules than any module needs, which keeps what a damaged one names small.
constexpr size_t kMaxNeeded = 256;

uint16_t nativeMachine()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&nativeMachine), &info) || !info.dli_fbase)
        return EM_NONE;
    return static_cast<const ElfW(Ehdr)*>(info.dli_fbase)->e_machine;
}

bool ownHeader(const ElfW(Ehdr)& header)
{
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64
        && header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_ident[EI_VERSION] == EV_CURRENT
        && (header.e_ident[EI_OSABI] == ELFOSABI_SYSV || header.e_ident[EI_OSABI] == ELFOSABI_GNU)
        && header.e_type == ET_DYN && header.e_machine == nativeMachine() && header.e_phentsize == sizeof(ElfW(Phdr))
        && header.e_phnum > 0 && header.e_phnum <= kMaxProgramHeaders;
}

// The loader maps each loadable segment at its offset's place in a page and needs the dynamic
// section: a module that breaks either is refused whatever the system has.
bool mappable(const std::vector<ElfW(Phdr)>& programs)
{
    const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    bool load = false;
    bool dynamic = false;
    for (const ElfW(Phdr)& program : programs) {
        if (program.p_type == PT_DYNAMIC)
            dynamic = true;
        if (program.p_type != PT_LOAD)
            continue;
        load = true;
        if (program.p_filesz > program.p_memsz || (program.p_vaddr - program.p_offset) % page != 0)
            return false;
    }
    return load && dynamic;
}

// Where the module's bytes at a run-time address lie in its file.
bool fileOffset(const std::vector<ElfW(Phdr)>& programs, uint64_t address, uint64_t& offset)
{
    for (const ElfW(Phdr)& program : programs) {
        if (program.p_type == PT_LOAD && address >= program.p_vaddr && address - program.p_vaddr < program.p_filesz) {
            offset = program.p_offset + (address - program.p_vaddr);
            return true;
        }
    }
    return false;
}

std::string readText(const ByteSource& source, uint64_t offset)
{
    std::string text;
    char c;
    while (text.size() < kMaxPathText && source.read(offset + text.size(), &c, 1) && c)
        text += c;
    return text;
}

// The length of the $ORIGIN token at at in entry, 0 for none there.
size_t originToken(const std::string& entry, size_t at)
{
    if (entry.compare(at, 9, "${ORIGIN}") == 0)
        return 9;
    const char after = at + 7 < entry.size() ? entry[at + 7] : '\0';
    return entry.compare(at, 7, "$ORIGIN") == 0 && !std::isalnum(static_cast<unsigned char>(after)) && after != '_'
        ? 7
        : 0;
}

// An entry of a search path with origin for each $ORIGIN in it, put in once, as the loader does:
// a folder of that name is no token. False for an empty entry or one naming another token.
bool originEntry(const std::string& entry, const std::string& origin, std::string& folder)
{
    folder.clear();
    for (size_t at = 0; at < entry.size();) {
        if (entry[at] != '$') {
            folder += entry[at++];
            continue;
        }
        const size_t token = originToken(entry, at);
        if (!token)
            return false;
        folder += origin;
        at += token;
    }
    return !folder.empty();
}

// The folders of a search path the module names, with the module's own folder for $ORIGIN.
std::vector<std::string> runPathFolders(const std::string& list, const std::string& module)
{
    std::vector<std::string> folders;
    std::string folder;
    for (const std::string& entry : splitAt(list, ':'))
        if (originEntry(entry, folderOf(module), folder))
            folders.push_back(folder);
    return folders;
}

// Where the texts of a module's dynamic section lie: offsets in its string table.
struct DynamicTexts {
    uint64_t strings = 0;
    bool hasStrings = false;
    std::vector<uint64_t> needed;
    std::optional<uint64_t> runPath;
    std::optional<uint64_t> oldPath;
};

DynamicTexts readDynamic(const ByteSource& source, const std::vector<ElfW(Phdr)>& programs)
{
    DynamicTexts texts;
    for (const ElfW(Phdr)& program : programs) {
        if (program.p_type != PT_DYNAMIC)
            continue;
        for (unsigned i = 0; i < kMaxDynamicEntries && (i + 1) * sizeof(ElfW(Dyn)) <= program.p_filesz; ++i) {
            ElfW(Dyn) entry;
            if (!source.read(program.p_offset + i * sizeof entry, &entry, sizeof entry) || entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == DT_STRTAB)
                texts.hasStrings = fileOffset(programs, entry.d_un.d_ptr, texts.strings);
            else if (entry.d_tag == DT_NEEDED && texts.needed.size() < kMaxNeeded)
                texts.needed.push_back(entry.d_un.d_val);
            else if (entry.d_tag == DT_RUNPATH)
                texts.runPath = entry.d_un.d_val;
            else if (entry.d_tag == DT_RPATH)
                texts.oldPath = entry.d_un.d_val;
        }
    }
    return texts;
}

void readLinks(const ByteSource& source, const std::vector<ElfW(Phdr)>& programs, const std::string& module,
    ModuleLinks& links)
{
    const DynamicTexts texts = readDynamic(source, programs);
    links.hasRunPath = texts.runPath.has_value();
    if (!texts.hasStrings)
        return;
    for (uint64_t name : texts.needed)
        links.needed.push_back(readText(source, texts.strings + name));
    if (texts.runPath)
        links.runPath = runPathFolders(readText(source, texts.strings + *texts.runPath), module);
    else if (texts.oldPath)
        links.oldPath = runPathFolders(readText(source, texts.strings + *texts.oldPath), module);
}

uint32_t read32(const std::string& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

} // namespace

ModuleBytes lookAtModuleBytes(const ByteSource& source, const std::string& path, ModuleLinks* links)
{
    ElfW(Ehdr) header;
    if (!source.read(0, &header, sizeof header))
        return ModuleBytes::Unread;
    if (!ownHeader(header))
        return ModuleBytes::Foreign;
    std::vector<ElfW(Phdr)> programs(header.e_phnum);
    if (!source.read(header.e_phoff, programs.data(), programs.size() * sizeof(ElfW(Phdr))))
        return ModuleBytes::Unread;
    if (!mappable(programs))
        return ModuleBytes::Foreign;
    if (links)
        readLinks(source, programs, path, *links);
    return ModuleBytes::Sound;
}

void addCachedFiles(const std::string& cache, const std::string& name, std::vector<std::string>& files)
{
    static const char kMagic[] = "glibc-ld.so.cache1.1";
    constexpr size_t kHeader = 48;
    constexpr size_t kEntry = 24;
    if (cache.size() < kHeader || cache.compare(0, sizeof kMagic - 1, kMagic) != 0)
        return;
    const uint32_t count = read32(cache, 20);
    for (size_t i = 0; i < count && kHeader + (i + 1) * kEntry <= cache.size(); ++i) {
        const uint32_t key = read32(cache, kHeader + i * kEntry + 4);
        const uint32_t value = read32(cache, kHeader + i * kEntry + 8);
        if (key < cache.size() && value < cache.size() && std::strcmp(cache.c_str() + key, name.c_str()) == 0)
            files.push_back(cache.c_str() + value);
    }
}

} // namespace plat
