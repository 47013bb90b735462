/*
 * Checks the segmented cell heap through its public calls: cell and segment sizes, the split
 * between runs placed in shared segments and blocks given a segment of their own, the cache of
 * empty segments, in-place and moving ReAlloc, a size limit with a cleaner callback, and
 * concurrent use from several threads. The small layout of 64-byte cells, 16 per segment, lets
 * each test predict segment counts exactly. The last tests cover the main heap's free functions
 * and the two low-level heaps, including page reuse after a large block is freed and asked for
 * again.
 */
#include "vbHeap.h"
#include "vbObjTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <sys/resource.h>

using vbtest::catchVb;
using vbtest::expectEsys;

namespace {

// A heap with 64-byte cells (48 asked) and 16 cells per segment: small enough to fill segments
// by hand. Largest shared run without a limit: 12 cells.
constexpr int kSmallCellBytes = 48;
// The segment header is 32 bytes, as the default layout's (131072 - 32) / 80 and the tiny heap's
// 32 + 11 * 80 below both assume, so this segment holds exactly 16 cells.
constexpr int kSmallSegBytes = vbSegHeap::kSegHeader + 16 * 64;

// Usable bytes of a run of cells, with the block header taken off once per block: with 64-byte
// cells, 12 cells give 768 - 16 = 752 bytes and 13 give 816. The default layout's rule that one
// 80-byte cell holds 64 bytes puts the header at 16.
int userBytes(int cells, int cellSize) { return cells * cellSize - vbSegHeap::kBlockHeader; }

void fill(void* p, int n, unsigned char v) { std::memset(p, v, static_cast<size_t>(n)); }

// True when all n bytes equal v; an n of zero or less gives true.
bool holds(const void* p, int n, unsigned char v)
{
    auto* b = static_cast<const unsigned char*>(p);
    for (int i = 0; i < n; ++i)
        if (b[i] != v)
            return false;
    return true;
}

TEST(vbSegHeap, DefaultLayoutKeepsSixteenByteAlignment)
{
    vbSegHeap heap("layout");
    // 52 asked bytes + 16-byte header, rounded up to 16.
    EXPECT_EQ(heap.GetCellSize(), 80);
    // 131040 / 80 is exactly 1638 cells per segment.
    EXPECT_EQ(heap.GetCellsPerSegment(), (131072 - 32) / 80);
    EXPECT_EQ(heap.GetCellsPerSegment(), 1638);
    // Three quarters of 1638 is 1228.5, truncated to 1228 cells.
    EXPECT_EQ(heap.GetLargestSharedRun(), 1638 * 3 / 4);

    // One cell holds 64 bytes: 64 takes one cell, 65 takes two.
    void* one = heap.Alloc(64, vbAllocNoInit);
    void* two = heap.Alloc(65, vbAllocNoInit);
    EXPECT_EQ(heap.GetSize(one), 64);
    // 65 bytes need two cells: 2 * 80 - 16 = 144 usable bytes.
    EXPECT_EQ(heap.GetSize(two), 144);
    // GetSize() without a block counts whole cells, headers included: one 80-byte cell plus two.
    EXPECT_EQ(heap.GetSize(), 80 + 160);
    for (void* p : {one, two})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_TRUE(heap.IsValid());
    heap.Free(one);
    heap.Free(two);
    EXPECT_EQ(heap.GetAllocCount(), 0);
    EXPECT_EQ(heap.GetSize(), 0);
    EXPECT_TRUE(heap.IsValid());
}

TEST(vbSegHeap, CellBytesMustExceedSixteen)
{
    vbSegHeap heap("cells", vbCtorNoCreate);
    expectEsys([&] { heap.SetParams(16, 0, 0); }, E_FAIL,
        "vbSegHeap(cells)::SetParams() : cByteCell asked = 16, must be > 16");
    heap.SetParams(17, 0, 0);
    heap.Create();
    // 17 asked bytes plus the 16-byte header make 33, rounded up to the next multiple of 16: 48.
    EXPECT_EQ(heap.GetCellSize(), 48);

    // 80-byte cells in 32 + 11 * 80 bytes leave 11 cells per segment, one below the minimum of 12
    // that the message names.
    vbSegHeap tiny("tiny", 52, 32 + 11 * 80, 0, vbCtorNoCreate);
    expectEsys([&] { tiny.Create(); }, E_FAIL,
        "vbSegHeap(tiny)::Create() : m_cCellPerSeg = 11, must be >= 12 and <= 32768");
}

TEST(vbSegHeap, OperatorNewOfEveryHeapThrows)
{
    // Each heap class refuses heap allocation of the object itself: new throws, so delete is never
    // reached.
    expectEsys([] { delete new vbBaseHeap("x"); }, E_FAIL,
        "Do not use operator void *vbBaseHeap::operator new(unsigned int sz) !");
    expectEsys([] { delete new vbllSysHeap(false); }, E_FAIL,
        "Do not use operator void *vbllSysHeap::operator new(unsigned int sz) !");
    expectEsys([] { delete new vbllCrtHeap(false); }, E_FAIL,
        "Do not use operator void *vbllCrtHeap::operator new(unsigned int sz) !");
    expectEsys([] { delete new vbSegHeap("x"); }, E_FAIL,
        "Do not use operator void *vbSegHeap::operator new(unsigned int sz) !");
}

TEST(vbSegHeap, RefusesBadRequestsWithItsMessages)
{
    vbSegHeap heap("h", vbCtorNoCreate);
    // Every entry point checks for Create before it looks at its arguments; &heap is passed only
    // to reach that check.
    expectEsys([&] { heap.Alloc(8, vbAllocZero); }, E_FAIL, "vbSegHeap(h)::Alloc() : heap not created");
    expectEsys([&] { heap.ReAlloc(&heap, 8, vbAllocZero); }, E_FAIL, "vbSegHeap(h)::ReAlloc() : heap not created");
    expectEsys([&] { heap.Free(&heap); }, E_FAIL, "vbSegHeap(h)::Free() : heap not created");
    heap.Create();
    expectEsys([&] { heap.Alloc(0, vbAllocZero); }, E_FAIL, "vbSegHeap(h)::Alloc(cByte=0) : size to allocate <= 0");

    // Sizes are computed in 64 bits: near 2^31 nothing wraps, the request is refused whole.
    for (int size : {INT_MAX, INT_MAX - 16, INT_MAX - 40}) {
        expectEsys([&] { heap.Alloc(size, vbAllocNoInit); }, E_OUTOFMEMORY,
            "vbSegHeap(h)::Alloc(sz=" + std::to_string(size) + ") : Heap is full (alloc nb = 0, total sz = 0)");
    }
    // None of the refused requests mapped a segment.
    EXPECT_EQ(heap.GetSegmentCount(), 0);
    void* p = heap.Alloc(100, vbAllocNoInit);
    // A refused growth leaves the block in place, still counted and still valid.
    vbtest::Caught c = catchVb([&] { heap.ReAlloc(p, INT_MAX, vbAllocNoInit); });
    EXPECT_EQ(static_cast<uint32_t>(c.hr), static_cast<uint32_t>(E_OUTOFMEMORY));
    EXPECT_TRUE(heap.IsValid(p));
    EXPECT_EQ(heap.GetAllocCount(), 1);

    // A block given back twice is refused, not merged twice.
    void* keep = heap.Alloc(10, vbAllocNoInit);
    heap.Free(p);
    c = catchVb([&] { heap.Free(p); });
    EXPECT_EQ(static_cast<uint32_t>(c.hr), static_cast<uint32_t>(E_INVALIDARG));
    EXPECT_TRUE(heap.IsValid());
    heap.Free(keep);
    // Free of null is accepted without throwing.
    heap.Free(nullptr);
}

TEST(vbSegHeap, ZeroModeClearsNewBytes)
{
    vbSegHeap heap("zero", kSmallCellBytes, kSmallSegBytes, 0);
    // 200 bytes take four 64-byte cells (4 * 64 - 16 = 240 usable). Filling them with 0xAB means
    // cells reused by the next request hold non-zero bytes unless zero mode clears them.
    void* dirty = heap.Alloc(200, vbAllocNoInit);
    fill(dirty, heap.GetSize(dirty), 0xAB);
    heap.Free(dirty);
    // vbAllocZero must clear the whole usable size, not only the 100 bytes asked.
    void* p = heap.Alloc(100, vbAllocZero);
    EXPECT_TRUE(holds(p, heap.GetSize(p), 0));
    fill(p, heap.GetSize(p), 0x11);
    int before = heap.GetSize(p);
    // Growing with vbAllocZero keeps the old bytes and zeroes only those past the old size.
    p = heap.ReAlloc(p, 400, vbAllocZero);
    EXPECT_TRUE(holds(p, before, 0x11));
    EXPECT_TRUE(holds(static_cast<char*>(p) + before, heap.GetSize(p) - before, 0));
    heap.Free(p);
}

TEST(vbSegHeap, LargeRequestsGetTheirOwnSegment)
{
    vbSegHeap heap("big", kSmallCellBytes, kSmallSegBytes, 0);
    ASSERT_EQ(heap.GetCellSize(), 64);
    ASSERT_EQ(heap.GetCellsPerSegment(), 16);
    // 16 * 3 / 4 = 12 cells.
    ASSERT_EQ(heap.GetLargestSharedRun(), 12);

    // 752 bytes fill exactly the largest shared run.
    void* shared = heap.Alloc(userBytes(12, 64), vbAllocNoInit);
    EXPECT_EQ(heap.GetSegmentCount(), 1);
    // One cell more than the shared run: a second segment is made for this block alone.
    void* own = heap.Alloc(userBytes(13, 64), vbAllocNoInit);
    EXPECT_EQ(heap.GetSegmentCount(), 2);
    EXPECT_EQ(heap.GetSize(own), userBytes(13, 64));

    // Growing and shrinking a lone block resizes its segment and keeps the bytes.
    fill(own, heap.GetSize(own), 0x5A);
    int had = heap.GetSize(own);
    // 40 cells are far more than any shared segment holds, so the lone block's segment is resized
    // instead.
    own = heap.ReAlloc(own, userBytes(40, 64), vbAllocNoInit);
    EXPECT_TRUE(holds(own, had, 0x5A));
    own = heap.ReAlloc(own, userBytes(2, 64), vbAllocNoInit);
    EXPECT_TRUE(holds(own, userBytes(2, 64), 0x5A));
    EXPECT_EQ(heap.GetSegmentCount(), 2);
    EXPECT_TRUE(heap.IsValid());

    // A segment holding a single block goes back at once.
    heap.Free(own);
    EXPECT_EQ(heap.GetSegmentCount(), 1);
    heap.Free(shared);
    EXPECT_TRUE(heap.IsValid());
}

TEST(vbSegHeap, KeepsThreeEmptySegmentsUntilCompact)
{
    vbSegHeap heap("keep", kSmallCellBytes, kSmallSegBytes, 0);
    // 12 cells each: no two fit in one 16-cell segment.
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.push_back(heap.Alloc(userBytes(12, 64), vbAllocNoInit));
    EXPECT_EQ(heap.GetSegmentCount(), 4);
    // Freeing each 12-cell block empties its segment but keeps it, so the empty count rises by one
    // each time.
    for (int i = 0; i < 3; ++i) {
        heap.Free(blocks[i]);
        EXPECT_EQ(heap.GetSegmentCount(), 4);
        EXPECT_EQ(heap.GetEmptySegmentCount(), i + 1);
    }
    // With three segments already empty, the fourth is released at once.
    heap.Free(blocks[3]);
    EXPECT_EQ(heap.GetSegmentCount(), 3);
    EXPECT_EQ(heap.GetEmptySegmentCount(), 3);
    EXPECT_TRUE(heap.IsValid());

    // A kept segment serves the next request.
    void* again = heap.Alloc(userBytes(12, 64), vbAllocNoInit);
    EXPECT_EQ(heap.GetSegmentCount(), 3);
    EXPECT_EQ(heap.GetEmptySegmentCount(), 2);
    heap.Free(again);

    // Compact releases every empty segment and reports true; with none left, it reports false.
    EXPECT_TRUE(heap.Compact());
    EXPECT_EQ(heap.GetSegmentCount(), 0);
    EXPECT_EQ(heap.GetEmptySegmentCount(), 0);
    EXPECT_FALSE(heap.Compact());
    EXPECT_TRUE(heap.IsValid());
}

TEST(vbSegHeap, ReAllocEdges)
{
    vbSegHeap heap("re", kSmallCellBytes, kSmallSegBytes, 0);
    void* a = heap.Alloc(40, vbAllocNoInit);
    // 40 bytes fit one cell. A new size of 0 returns null but leaves the block allocated and
    // valid: it is not a free.
    EXPECT_EQ(heap.ReAlloc(a, 0, vbAllocNoInit), nullptr);
    EXPECT_TRUE(heap.IsValid(a));
    // Same cell count: same block.
    EXPECT_EQ(heap.ReAlloc(a, userBytes(1, 64), vbAllocNoInit), a);
    // Even a single byte needs one cell, so the block stays where it is.
    EXPECT_EQ(heap.ReAlloc(a, 1, vbAllocNoInit), a);
    // Null block: an allocation.
    void* b = heap.ReAlloc(nullptr, 10, vbAllocNoInit);
    EXPECT_TRUE(heap.IsValid(b));
    heap.Free(a);
    heap.Free(b);
}

TEST(vbSegHeap, ReAllocGrowsIntoFreeNeighbours)
{
    vbSegHeap heap("grow", kSmallCellBytes, kSmallSegBytes, 0);
    // 48 bytes: exactly one 64-byte cell.
    const int one = userBytes(1, 64);

    // Free next block: grows in place.
    void* a = heap.Alloc(one, vbAllocNoInit);
    void* b = heap.Alloc(one, vbAllocNoInit);
    void* stop = heap.Alloc(one, vbAllocNoInit);
    fill(a, one, 0xA1);
    heap.Free(b);
    // a takes b's freed cell and keeps its address.
    EXPECT_EQ(heap.ReAlloc(a, userBytes(2, 64), vbAllocNoInit), a);
    EXPECT_TRUE(holds(a, one, 0xA1));
    EXPECT_TRUE(heap.IsValid());

    // Free previous block only: the data moves down to its start.
    void* c = heap.Alloc(one, vbAllocNoInit);
    void* d = heap.Alloc(one, vbAllocNoInit);
    void* e = heap.Alloc(one, vbAllocNoInit);
    fill(d, one, 0xD4);
    heap.Free(c);
    // d's two cells start at c's old address. The bytes are copied down, and d no longer names a
    // block.
    void* moved = heap.ReAlloc(d, userBytes(2, 64), vbAllocNoInit);
    EXPECT_EQ(moved, c);
    EXPECT_TRUE(holds(moved, one, 0xD4));
    EXPECT_TRUE(heap.IsValid(moved));
    EXPECT_FALSE(heap.IsValid(d));
    EXPECT_TRUE(heap.IsValid());

    // Shrinking leaves a free run behind the block that a request can take.
    void* big = heap.Alloc(userBytes(4, 64), vbAllocNoInit);
    EXPECT_EQ(heap.ReAlloc(big, one, vbAllocNoInit), big);
    EXPECT_TRUE(heap.IsValid());

    for (void* p : {a, stop, moved, e, big})
        heap.Free(p);
    EXPECT_EQ(heap.GetAllocCount(), 0);
    EXPECT_TRUE(heap.IsValid());
}

TEST(vbSegHeap, IsValidOfABlock)
{
    vbSegHeap heap("valid", kSmallCellBytes, kSmallSegBytes, 0);
    int local = 0;
    EXPECT_FALSE(heap.IsValid(nullptr));
    EXPECT_FALSE(heap.IsValid(&local));
    void* p = heap.Alloc(10, vbAllocNoInit);
    void* q = heap.Alloc(10, vbAllocNoInit);
    EXPECT_TRUE(heap.IsValid(p));
    // An address 16 bytes inside a block is refused: only the start of a block is valid.
    EXPECT_FALSE(heap.IsValid(static_cast<char*>(p) + 16));
    EXPECT_FALSE(heap.IsValid(&local));
    heap.Free(p);
    EXPECT_FALSE(heap.IsValid(p));
    heap.Free(q);
}

// Cleaner callback for a limited heap. The heap calls clean with the byte count it could not
// place. Freeing victim and returning true makes the heap retry the request; returning false lets
// it report full.
class Cleaner : public vbBase {
public:
    bool clean(int cByte)
    {
        ++calls;
        asked = cByte;
        if (!victim)
            return false;
        // victim is cleared, so a second call finds nothing and returns false.
        heap->Free(victim);
        victim = nullptr;
        return true;
    }
    vbSegHeap* heap = nullptr;
    void* victim = nullptr;
    int calls = 0;
    int asked = 0;
};

TEST(vbSegHeap, LimitedHeapAsksTheCleanerThenIsFull)
{
    // A maximum of one segment's cell bytes: one segment at most.
    vbSegHeap heap("limited", kSmallCellBytes, kSmallSegBytes, 16 * 64);
    // With a limit, the shared run covers the whole 16-cell segment, not 12.
    EXPECT_EQ(heap.GetLargestSharedRun(), 16);
    Cleaner cleaner;
    cleaner.heap = &heap;
    // The member function is cast to the heap's cleaner pointer type; the object is passed
    // alongside it.
    heap.SetCleanerFct(&cleaner, static_cast<vbHeapCleanerFct>(&Cleaner::clean));

    void* whole = heap.Alloc(userBytes(16, 64), vbAllocNoInit);
    // All 16 cells are taken and no second segment is allowed. The cleaner is asked once, has
    // nothing to free, and the request fails with E_OUTOFMEMORY.
    expectEsys([&] { heap.Alloc(10, vbAllocNoInit); }, E_OUTOFMEMORY,
        "vbSegHeap(limited)::Alloc(sz=10) : Heap is full (alloc nb = 1, total sz = 1024)");
    EXPECT_EQ(cleaner.calls, 1);
    EXPECT_EQ(cleaner.asked, 10);

    // A cleaner that frees something makes the request succeed on the retry.
    cleaner.victim = whole;
    void* p = heap.Alloc(10, vbAllocNoInit);
    EXPECT_EQ(cleaner.calls, 2);
    EXPECT_TRUE(heap.IsValid(p));

    // 17 cells could never fit in one segment, so this is refused with E_FAIL rather than out of
    // memory.
    expectEsys([&] { heap.Alloc(userBytes(17, 64), vbAllocNoInit); }, E_FAIL,
        "vbSegHeap(limited)::Alloc(cByte=1072) : When heap is limted in size, it's not possible to allocate a block "
        "bigger than segment size. Sevbent size is cByteCell(64)*cCellPerSeg(16)=1024");
    heap.Free(p);
    EXPECT_TRUE(heap.IsValid());
}

TEST(vbSegHeap, ClearAndDestroyGiveEverythingBack)
{
    vbSegHeap heap("clear", kSmallCellBytes, kSmallSegBytes, 0);
    // 50 blocks from 100 to 590 bytes spread over several segments.
    for (int i = 0; i < 50; ++i)
        heap.Alloc(100 + i * 10, vbAllocNoInit);
    // Clear returns every block and segment without a Free for each, and the heap can still
    // allocate afterwards.
    heap.Clear();
    EXPECT_EQ(heap.GetAllocCount(), 0);
    EXPECT_EQ(heap.GetSegmentCount(), 0);
    EXPECT_TRUE(heap.IsValid());
    heap.Alloc(10, vbAllocNoInit);
    // Leaves no leak for the sanitizer to find, blocks or not.
    heap.Destroy();
    EXPECT_FALSE(heap.IsCreated());
    // A destroyed heap can be created again.
    heap.Create();
    EXPECT_TRUE(heap.IsValid());
}

// Several threads allocate, resize and free at random on one heap, checking the whole heap and
// their own bytes after every step.
TEST(vbSegHeap, RandomizedStressFromSeveralThreads)
{
    // 64 cells of 64 bytes per segment, so the shared run is 48 cells, or 3056 usable bytes. Most
    // of the 3000 to 5999 byte requests exceed it.
    vbSegHeap heap("stress", kSmallCellBytes, 32 + 64 * 64, 0);
    constexpr int kThreads = 4;
    constexpr int kSteps = 1500;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes only failures[t], so the counters need no lock. The heap itself is
        // shared with no lock in the test.
        threads.emplace_back([&heap, &failures, t] {
            // Seeding with 1234 + t gives every thread its own repeatable sequence.
            std::mt19937 rng(1234 + t);
            struct Live {
                void* p;
                int size;
                unsigned char tag;
            };
            std::vector<Live> live;
            for (int step = 0; step < kSteps; ++step) {
                int op = static_cast<int>(rng() % 3);
                // Mostly small blocks; some beyond the shared run to exercise own segments.
                int size = rng() % 10 == 0 ? 3000 + static_cast<int>(rng() % 3000) : 1 + static_cast<int>(rng() % 700);
                auto tag = static_cast<unsigned char>(rng());
                // An empty list always allocates, so ReAlloc and Free always have a block to pick.
                if (op == 0 || live.empty()) {
                    void* p = heap.Alloc(size, vbAllocNoInit);
                    fill(p, size, tag);
                    live.push_back({p, size, tag});
                } else if (op == 1) {
                    Live& l = live[rng() % live.size()];
                    void* p = heap.ReAlloc(l.p, size, vbAllocNoInit);
                    // Only the shorter of the old and new sizes must keep the old tag after a
                    // resize or move.
                    if (!holds(p, std::min(size, l.size), l.tag))
                        ++failures[t];
                    fill(p, size, tag);
                    l = {p, size, tag};
                } else {
                    size_t i = rng() % live.size();
                    if (!holds(live[i].p, live[i].size, live[i].tag))
                        ++failures[t];
                    heap.Free(live[i].p);
                    // Swap-and-pop removal keeps the list dense in constant time.
                    live[i] = live.back();
                    live.pop_back();
                }
                if (!heap.IsValid())
                    ++failures[t];
            }
            // Leftover blocks are verified and returned, so the heap ends empty.
            for (Live& l : live) {
                if (!heap.IsValid(l.p) || !holds(l.p, l.size, l.tag))
                    ++failures[t];
                heap.Free(l.p);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_EQ(heap.GetAllocCount(), 0);
    EXPECT_EQ(heap.GetSize(), 0);
    EXPECT_TRUE(heap.IsValid());
}

TEST(vbMainHeap, ServesAndRefusesOneWay)
{
    // vbGetMainHeap returns the same instance on every call.
    vbSegHeap& main = vbGetMainHeap();
    EXPECT_STREQ(main.GetName(), "Vant main memory heap");
    EXPECT_EQ(&main, &vbGetMainHeap());
    // Other code may already hold main-heap blocks, so counts are compared with the value taken
    // before.
    int before = main.GetAllocCount();
    void* p = _vbAlloc(30, vbAllocZero);
    EXPECT_TRUE(holds(p, 30, 0));
    // Resizing to 3000 bytes still leaves exactly one block more than before.
    p = _vbReAlloc(p, 3000, vbAllocNoInit);
    EXPECT_EQ(main.GetAllocCount(), before + 1);
    _vbFree(p);
    _vbFree(nullptr);
    EXPECT_EQ(main.GetAllocCount(), before);
    // Exhaustion throws; it never answers null.
    vbtest::Caught c = catchVb([] { _vbAlloc(INT_MAX, vbAllocNoInit); });
    EXPECT_TRUE(c.thrown);
    EXPECT_EQ(static_cast<uint32_t>(c.hr), static_cast<uint32_t>(E_OUTOFMEMORY));
}

TEST(vbllHeaps, CountAndRefuseAsTheirMessagesSay)
{
    vbllSysHeap sys(true, vbCtorNoCreate);
    expectEsys([&] { sys.Alloc(1, vbOpThrow); }, E_FAIL, "vbllSysHeap()::Alloc() : heap not created");
    sys.Create();
    expectEsys([&] { sys.Alloc(0, vbOpThrow); }, E_FAIL, "vbllSysHeap()::Alloc(cByte=0) : size to allocate is invalid");
    void* a = sys.Alloc(10, vbOpThrow);
    void* b = sys.Alloc(10, vbOpThrow);
    b = sys.ReAlloc(b, 5000, vbOpThrow);
    // The grown block keeps 16-byte alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    EXPECT_EQ(sys.GetAllocCount(), 2);
    sys.Free(a);
    EXPECT_EQ(sys.GetAllocCount(), 1);
    // Destroy gives back what is left, as a private heap would.
    sys.Destroy();
    EXPECT_EQ(sys.GetAllocCount(), 0);

    vbllCrtHeap crt(false, vbCtorNoCreate);
    // Even Free of null checks for Create first.
    expectEsys([&] { crt.Free(nullptr); }, E_FAIL, "vbllCrtHeap()::Free() : heap not created");
    crt.Create();
    // A negative size is refused with the same message as zero.
    expectEsys([&] { crt.ReAlloc(nullptr, -3, vbOpThrow); }, E_FAIL,
        "vbllCrtHeap()::ReAlloc(cByte=-3) : size to allocate is invalid");
    void* c = crt.Alloc(16, vbOpThrow);
    EXPECT_EQ(crt.GetAllocCount(), 1);
    crt.Free(c);
    EXPECT_EQ(crt.GetAllocCount(), 0);
}

// A segment given back and asked for again costs no new pages: the C library would map it anew.
TEST(vbllHeaps, ASegmentGivenBackIsUsedAgainWithoutNewPages)
{
    // Minor page faults of this thread so far; each first touch of a freshly mapped page adds one.
    const auto minorFaults = [] {
        rusage usage {};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    // 131136 bytes is 32 whole pages plus 64 bytes, so a fresh mapping would fault on about 33
    // pages.
    constexpr int64_t kSegment = 131072 + 64;
    vbllSysHeap sys(false);
    void* first = sys.Alloc(kSegment, vbOpThrow);
    std::memset(first, 1, kSegment);
    sys.Free(first);
    // Counted only after the first block is written and freed, so its own faults are left out.
    const long before = minorFaults();
    void* again = sys.Alloc(kSegment, vbOpThrow);
    std::memset(again, 2, kSegment);
    // kSegment / 4096 / 4 = 32 / 4 = 8: reused pages must cost fewer than eight faults.
    EXPECT_LT(minorFaults() - before, kSegment / 4096 / 4);
    sys.Free(again);
    EXPECT_EQ(sys.GetAllocCount(), 0);
}

} // namespace
