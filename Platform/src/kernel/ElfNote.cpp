/*
 * Finds a named note in a 64-bit little-endian ELF module's bytes. findElfNote reads the file
 * header through a ByteSource, walks the program headers, loads each PT_NOTE segment of up to 64
 * MiB, and hands it to findNoteInSegment, which steps from note to note and checks bounds at each
 * step. FileByteSource reads an open descriptor with pread, and MemoryByteSource reads a buffer.
 * readElfNoteFromFile opens the file, checks the magic, and turns the result into a last error.
 */
#include "kernel/ElfNote.h"

#include "kernel/FileObject.h"

#include "plat/errors.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr uint64_t kMaxNoteSegment = 64u << 20; // no note of ours comes near this
constexpr unsigned kMaxProgramHeaders = 4096;

uint32_t read32(const uint8_t* p)
{
    // Assembled byte by byte, so the value is little-endian whatever the host's order; that
    // matches the ELFDATA2LSB files that findElfNote accepts.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Rounds value up to the next multiple of align. For example, alignUp(17, 4) is 20 and alignUp(20,
// 4) stays 20.
size_t alignUp(size_t value, size_t align) { return (value + align - 1) / align * align; }

} // namespace

bool FileByteSource::read(uint64_t offset, void* out, size_t size) const
{
    size_t done = 0;
    while (done < size) {
        // pread may return fewer bytes than asked for, so the loop keeps reading from the advanced
        // offset until size bytes are in.
        ssize_t n = ::pread(m_fd, static_cast<char*>(out) + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero return is the file's end and is recorded as error 0. m_error is mutable so
            // that this const read can record it.
            m_error = n == 0 ? 0 : errno;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool MemoryByteSource::read(uint64_t offset, void* out, size_t size) const
{
    // The check is written as a subtraction so that offset + size cannot overflow. For example,
    // offset 10 and size 5 in a 12-byte buffer fail because 5 > 2.
    if (offset > m_size || size > m_size - offset)
        return false;
    if (size)
        std::memcpy(out, m_data + offset, size);
    return true;
}

bool findNoteInSegment(const uint8_t* segment, size_t size, size_t align, const char* name, const uint8_t*& desc,
    size_t& descSize)
{
    // Any alignment other than 8, including 0 or 1, is treated as 4.
    if (align != 8)
        align = 4;
    size_t wantedLength = std::strlen(name) + 1;
    size_t pos = 0;
    // Each note is a 12-byte header (name size, data size, type) followed by the name and then the
    // data, each padded to the alignment. pos is kept at most size, so the subtraction cannot
    // wrap.
    while (size - pos >= 12) {
        size_t nameSize = read32(segment + pos);
        size_t dataSize = read32(segment + pos + 4);
        size_t nameAt = pos + 12;
        if (nameSize > size - nameAt)
            return false;
        // Example with align 4: a note at 0 whose name size is 5 has its name at 12 and its data
        // at alignUp(17) = 20.
        size_t descAt = alignUp(nameAt + nameSize, align);
        if (descAt > size || dataSize > size - descAt)
            return false;
        // The stored name size counts the terminating zero, so "VNTVER" matches only a name size
        // of 7 whose bytes end in that zero.
        if (nameSize == wantedLength && std::memcmp(segment + nameAt, name, wantedLength) == 0) {
            desc = segment + descAt;
            descSize = dataSize;
            return true;
        }
        size_t next = alignUp(descAt + dataSize, align);
        // A next position that does not move forward ends the search instead of looping.
        if (next <= pos)
            return false;
        pos = next;
        if (pos > size)
            return false;
    }
    return false;
}

bool findElfNote(const ByteSource& source, const char* name, std::vector<uint8_t>& desc)
{
    Elf64_Ehdr header;
    if (!source.read(0, &header, sizeof header))
        return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return false;
    if (header.e_phentsize < sizeof(Elf64_Phdr) || header.e_phnum > kMaxProgramHeaders)
        return false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr program;
        // Program headers are read at the file's stated entry size, which may be larger than
        // Elf64_Phdr. The comparison catches an offset that wrapped past 2^64.
        uint64_t at = header.e_phoff + uint64_t(i) * header.e_phentsize;
        if (at < header.e_phoff || !source.read(at, &program, sizeof program))
            return false;
        if (program.p_type != PT_NOTE || program.p_filesz == 0 || program.p_filesz > kMaxNoteSegment)
            continue;
        std::vector<uint8_t> segment(program.p_filesz);
        // A segment whose bytes cannot be read is skipped, and the search goes on with the next
        // header.
        if (!source.read(program.p_offset, segment.data(), segment.size()))
            continue;
        const uint8_t* found;
        size_t foundSize;
        if (findNoteInSegment(segment.data(), segment.size(), program.p_align, name, found, foundSize)) {
            desc.assign(found, found + foundSize);
            return true;
        }
    }
    return false;
}

bool readElfNoteFromFile(const std::string& path, const char* name, std::vector<uint8_t>& desc)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            setMissingError(path);
        else
            vntSetLastErrorFromErrno(errno);
        return false;
    }
    FileByteSource source(fd);
    char magic[SELFMAG];
    // The magic is checked here first so that a failure can be reported as no module or as no
    // note.
    bool elf = source.read(0, magic, SELFMAG) && std::memcmp(magic, ELFMAG, SELFMAG) == 0;
    bool found = elf && findElfNote(source, name, desc);
    ::close(fd);
    if (!found)
        SetLastError(elf ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
    return found;
}

} // namespace plat
