#include "kernel/ModuleLook.h"

#include "kernel/FileObject.h"

#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>
#include <utility>

namespace plat {

namespace {

constexpr unsigned kMaxProgramHeaders = 4096;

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

// The message of a line of the loader's trace ("  1234:\tmessage"); false for a line of its list.
bool traceMessage(const std::string& line, std::string& message)
{
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[at])))
        return false;
    at = line.find_first_not_of("0123456789", at);
    if (at == std::string::npos || line.compare(at, 2, ":\t") != 0)
        return false;
    message = line.substr(at + 2);
    return true;
}

// What a line of the loader's list of modules ("\tname => file (address)") says of name.
TracedSearch::Outcome listedOutcome(const std::string& line, const std::string& name)
{
    const std::string start = "\t" + name + " => ";
    if (line.compare(0, start.size(), start) != 0)
        return TracedSearch::Untold;
    return line.compare(start.size(), std::string::npos, "not found") == 0 ? TracedSearch::NotFound
                                                                            : TracedSearch::Found;
}

uint32_t read32(const std::string& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

} // namespace

ModuleBytes lookAtModuleBytes(const ByteSource& source)
{
    ElfW(Ehdr) header;
    if (!source.read(0, &header, sizeof header))
        return ModuleBytes::Unread;
    if (!ownHeader(header))
        return ModuleBytes::Foreign;
    std::vector<ElfW(Phdr)> programs(header.e_phnum);
    if (!source.read(header.e_phoff, programs.data(), programs.size() * sizeof(ElfW(Phdr))))
        return ModuleBytes::Unread;
    return mappable(programs) ? ModuleBytes::Sound : ModuleBytes::Foreign;
}

TracedSearch readTracedSearch(const std::string& account, const std::string& name)
{
    TracedSearch search;
    const std::string opening = "find library=" + name + " [";
    enum { Before, Within, Ended, CutShort } place = Before;
    bool inCache = false;
    // The file its cache named, which the loader tried where it went on past it or took it. Where
    // it did neither, it passed over that one by its own rule (a folder of its own that the module
    // needing the name bars), as it tells in no other way.
    std::string cached;
    std::vector<std::string> files;
    for (const std::string& line : splitAt(account, '\n')) {
        std::string message;
        if (!traceMessage(line, message)) {
            if (search.outcome == TracedSearch::Untold)
                search.outcome = listedOutcome(line, name);
        } else if (place == Before) {
            place = message.starts_with(opening) ? Within : Before;
        } else if (place != Within) {
            continue;
        } else if (message.empty()) {
            place = Ended;
        } else if (message.starts_with(" search cache=")) {
            inCache = true;
        } else if (message.starts_with(" search path=")) {
            inCache = false;
            if (!cached.empty())
                files.push_back(std::exchange(cached, {}));
        } else if (message.starts_with("  trying file=")) {
            (inCache ? cached : files.emplace_back()) = message.substr(14);
        } else if (!message.starts_with(" ")) {
            place = CutShort;
        }
    }
    if (place != Ended)
        search.outcome = TracedSearch::Untold;
    if (!cached.empty() && search.outcome != TracedSearch::NotFound)
        files.push_back(std::move(cached));
    search.files = std::move(files);
    return search;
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
