/*
 * Tests vbFileStream and vbTempStream against real files under $VANTREL_HOME. The vbFileStream
 * tests cover failed opens and their error messages, the stored-name reopen, the access-mode
 * guards, 64-bit lengths and seeks, and the COM IStream entry points. The vbTempStream tests cover
 * when temporary files are deleted and which inherited opens it refuses. Failures surface as
 * exceptions thrown by pointer, checked with expectEstream or expectEsys against an HRESULT and a
 * message. Stream objects are held by vbRefPtr, so dropping the last reference releases the
 * object, and for a temporary stream that removes its file.
 */
#include "vbStreamTestUtil.h"

#include "vbFileStream.h"
#include "vbFileTools.h"
#include "vbSecurity.h"
#include "vbTempStream.h"
#include "vbTypesTestUtil.h"

#include "plat/file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace vbstreamtest;

namespace {

using FilePtr = vbRefPtr<vbFileStream, &IID_vbFileStream>;
using TempPtr = vbRefPtr<vbTempStream, &IID_vbTempStream>;

// These are the HRESULTs the stream reports for an access-mode violation (kAccess) and for an
// invalid mode argument (kMode).
constexpr HRESULT kAccess = static_cast<HRESULT>(0x80030005u);
constexpr HRESULT kMode = static_cast<HRESULT>(0x80030057u);

std::string homePath(const char* name) { return std::string(std::getenv("VANTREL_HOME")) + "/" + name; }

// The ofstream is a temporary that is destroyed at the end of the statement, so the file is closed
// and complete before the next line opens it.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool exists(const vbString& path)
{
    struct stat st;
    return ::stat(path, &st) == 0;
}

// CreateObject fills the smart pointer with a new object that holds a reference.
FilePtr newFile()
{
    FilePtr f;
    vbFileStream::CreateObject(&f);
    return f;
}

TempPtr newTemp()
{
    TempPtr t;
    vbTempStream::CreateObject(&t);
    return t;
}

// A missing file throws and leaves the stream closed, though GetName still shows the requested
// path. Open checks its modes in the order open, access, work and reports the first invalid one:
// each case makes one more leading argument valid, so each reports the next mode.
TEST(vbFileStream, OpenFailuresLeaveTheStreamClosed)
{
    FilePtr f = newFile();
    std::string missing = homePath("missing.bin");
    expectEstream([&] { f->Open(missing.c_str(), vbOpenExisting, vbAccessRead, vbShareReadWrite); },
        static_cast<HRESULT>(0x80070002u), "can't open or create file '" + missing + "'");
    EXPECT_FALSE(f->IsOpen());
    EXPECT_STREQ(f->GetName(), ("vbFileStream[" + missing + "]").c_str());

    struct Case {
        int om, am, wm;
        const char* what;
    };
    const Case cases[] = {{4, 7, 9, "vbOpenMode"}, {0, 7, 9, "vbAccessMode"}, {0, 0, 9, "vbWorkMode"}};
    for (const Case& c : cases)
        expectEstream(
            [&] {
                f->Open(missing.c_str(), static_cast<vbOpenMode>(c.om), static_cast<vbAccessMode>(c.am),
                    static_cast<vbWorkMode>(c.wm));
            },
            kMode, std::string("Open(vbOpenMode om,vbAccessMode am,vbWorkMode wm) failed, ") + c.what + " invalid");
    expectEstream([&] { f->GetHandle(); }, E_FAIL, "No file opened (GetHandle)");
}

// An open that fails says why in the words of its cause: those of the Win32 error that means it,
// else the system's own; the next open reads the file whole.
TEST(vbFileStream, AFailedOpenSaysItsCauseAndTheNextReadsTheFile)
{
    const std::string path = homePath("faulted.bin");
    writeFile(path, "whole file");
    const struct {
        int err;
        const char* cause;
    } cases[] = {
        {EIO, "The request could not be performed because of an I/O device error."},
        {ESTALE, "Stale file handle"},
        {ENOTCONN, "Transport endpoint is not connected"},
        {ECONNABORTED, "The network connection was aborted by the local system."},
        {ENXIO, "No such device or address"},
        {ENODEV, "The system cannot find the device specified."},
        {EOVERFLOW, "Value too large for defined data type"},
        {EINTR, "Interrupted system call"},
        {EMFILE, "The process has too many files open."},
        {ENOMEM, "Not enough memory is available to process this command."},
        {EACCES, "Access is denied."},
        {ENOENT, "The system cannot find the file specified."},
    };
    // The helper gets the file path and then one errno per case. For each errno it makes one open
    // fail with that errno, then prints the message followed by the length read by the next open,
    // which is 10 for "whole file".
    std::string command = "'" VNT_BIN_DIR "/vb_helper_openfault' '" + path + "'";
    for (const auto& c : cases)
        command += " " + std::to_string(c.err);
    FILE* helper = ::popen(command.c_str(), "r");
    ASSERT_NE(helper, nullptr);
    std::string lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, helper))
        lines += buffer;
    const int status = ::pclose(helper);
    // Exit status 77 from the helper means the test is skipped rather than failed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the kernel offers no filter of system calls that a process answers";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string expected;
    for (const auto& c : cases)
        expected += "can't open or create file '" + path + "' (" + c.cause + ")\t10\n";
    EXPECT_EQ(lines, expected);
}

TEST(vbFileStream, EveryOpenStartsAtZero)
{
    std::string path = homePath("data.bin");
    writeFile(path, "hello");
    FilePtr f = newFile();
    // Even vbOpenAlways on an existing file starts at position 0 rather than at the end.
    f->Open(path.c_str(), vbOpenAlways, vbAccessBoth, vbShareReadWrite);
    EXPECT_EQ(f->GetPosition(), 0u);
    EXPECT_EQ(f->GetLength(), 5u);
    EXPECT_EQ(f->ReadChar(), 'h');
    f->Seek(0, vbSeekEnd);
    f->WriteString("!\n", 2, false, nullptr);
    EXPECT_EQ(f->GetLength(), 8u);
    EXPECT_TRUE(f->Eof());

    // Close keeps the name: the stored-name open reopens the same file.
    f->Close();
    EXPECT_FALSE(f->CanRead());
    EXPECT_FALSE(f->CanWrite());
    // With a null security pointer and no name, Open reopens the path stored by the earlier open.
    // The reopen is read-only, so ReadString returns the text before the separator and hands the
    // separator back through sep.
    f->Open(static_cast<const vbSecurityAttr*>(nullptr), vbOpenExisting, vbAccessRead, vbShareRead);
    vbString sep;
    EXPECT_STREQ(f->ReadString(&sep, nullptr), "hello!");
    EXPECT_STREQ(sep, "\n");
    EXPECT_STREQ(f->GetPhysicalName(), path.c_str());

    // The form with security attributes opens the same way.
    f->Open(vbSecurityAttr(), path.c_str(), vbOpenExisting, vbAccessRead, vbShareReadWrite);
    EXPECT_EQ(f->GetLength(), 8u);

    // vbOpenCreateNew refuses a file that already exists, and the message names the path.
    expectEstream([&] { f->Open(path.c_str(), vbOpenCreateNew, vbAccessBoth, vbShareExclusive); },
        static_cast<HRESULT>(0x80070050u), "can't open or create file '" + path + "'");
}

TEST(vbFileStream, AccessModesGuardEachDirection)
{
    std::string path = homePath("ro.bin");
    writeFile(path, "ab");
    FilePtr f = newFile();
    f->Open(path.c_str(), vbOpenExisting, vbAccessRead, vbShareReadWrite);
    EXPECT_TRUE(f->CanRead());
    EXPECT_FALSE(f->CanWrite());
    // On a read-only stream every write path throws kAccess, and each message names the operation.
    expectEstream([&] { f->Write("x", 1, true); }, kAccess, "Write failed, permission denied writing data");
    expectEstream([&] { f->WriteCharA('x'); }, kAccess, "WriteChar failed, permission denied writing char");
    expectEstream([&] { f->SetLength(0); }, kAccess, "SetEOF failed, permission denied setting size");
    expectEstream([&] { f->SetLongLength(0); }, kAccess, "SetEOF failed, permission denied setting size");
    // ReadCharW reads the two bytes "ab" as one little-endian unit: 'a' (0x61) is the low byte and
    // 'b' (0x62) the high byte, giving 0x6261. That leaves the stream at the end, so the one-byte
    // and four-byte reads that follow report EOF.
    EXPECT_EQ(f->ReadCharW(), 0x6261);
    expectEstream([&] { f->ReadCharA(); }, static_cast<HRESULT>(0x8003001Eu), "ReadCharA failed, EOF reached");
    expectEstream([&] { f->ReadLong(); }, static_cast<HRESULT>(0x8003001Eu), "Read failed, EOF reached");

    f->Open(path.c_str(), vbOpenExisting, vbAccessWrite, vbShareReadWrite);
    expectEstream([&] { f->ReadChar(); }, kAccess, "Read failed, permission denied reading data");
    expectEstream([&] { f->ReadCharW(); }, kAccess, "ReadCharW failed, permission denied reading char");
    // On the write-only stream, an out-of-range seek mode gives kMode for both the 32-bit and the
    // 64-bit seek.
    expectEstream([&] { f->Seek(0, static_cast<vbSeekMode>(5)); }, kMode, "Seek failed, vbSeekMode mode invalid");
    expectEstream([&] { f->LongSeek(0, static_cast<vbSeekMode>(5)); }, kMode, "LongSeek failed, vbSeekMode mode invalid");
}

TEST(vbFileStream, LongLengthsAndSeeksPass4GB)
{
    std::string path = homePath("sparse.bin");
    FilePtr f = newFile();
    f->Open(path.c_str(), vbOpenCreateAlways, vbAccessBoth, vbShareExclusive);
    // 5 << 30 is 5,368,709,120 bytes, past what a 32-bit length holds. After SetLongLength the
    // position sits at that new end.
    const uint64_t fiveGB = 5ull << 30;
    f->SetLongLength(fiveGB);
    EXPECT_EQ(f->GetLongLength(), fiveGB);
    EXPECT_EQ(f->GetLongPosition(), fiveGB);
    EXPECT_TRUE(f->Eof());
    EXPECT_EQ(f->LongSeek(-1, vbSeekEnd), fiveGB - 1);
    f->WriteUchar(0x5A);
    EXPECT_EQ(f->LongSeek(-1, vbSeekCurrent), fiveGB - 1);
    EXPECT_EQ(f->ReadUchar(), 0x5A);

    STATSTG st;
    // The same 64-bit size and positions come back through the COM IStream methods. 0x100000000 is
    // 4 GiB, the first offset a 32-bit value cannot hold.
    ASSERT_EQ(static_cast<IStream*>(f.Get())->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, fiveGB);
    LARGE_INTEGER far;
    far.QuadPart = 0x100000000ll;
    ULARGE_INTEGER pos;
    ASSERT_EQ(static_cast<IStream*>(f.Get())->Seek(far, STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 0x100000000ull);
    // SetLength shrinks the file back to 3 bytes.
    f->SetLength(3);
    EXPECT_EQ(f->GetLongLength(), 3u);
}

TEST(vbFileStream, ComCopyToMovesEveryByte)
{
    std::string path = homePath("copy.bin");
    std::string bytes;
    // i * 13 is cut to a char, so the 40000 bytes cycle through many byte values and a dropped or
    // reordered byte would show up.
    for (int i = 0; i < 40000; ++i)
        bytes += static_cast<char>(i * 13);
    writeFile(path, bytes);
    FilePtr f = newFile();
    f->Open(path.c_str(), vbOpenExisting, vbAccessRead, vbShareRead);
    MemPtr m = newMemory();
    ULARGE_INTEGER all, read, written;
    // A count of all ones asks CopyTo to copy until the source ends. The read and written totals
    // must both come to the full 40000.
    all.QuadPart = ~0ull;
    ASSERT_EQ(static_cast<IStream*>(f.Get())->CopyTo(m.Get(), all, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 40000u);
    EXPECT_EQ(written.QuadPart, 40000u);
    EXPECT_EQ(bytesOf(m), Bytes(bytes.begin(), bytes.end()));

    void* p = nullptr;
    ASSERT_EQ(f->QueryInterface(IID_IvbLongSeekStream, &p), S_OK);
    // QueryInterface added a reference, so the test releases it to keep the count balanced.
    static_cast<IvbLongSeekStream*>(p)->Release();
}

TEST(vbTempStream, TemporaryFilesGoWhenTheStreamLetsThemGo)
{
    // OpenNew(true, ...) creates a new temporary file and marks the stream as temporary. The name
    // shown by GetName is built from the physical path.
    TempPtr t = newTemp();
    t->OpenNew(true, vbShareReadWrite, vbAccessBoth, true);
    vbString first = t->GetPhysicalName();
    ASSERT_TRUE(exists(first));
    EXPECT_TRUE(t->IsTemporary());
    EXPECT_STREQ(t->GetName(), ("vbTempStream[" + first + "]").c_str());
    t->WriteLong(1);

    // The first file goes before the new name is chosen, so the name may come back: the file is new.
    t->OpenNew(true, vbShareReadWrite, vbAccessBoth, true);
    vbString second = t->GetPhysicalName();
    EXPECT_TRUE(exists(second));
    EXPECT_EQ(t->GetLength(), 0u);
    if (second != first) {
        EXPECT_FALSE(exists(first));
    }

    // Without deleteOld the held file stays.
    TempPtr keep = newTemp();
    keep->OpenNew(true, vbShareReadWrite, vbAccessBoth, true);
    vbString kept = keep->GetPhysicalName();
    keep->OpenNew(false, vbShareReadWrite, vbAccessBoth, true);
    EXPECT_TRUE(exists(kept));
    ::unlink(kept);

    // The no-name open keeps the held temporary file.
    t->WriteLong(2);
    // This open without a name keeps the file already held, so both long values remain (4 bytes).
    t->Open(vbShareReadWrite, vbAccessBoth, false);
    EXPECT_EQ(t->GetPhysicalName(), second);
    EXPECT_EQ(t->GetLength(), 4u);

    // A failed deletion throws only while the flag asks for it.
    ::unlink(second);
    // After the held file has been removed by hand, the next OpenNew's deletion of the old file
    // fails. With the flag false that failure is ignored; with it true the same situation throws,
    // and the test releases the caught exception.
    t->SetDelFileRequired(false);
    t->OpenNew(true, vbShareReadWrite, vbAccessBoth, true);
    vbString third = t->GetPhysicalName();
    ::unlink(third);
    t->SetDelFileRequired(true);
    try {
        t->OpenNew(true, vbShareReadWrite, vbAccessBoth, true);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        e->Delete();
    }

    t->OpenCreate(vbShareReadWrite, vbAccessBoth, true);
    vbString last = t->GetPhysicalName();
    ASSERT_TRUE(exists(last));
    // Dropping the last reference closes the stream and removes its temporary file.
    t = nullptr;
    EXPECT_FALSE(exists(last));
}

TEST(vbTempStream, CallersFilesAndRefusedOpens)
{
    std::string path = homePath("mine.bin");
    writeFile(path, "keep");
    TempPtr t = newTemp();
    // A file the caller names with false for the temporary flag is not temporary, so Destroy
    // leaves it on disk.
    t->Open(false, path.c_str(), vbShareReadWrite, vbAccessRead, false);
    EXPECT_FALSE(t->IsTemporary());
    EXPECT_EQ(t->ReadChar(), 'k');
    t->Destroy();
    EXPECT_TRUE(exists(path.c_str()));

    TempPtr u = newTemp();
    std::string own = homePath("own.tmp");
    u->OpenCreate(true, own.c_str(), vbShareReadWrite, vbAccessBoth, false);
    EXPECT_TRUE(u->IsTemporary());
    // A failed named open forgets the name and the flag.
    std::string missing = homePath("none/x.bin");
    try {
        // The open fails because the directory "none" does not exist. The earlier temporary file
        // is deleted, and the stream forgets both its name and its temporary flag.
        u->Open(true, missing.c_str(), vbShareReadWrite, vbAccessBoth, false);
        ADD_FAILURE() << "no exception";
    } catch (vbEstream* e) {
        e->Delete();
    }
    EXPECT_FALSE(exists(own.c_str()));
    EXPECT_FALSE(u->IsTemporary());
    EXPECT_STREQ(u->GetPhysicalName(), "");

    // vbTempStream refuses the plain vbFileStream opens, by name or by security attributes, with
    // E_FAIL. This holds even when they are reached through a base-class pointer.
    vbtest::expectEsys([&] { static_cast<vbFileStream*>(u.Get())->Open(vbString("a.bin"), vbOpenAlways, vbAccessBoth, vbShareReadWrite); },
        E_FAIL, "vbTempStream::Open(a.bin, ...) : call to this function not allowed");
    vbtest::expectEsys(
        [&] {
            static_cast<vbFileStream*>(u.Get())->Open(static_cast<const vbSecurityAttr*>(nullptr), vbOpenAlways,
                vbAccessBoth, vbShareReadWrite);
        },
        E_FAIL, "vbTempStream::Open(...) : call to this function not allowed");
}

} // namespace
