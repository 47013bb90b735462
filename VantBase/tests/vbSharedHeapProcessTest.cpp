// The shared heap between two processes: this one and vb_helper_sharedheap, driven through pipes.

#include "vbSharedMem.h"

#include "LogFileReader.h"
#include "vbHelperProcess.h"
#include "vbObjTestUtil.h"

#include "testsupport/TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

typedef vbRefPtr<vbSharedHeap, &IID_vbSharedHeap> HeapPtr;

HeapPtr openPlainHeap(const std::string& name)
{
    // new leaves one reference. HeapPtr takes its own and Release drops the first, so the pointer
    // alone owns the heap.
    auto* raw = new vbSharedHeap(0x40000, name.c_str(), true, 0x80000, 64, 16384);
    HeapPtr heap(raw);
    raw->Release();
    return heap;
}

// The helper process: one command line in, one answer line out.
struct Helper : vbtest::HelperProcess {
    Helper() : HelperProcess("vb_helper_sharedheap") { }
};

// The same sizes that openPlainHeap passes, written in decimal for the helper's open command.
const char* kOpenArgs = " 262144 524288 64 16384";

TEST(vbSharedHeapProcesses, ABlockPassesFromOneProcessToTheOther)
{
    HeapPtr heap = openPlainHeap("!twoproc");
    vbSharedMemPtr a;
    heap->Alloc(&a, 50, true);
    {
        vbMemLock lock(a);
        std::memset(static_cast<void*>(lock), 0xAB, 50);
    }
    // The use lock keeps the block alive after this process drops its last pointer.
    a->LockUse();
    const vbSharedHandle h = a->GetHandle();

    Helper b;
    // Other page and sector wishes: the geometry comes from the header.
    ASSERT_EQ(b("open !twoproc 262144 524288 1000 196608"), "ok 128 512 65536 262144");
    EXPECT_EQ(b("load " + std::to_string(h)), "ok 108 171");
    a = nullptr; // the use lock keeps the block for b
    // The block outlives this process's reference. Its handle turns invalid only once the helper
    // has released both its use lock and its pointer.
    EXPECT_TRUE(heap->IsValid(h, 0));
    EXPECT_EQ(b("unlockuse"), "ok");
    EXPECT_EQ(b("drop"), "ok");
    EXPECT_FALSE(heap->IsValid(h, 0));
    EXPECT_EQ(heap->Check(), 0);
    EXPECT_EQ(heap->GetBusyByteCount(), 0);
    EXPECT_EQ(b("check"), "ok 0 0 65536 196608");

    // The main block one process made is found by the other.
    vbSharedMemPtr main;
    // This call here and the helper's mainget 0 must end on the same main block handle.
    ASSERT_TRUE(heap->getMainBlock(&main, 100, 0));
    const vbSharedHandle mh = main->GetHandle();
    main = nullptr;
    EXPECT_EQ(b("mainget 0"), "ok 1 " + std::to_string(mh));
    EXPECT_EQ(b("drop"), "ok");
    // After delMainBlock, the helper finds no main block.
    EXPECT_TRUE(heap->delMainBlock());
    EXPECT_EQ(b("mainget 0"), "ok 0 0");
    EXPECT_EQ(b("check"), "ok 0 0 65536 196608");
    b.end("quit");
}

TEST(vbSharedHeapProcesses, ALockHeldByAKilledProcessIsTakenOver)
{
    HeapPtr heap = openPlainHeap("!abandoned");
    vbSharedMemPtr a;
    heap->Alloc(&a, 10, true);
    Helper b;
    ASSERT_EQ(b(std::string("open !abandoned") + kOpenArgs).substr(0, 2), "ok");
    // This process allocated first, so the helper's block gets the next handle, 65537.
    ASSERT_EQ(b("alloc 10 1"), "ok 65537");
    ASSERT_EQ(b("holdlock"), "ok");
    // The helper dies while holding the heap lock.
    b.kill();
    vbSharedMemPtr c;
    ASSERT_TRUE(heap->Alloc(&c, 10, true));
    const std::string log = readLogFile();
    size_t n = 0;
    for (size_t at = log.find("wait abandoned"); at != std::string::npos; at = log.find("wait abandoned", at + 1))
        ++n;
    // The next Alloc here takes over the abandoned lock, which is logged exactly once.
    EXPECT_EQ(n, 1u);
    // The dead process's block keeps its reference; the heap is sound.
    EXPECT_EQ(heap->Check(), 0);
    // Three blocks stay busy at 128 bytes each: a, the killed helper's block and c.
    EXPECT_EQ(heap->GetBusyByteCount(), 3 * 128);
}

TEST(vbSharedHeapProcesses, ADiskHeapKeepsItsBlocksForTheNextProcess)
{
    auto dir = vnt::test::testHome() / "Dir";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Kept.heap").string();
    {
        Helper b;
        ASSERT_EQ(b("open " + path + kOpenArgs).substr(0, 2), "ok");
        ASSERT_EQ(b("alloc 30 7"), "ok 65536");
        // The use lock keeps the block in the file after the helper exits.
        ASSERT_EQ(b("lockuse"), "ok");
        // The main block gets the next handle after the 30-byte block.
        ASSERT_EQ(b("mainget 100"), "ok 1 65537");
        b.end("exit");
    }
    HeapPtr heap = openPlainHeap(path);
    EXPECT_EQ(heap->Check(), 0);
    vbSharedMemPtr main;
    ASSERT_TRUE(heap->getMainBlock(&main, 0, 0));
    // The reopened heap finds the main block under the handle the helper was given.
    EXPECT_EQ(main->GetHandle(), 65537u);
    EXPECT_EQ(main->GetLength(), 108u);
    vbSharedMemPtr kept;
    ASSERT_TRUE(heap->Load(&kept, 65536, 108, true));
    vbMemLock lock(kept);
    // The 30-byte block shows a length of 108, and its first byte holds the 7 passed in the
    // helper's alloc command.
    EXPECT_EQ(*static_cast<uint8_t*>(static_cast<void*>(lock)), 7);
}

} // namespace
