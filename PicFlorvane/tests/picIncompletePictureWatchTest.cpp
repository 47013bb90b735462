// The watch of pictures whose files did not give them whole, under threads: pictures of missing
// files watched while the test's clock runs fast, their files coming, their pages and the last
// references to them going and the download centre ending, in one order or another.

#include "PicPictureKit.h"

#include "gui/picIncompletePictureWatch.h"
#include "picCompressPlugType.h"
#include "picGuiImageObject.h"

#include "vbEngine.h"

#include "testsupport/ManualClock.h"
#include "testsupport/TestHome.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

namespace {

using PictureRef = vbRefPtr<picGuiImageObject, &IID_picGuiImageObject>;

enum class WatchStep { FilesCome, ReferencesGo, CentreEnds, PagesGo };

// The plug-in loaded, as it then stays while the centre works. Its first load holds its update
// lock a long while in a slow build, and loads waiting for that lock while the test's clock runs
// fast would give up: a failure outside the file, which only a page's ask reads again.
void loadJpegPlugin()
{
    picCompressPlugPtr plug;
    ASSERT_TRUE(g_picCompressPlugType.CreatePluggedObject("jpg", &plug, nullptr));
}

// Runs the clock 25 times as fast as real time, calling turn() each time round, until cond holds
// (10 s at most, times the run's time factor).
template <class F, class T>
bool runFastUntil(vnt::test::ManualClock& clock, F cond, T turn)
{
    const auto begun = std::chrono::steady_clock::now();
    uint64_t moved = 0;
    while (!cond()) {
        const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
        if (real > testsupport::scaled(std::chrono::seconds(10)))
            return false;
        turn();
        const uint64_t due = uint64_t(real.count()) * 25;
        clock.advance(due - moved);
        moved = due;
    }
    return true;
}

// A round's pictures: each shown on a page, and held by a reference of the test's own besides.
struct WatchedRound {
    static constexpr int kPictures = 8;

    explicit WatchedRound(int number)
    {
        for (int i = 0; i < kPictures; ++i) {
            paths.push_back((vnt::test::testHome() / ("watched" + std::to_string(number) + "-" + std::to_string(i) + ".jpg"))
                    .string());
            picGuiImagePtr& page = pages.emplace_back();
            page.SetUrlKey(paths.back().c_str(), 0);
            page.AskPicture(vbDnPriorityFast3, false);
            references.emplace_back(page.Get());
        }
    }

    // The pictures as their users hold them: the pages, which follow their files, or else the
    // test's references.
    std::vector<const picGuiImageObject*> used() const
    {
        std::vector<const picGuiImageObject*> pictures;
        for (const picGuiImagePtr& page : pages)
            pictures.push_back(page.Get());
        if (pages.empty())
            for (const PictureRef& picture : references)
                pictures.push_back(picture.Get());
        return pictures;
    }

    bool allWhole() const
    {
        for (const picGuiImageObject* picture : used()) {
            picSize size;
            if (!picture || picture->IsIncomplete() || !picture->GetBitmapSize(&size) || size != picSize(64, 48))
                return false;
        }
        return true;
    }

    // Runs the clock fast while each page shown asks for its picture again and again, as a page
    // repainted does, until cond holds.
    template <class F>
    bool askUntil(vnt::test::ManualClock& clock, F cond)
    {
        return runFastUntil(clock, cond, [&] {
            // As the watch does, a page asks again as soon as the look it asked before has ended.
            for (picGuiImagePtr& page : pages)
                if (!page.Get() || !page.Get()->IsLooking())
                    page.AskPicture(vbDnPriorityFast3, false);
        });
    }

    bool allIncomplete() const
    {
        for (const picGuiImageObject* picture : used())
            if (!picture || !picture->IsIncomplete())
                return false;
        return true;
    }

    // Takes the step. Files that come while their pictures are used and the centre works are read
    // whole, the pages asking meanwhile.
    void take(WatchStep step, std::optional<vnt::test::ManualClock>& clock, std::optional<vbUseEngineCenter>& centre,
        const pictest::Bytes& file)
    {
        switch (step) {
        case WatchStep::FilesCome:
            for (const std::string& path : paths)
                std::filesystem::rename(pictest::writeFile("incoming.part", file), path);
            if (centre && !used().empty()) {
                EXPECT_TRUE(askUntil(*clock, [&] { return allWhole(); }))
                    << "a file that came was not read while its picture was used";
            }
            break;
        case WatchStep::ReferencesGo:
            references.clear();
            break;
        case WatchStep::CentreEnds:
            // On the real clock, which the engines' ends wait on: a picture plug-in still at work
            // is waited for, not given up at once. No step after it runs the clock.
            clock.reset();
            centre.reset();
            break;
        case WatchStep::PagesGo:
            pages.clear();
            break;
        }
    }

    std::vector<std::string> paths;
    std::list<picGuiImagePtr> pages;
    std::vector<PictureRef> references;
};

// Every file that comes whole while its picture is still used is read, while the centre works;
// whatever goes (a page, the last reference, the centre) and in whatever order, nothing hangs or
// breaks. The clock runs fast, so that the watch looks at the files, lets go of the pictures read
// whole and ends while the test goes on; the pictures are watched a while first, the watch and
// the pages asking for looks as fast as these end.
TEST(PicIncompletePictureWatch, PicturesComeAndGoWhileTheyAreWatched)
{
    const pictest::Bytes file = vnt::test::jpegFile(64, 48, 0x3080C0);
    const struct {
        const char* name;
        std::array<WatchStep, 4> steps;
    } orders[] = {
        {"the files come while everything is used",
            {WatchStep::FilesCome, WatchStep::ReferencesGo, WatchStep::PagesGo, WatchStep::CentreEnds}},
        {"the files come for the pages alone, the centre ends before they go",
            {WatchStep::ReferencesGo, WatchStep::FilesCome, WatchStep::CentreEnds, WatchStep::PagesGo}},
        {"the files come for the references alone",
            {WatchStep::PagesGo, WatchStep::FilesCome, WatchStep::ReferencesGo, WatchStep::CentreEnds}},
        {"the files come once the centre has ended",
            {WatchStep::CentreEnds, WatchStep::FilesCome, WatchStep::PagesGo, WatchStep::ReferencesGo}},
    };
    constexpr int kPasses = 2;
    int number = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (const auto& order : orders) {
            SCOPED_TRACE(order.name);
            std::optional<vbUseEngineCenter> centre(std::in_place, &g_vbEngineCenter, true);
            pictest::registerJpegPlugin();
            loadJpegPlugin();
            // Gone before the centre, which a round that stops early ends on the real clock.
            std::optional<vnt::test::ManualClock> clock(std::in_place);
            WatchedRound round(number++);
            ASSERT_TRUE(round.askUntil(*clock, [&] { return round.allIncomplete(); }))
                << "a missing file was not found missing";
            // Watched a while with the clock running on for every timed wait: the watch looks at
            // each file again as soon as its last look has ended, and so do the pages.
            clock->setAutoAdvance(true);
            const auto watched = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            round.askUntil(*clock, [&] { return std::chrono::steady_clock::now() >= watched; });
            clock->setAutoAdvance(false);
            for (WatchStep step : order.steps)
                round.take(step, clock, centre, file);
        }
    }
}

// The engines stop and start again in rounds (as a test kit's rounds, an unregistration or an
// automation start have them do) while the watch's thread asks the download centre for pictures
// of missing files, as fast as the clock lets it: each stop meets the watch's asks, a worker being
// made for one among them now and then. Meanwhile files come, and pages and references go.
// Nothing is used after it went, no stop waits for a thread that waits for it, and the watch asks
// again in each round.
TEST(PicIncompletePictureWatch, EnginesStoppedInRoundsWhileTheWatchAsks)
{
    const pictest::Bytes file = vnt::test::jpegFile(64, 48, 0x3080C0);
    constexpr int kRounds = 10;
    for (int number = 0; number < kRounds; ++number) {
        SCOPED_TRACE("round " + std::to_string(number));
        std::optional<vbUseEngineCenter> centre(std::in_place, &g_vbEngineCenter, true);
        pictest::registerJpegPlugin();
        loadJpegPlugin();
        std::optional<vnt::test::ManualClock> clock(std::in_place);
        WatchedRound round(100 + number);
        ASSERT_TRUE(round.askUntil(*clock, [&] { return round.allIncomplete(); }))
            << "a missing file was not found missing";
        // What comes and goes before the stop differs from round to round; whatever is left
        // goes after it.
        if (number % 3 == 1)
            std::filesystem::rename(pictest::writeFile("incoming.part", file), round.paths.front());
        if (number % 2 == 0)
            round.references.clear();
        if (number % 4 == 3)
            round.pages.pop_front();
        // The watch asks as fast as its looks end, until the stop. The stop runs on the real
        // clock, as the program's: on the test's, every wait of a stop for a thread would give up
        // at once, and a thread still being made then would be left to run on its own.
        clock->setAutoAdvance(true);
        const auto watched = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        runFastUntil(*clock, [&] { return std::chrono::steady_clock::now() >= watched; }, [] { });
        clock.reset();
        centre.reset();
    }
}

// While it lives, holds the watch's thread at its first look at a picture found whole, before its
// drop, until the test lets it go on (at the latest when this ends).
class HeldDrop {
public:
    HeldDrop()
    {
        s_held = false;
        s_goneOn = false;
        while (s_reached.try_acquire() || s_goOn.try_acquire()) { }
        picIncompletePictureWatch::SetLookedWholeHook(hook);
    }
    ~HeldDrop()
    {
        picIncompletePictureWatch::SetLookedWholeHook(nullptr);
        goOn();
    }
    HeldDrop(const HeldDrop&) = delete;
    HeldDrop& operator=(const HeldDrop&) = delete;

    static bool reached() { return s_reached.try_acquire(); }
    static void goOn()
    {
        if (!s_goneOn.exchange(true))
            s_goOn.release();
    }

private:
    static void hook(picGuiImageObject*)
    {
        if (s_held.exchange(true))
            return;
        s_reached.release();
        s_goOn.acquire();
    }

    static inline std::atomic<bool> s_held{false};
    static inline std::atomic<bool> s_goneOn{false};
    static inline std::binary_semaphore s_reached{0};
    static inline std::binary_semaphore s_goOn{0};
};

bool loadEnded(const picGuiImageObject* picture)
{
    return picture && !picture->IsDnOpAsked() && !picture->IsDnOpInWork() && !picture->IsLooking();
}

// A load that ends incomplete after the watch found its picture whole, and before the watch lets
// go of it, leaves the picture watched: the file that comes whole later is read, though nobody
// asks for the picture.
TEST(PicIncompletePictureWatch, ALoadEndingIncompleteBeforeTheDropKeepsThePictureWatched)
{
    const pictest::Bytes file = vnt::test::jpegFile(64, 48, 0x3080C0);
    const std::string path = (vnt::test::testHome() / "held.jpg").string();
    vbUseEngineCenter centre(&g_vbEngineCenter, true);
    pictest::registerJpegPlugin();
    loadJpegPlugin();
    vnt::test::ManualClock clock;
    picGuiImagePtr page;
    HeldDrop held;
    page.SetUrlKey(path.c_str(), 0);
    page.AskPicture(vbDnPriorityFast3, false);
    const auto nothing = [] { };
    const auto incomplete = [&] { return loadEnded(page.Get()) && page.Get()->IsIncomplete(); };
    ASSERT_TRUE(runFastUntil(clock, incomplete, nothing)) << "a missing file was not found missing";

    std::filesystem::rename(pictest::writeFile("incoming.part", file), path);
    ASSERT_TRUE(runFastUntil(clock, HeldDrop::reached, nothing))
        << "the watch did not read the file that came";
    std::filesystem::remove(path);
    ASSERT_TRUE(page.Get()->ReadAnewIfChanged(vbDnPriority1, true));
    ASSERT_TRUE(runFastUntil(clock, incomplete, nothing)) << "the file gone was not found missing";
    HeldDrop::goOn();

    std::filesystem::rename(pictest::writeFile("incoming.part", file), path);
    picSize size;
    EXPECT_TRUE(runFastUntil(clock, [&] {
        return loadEnded(page.Get()) && !page.Get()->IsIncomplete() && page.Get()->GetBitmapSize(&size);
    }, nothing)) << "the watch let go of a picture that a load had left incomplete";
}

} // namespace
