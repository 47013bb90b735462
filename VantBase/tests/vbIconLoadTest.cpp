// Icons loaded through the download centre: shared objects, animation by URL, failures, the
// temporary folder left clean, and the control showing and animating what arrived.

#include "vbDnCenter.h"
#include "vbIcon.h"

#include "vbIconTestUtil.h"
#include "testsupport/ManualClock.h"
#include "testsupport/TempFolder.h"
#include "testsupport/TestHome.h"
#include "testsupport/TimeFactor.h"
#include "vbEngine.h"

#include "plat/headless.h"
#include "plat/sysmetrics.h"
#include "plat/testhooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace vbicontest;
using vnt::test::TempFolder;

namespace {

// Bound, in milliseconds, on each load wait; pumpUntil scales it by the test time factor.
constexpr int kWaitMs = 20000;
// The button face colour the control tests set, so that a control showing no icon can be
// recognised by its pixels.
constexpr COLORREF kFace = RGB(10, 20, 30);

// COLORREF keeps red in its low byte, so 0xRRGGBB is taken apart and rebuilt: 0x00FF00 gives
// RGB(0, 255, 0).
COLORREF asColorref(uint32_t rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

// Only the error text is returned; the code is dropped.
std::string errorOf(const sIvbDnInfo& info)
{
    ULONG hr = 0;
    vbString text;
    info.GetError(hr, text);
    return text.c_str();
}

// Pumps the calling thread's messages until cond holds (a bounded time).
template <class F>
bool pumpUntil(F cond)
{
    const auto end = std::chrono::steady_clock::now() + testsupport::scaled(std::chrono::milliseconds(kWaitMs));
    for (;;) {
        // Pumping until idle before each check lets posted work, such as load completions and
        // timers, run; past the deadline the function answers false instead of hanging.
        plat::headless::pumpUntilIdle();
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class IconLoads : public ::testing::Test {
protected:
    IconLoads()
    {
        // One download thread and a cache limit of 0, so loads run one at a time and files()
        // checks see only what the load itself left.
        g_vbDnCenter.SetThreadMax(1);
        g_vbDnCenter.SetThreadMin(1);
        g_vbDnCenter.SetCacheSizeMax(0);
    }

    vbUseEngineCenter m_use{&g_vbEngineCenter, true};
    TempFolder m_tmp;
};

TEST_F(IconLoads, HoldersOfOneUrlAndSizeShareTheObject)
{
    const std::string path = writeFile("green.ico", stillIcon(0x00FF00));
    vbIcon a(nullptr, CSize(32, 32));
    // SetUrl answers false while the load has only been asked.
    EXPECT_FALSE(a.SetUrl(path.c_str(), vbDnPriority1)) << "asked, not loaded yet";
    ASSERT_TRUE(a.WaitLoad(kWaitMs, vbDnPriority1).IsValid()) << errorOf(a);
    vbIcon b(nullptr, CSize(32, 32));
    b.SetUrl(path.c_str(), vbDnPriority1);
    b.WaitLoad(kWaitMs, vbDnPriority1);
    // The same URL and size give the same shared object, so the handle and equality agree.
    EXPECT_EQ(b.Get(), a.Get());
    EXPECT_EQ(static_cast<HICON>(b), static_cast<HICON>(a));
    EXPECT_TRUE(a == b);

    vbIcon smaller(nullptr, CSize(16, 16));
    smaller.SetUrl(path.c_str(), vbDnPriority1);
    ASSERT_TRUE(smaller.WaitLoad(kWaitMs, vbDnPriority1).IsValid());
    // A different size gives a separate object.
    EXPECT_NE(smaller.Get(), a.Get());
    EXPECT_FALSE(smaller == a);
    vbIcon resized(a);
    // Answers true at once because the 16×16 object of that URL is already loaded.
    EXPECT_TRUE(resized.Set(a, CSize(16, 16))) << "the cached icon of that size answers at once";
    resized.WaitLoad(kWaitMs, vbDnPriority1);
    EXPECT_EQ(resized.Get(), smaller.Get());
    EXPECT_TRUE(m_tmp.files().empty());
}

TEST_F(IconLoads, AnimationComesFromTheUrl)
{
    struct Case {
        std::string url;
        bool animated;
    } cases[] = {
        {writeFile("SPIN.ANI", animation(3)), true},
        {vbIconHOURGLASS, true},
        {writeFile("spin.cur", vnt::test::iconFile({{32, 32, 0xFF, 32}}, true)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        vbIcon icon(nullptr, CSize(32, 32));
        icon.SetUrl(c.url.c_str(), vbDnPriority1);
        ASSERT_TRUE(icon.WaitLoad(kWaitMs, vbDnPriority1).IsValid()) << errorOf(icon);
        EXPECT_EQ(icon.IsAnimated(), c.animated);
    }
    EXPECT_TRUE(m_tmp.files().empty()) << "the hourglass came through a temporary file";
}

TEST_F(IconLoads, BytesThatAreNoIconAreRefusedAndLeaveNothing)
{
    const std::string path = writeFile("bad.ico", Bytes(20000, 'x'));
    vbIcon icon(nullptr, CSize(32, 32));
    icon.SetUrl(path.c_str(), vbDnPriority1);
    EXPECT_FALSE(icon.WaitLoad(kWaitMs, vbDnPriority1).IsValid());
    EXPECT_EQ(errorOf(icon), "Icon url '" + path + "' is invalid or is not an icon file");
    EXPECT_TRUE(m_tmp.files().empty());
}

// An icon that will not load its file directly, so that the bytes come in chunks, and that asks
// its operation to stop after the first chunk.
class StoppingIcon : public vbIconObject {
public:
    StoppingIcon(const vbString& url) : vbIconObject(url, MakeKey(32, 32)), m_path(url) { }
    bool LoadFromFile(vbDnData* data, const vbString& path) override
    {
        // Refusing the direct load of exactly this path forces the bytes through LoadingAddBuffer
        // in chunks.
        return path != m_path && vbIconObject::LoadFromFile(data, path);
    }
    bool LoadingAddBuffer(vbDnData* data, const unsigned char* bytes, ULONG count) override
    {
        const bool ok = vbIconObject::LoadingAddBuffer(data, bytes, count);
        // Counts the temporary files matching "KVX" while the first chunk is held, then asks the
        // stop.
        filesMidway = m_folder ? m_folder->files("KVX").size() : 0;
        StopDnOp();
        return ok;
    }
    const TempFolder* m_folder = nullptr;
    // Set on the download worker, read by the test's thread.
    std::atomic<size_t> filesMidway = 0;

private:
    vbString m_path;
};

TEST_F(IconLoads, ALoadStoppedBetweenChunksLeavesNoTemporaryFile)
{
    const std::string path = writeFile("long.ani", animation(8));
    auto* icon = new StoppingIcon(path.c_str());
    icon->Create();
    // Set before vbDnAsk starts the worker, so the first chunk can already count files.
    icon->m_folder = &m_tmp;
    vbDnAsk(icon, vbDnLoad, nullptr, vbDnPriority1, false);
    // A wait gives up once the stop is asked: the worker's own end is awaited here.
    ASSERT_TRUE(pumpUntil([&] { return icon->filesMidway > 0 && !icon->IsDnOpInWork() && !icon->IsDnOpAsked(); }));
    // Exactly one temporary file existed midway, and none remains once the stop has finished.
    EXPECT_EQ(icon->filesMidway.load(), 1u) << "the bytes went to a temporary file";
    EXPECT_FALSE(icon->IsValid());
    EXPECT_TRUE(m_tmp.files().empty());
    icon->Release();
}

// A visible window with an icon control at (50, 40) in it, the face colour known.
class IconCtrlLoads : public IconLoads {
protected:
    void SetUp() override
    {
        // The face colour is set before the control exists, so that a failed load paints kFace.
        vntTestSetSysColor(COLOR_BTNFACE, kFace);
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 120, 100, nullptr, nullptr));
        // The control's 32×32 client area starts at (50, 40) in the parent.
        ASSERT_TRUE(ctrl.Create(nullptr, nullptr, WS_VISIBLE, CRect(50, 40, 82, 72), &parent, 1));
    }
    void TearDown() override
    {
        ctrl.DestroyWindow();
        parent.DestroyWindow();
        vntTestResetSysColors();
    }
    // By default reads (16, 16), the middle of the control's client area.
    COLORREF shown(int x = 16, int y = 16) { return plat::headless::windowPixel(ctrl, x, y); }
    bool shows(COLORREF color)
    {
        return pumpUntil([&] { return shown() == color; });
    }

    CWnd parent;
    vbIconCtrl ctrl;
};

TEST_F(IconCtrlLoads, TheIconFillsTheControlsOwnClientArea)
{
    ctrl.SetUrl(writeFile("green.ico", stillIcon(0x00FF00)).c_str());
    ASSERT_TRUE(shows(RGB(0, 255, 0)));
    EXPECT_EQ(shown(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(shown(31, 31), RGB(0, 255, 0));
    // The parent pixel just above and to the left of the control is not green: the icon draws only
    // in the control.
    EXPECT_NE(plat::headless::windowPixel(parent, 49, 39), RGB(0, 255, 0));

    ctrl.SetUrl(writeFile("bad.ico", Bytes(100, 'x')).c_str());
    // The control turns back to the face colour once the icon fails.
    EXPECT_TRUE(shows(kFace)) << "a failed icon shows the face colour";
}

TEST_F(IconCtrlLoads, AnAnimatedCursorStepsEvery200MsUntilAStillIconComes)
{
    ctrl.SetUrl(writeFile("three.ani", animation(3)).c_str());
    ASSERT_TRUE(shows(asColorref(frameColor(0))));
    vnt::test::ManualClock clock;
    for (int step = 1; step <= 4; ++step) {
        clock.advance(200);
        // Four 200 ms steps show frames 1, 2, 0 and 1: the animation wraps after its last frame.
        EXPECT_TRUE(shows(asColorref(frameColor(step % 3)))) << "step " << step;
    }
    ctrl.SetUrl(writeFile("still.ico", stillIcon(0x0000FF)).c_str());
    ASSERT_TRUE(shows(RGB(0, 0, 255)));
    // Work already pending is cleared first, so the count below measures only what the clock
    // advance started.
    plat::headless::pumpUntilIdle();
    clock.advance(1000);
    // pumpUntilIdle returns how much it handled; 0 means no timer fired.
    EXPECT_EQ(plat::headless::pumpUntilIdle(), 0) << "no timer runs for a still icon";

    ctrl.SetUrl(writeFile("again.ani", animation(3)).c_str());
    ASSERT_TRUE(shows(asColorref(frameColor(0))));
    // Destroying the window while an animation runs must also end its timer.
    ctrl.DestroyWindow();
    plat::headless::pumpUntilIdle();
    clock.advance(1000);
    EXPECT_EQ(plat::headless::pumpUntilIdle(), 0) << "the timer went with the window";
}

} // namespace
