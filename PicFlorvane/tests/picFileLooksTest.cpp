// Looks at files on download workers: whoever asks for one hears what it found, whatever another
// asker of the same path does meanwhile.

#include "picFileLooks.h"

#include "PicHeldStats.h"
#include "PicTestKit.h"

#include "vbDnCenter.h"

#include "testsupport/ManualClock.h"
#include "testsupport/TestHome.h"
#include "testsupport/TimeFactor.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <ostream>
#include <string>

// Failure messages name what a look found.
static void PrintTo(picFileLooks::Seen seen, std::ostream* out)
{
    *out << (seen == picFileLooks::Seen::Present ? "Present" : seen == picFileLooks::Seen::Absent ? "Absent" : "Unknown");
}

namespace {

class picFileLooksTest : public pic::test::PicTest {};

using Seen = picFileLooks::Seen;

// Holds the next worker that takes a task between its take and the task's run, until let go (at
// the latest when the object goes).
class TakenHold {
public:
    TakenHold()
    {
        std::lock_guard lock(state().mutex);
        state().armed = true;
        state().holding = false;
        g_vbDnCenter.SetTaskTakenHook(&TakenHold::hold);
    }
    ~TakenHold()
    {
        g_vbDnCenter.SetTaskTakenHook(nullptr);
        letGo();
    }
    TakenHold(const TakenHold&) = delete;
    TakenHold& operator=(const TakenHold&) = delete;

    // Real time, 30 s at most.
    bool awaitTaken()
    {
        std::unique_lock lock(state().mutex);
        return state().changed.wait_for(lock, testsupport::scaled(std::chrono::seconds(30)), [] { return state().holding; });
    }
    void letGo()
    {
        std::lock_guard lock(state().mutex);
        state().armed = false;
        state().changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool armed = false;
        bool holding = false;
    };
    // Outlives every hold: a worker may leave the hook after the object went.
    static State& state()
    {
        static State kept;
        return kept;
    }
    static void hold()
    {
        std::unique_lock lock(state().mutex);
        if (!state().armed || state().holding)
            return;
        state().holding = true;
        state().changed.notify_all();
        state().changed.wait(lock, [] { return !state().armed; });
    }
};

// A path queued behind its folder's look, which waits on a share that does not answer, is typed
// into a page that then moves on: the page gives up only its own ask. The look another asker
// waits for is made once the share answers, and the main window is told of what it found; the
// page's own check of its text goes with its typing.
TEST_F(picFileLooksTest, AnAskGivenUpLeavesAnotherAskersLookMadeAndTold)
{
    enum Other { kNone, kNodeCheck, kOtherPage };
    for (const Other other : {kNodeCheck, kOtherPage, kNone}) {
        SCOPED_TRACE(other == kNodeCheck ? "a node's check" : other == kOtherPage ? "another page" : "nobody else");
        static int runs = 0;
        const std::string folder = "looks-queued-" + std::to_string(++runs) + "/";
        const std::filesystem::path dir = vnt::test::testHome() / folder;
        std::filesystem::create_directories(dir);
        const std::string first = (dir / "first.jpg").string();
        const std::string there = (dir / "there.jpg").string();
        std::ofstream(there) << "x";
        // The folder's own look finds what it found before: only the queued path's look tells.
        picFileLooks::Look(first.c_str());
        ASSERT_TRUE(picFileLooks::WaitIdle(30000));
        ASSERT_EQ(picFileLooks::Look(first.c_str()), Seen::Absent);
        ASSERT_TRUE(picFileLooks::WaitIdle(30000));

        pic::test::HeldStats share(folder);
        picFileLooks::Look(first.c_str());
        ASSERT_TRUE(share.awaitWaiting()) << "no worker looks at the folder";
        picFileLooks::Typed page;
        picFileLooks::Typed otherPage;
        if (other == kNodeCheck) {
            EXPECT_EQ(picFileLooks::Look(there.c_str()), Seen::Unknown);
        } else if (other == kOtherPage) {
            EXPECT_TRUE(otherPage.Waits(there.c_str()));
        }
        EXPECT_TRUE(page.Waits(there.c_str()));
        EXPECT_EQ(picFileLooks::Look(there.c_str()), Seen::Unknown);
        EXPECT_FALSE(page.Waits(vbString()));

        const int told = wnd.filesLooked();
        share.answer();
        ASSERT_TRUE(picFileLooks::WaitIdle(30000));
        if (other != kNone) {
            EXPECT_TRUE(wnd.awaitFilesLooked(told)) << "the other asker is not told";
        }
        EXPECT_EQ(picFileLooks::Look(there.c_str()), other == kNone ? Seen::Unknown : Seen::Present);
        ASSERT_TRUE(picFileLooks::WaitIdle(30000));
    }
}

// A look that the centre ends without making it holds no path of its folder. The worker that took
// it is asked to stop by the program's end before it runs it, and the centre, whose end waits for
// that worker in vain, goes on serving: the path queued behind the look is looked at, and the
// look's own path is looked at when asked again.
TEST_F(picFileLooksTest, ALookTheCentreEndsUnmadeHoldsNoPathOfItsFolder)
{
    static int runs = 0;
    const std::filesystem::path dir = vnt::test::testHome() / ("looks-ended-unmade-" + std::to_string(++runs));
    std::filesystem::create_directories(dir);
    const std::string first = (dir / "first.jpg").string();
    const std::string there = (dir / "there.jpg").string();
    std::ofstream(there) << "x";
    {
        TakenHold hold;
        EXPECT_EQ(picFileLooks::Look(first.c_str()), Seen::Unknown);
        ASSERT_TRUE(hold.awaitTaken()) << "no worker takes the look";
        EXPECT_EQ(picFileLooks::Look(there.c_str()), Seen::Unknown);
        std::future<LONG> end;
        vnt::test::ManualClock clock;
        end = std::async(std::launch::async, [] { return g_vbDnCenter.StopForEnd(0); });
        ASSERT_TRUE(vnt::test::advanceUntil(
            clock, [&end] { return end.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(end.get(), 1) << "the end did not wait for the worker that took the look";
        ASSERT_TRUE(g_vbDnCenter.isNowStarted());
    }
    ASSERT_TRUE(picFileLooks::WaitIdle(30000)) << "the folder waits for the look that never came";
    EXPECT_EQ(picFileLooks::Look(there.c_str()), Seen::Present);
    EXPECT_EQ(picFileLooks::Look(first.c_str()), Seen::Unknown) << "its path is left to the next ask";
    ASSERT_TRUE(picFileLooks::WaitIdle(30000));
    EXPECT_EQ(picFileLooks::Look(first.c_str()), Seen::Absent);
    ASSERT_TRUE(picFileLooks::WaitIdle(30000));
}

} // namespace
