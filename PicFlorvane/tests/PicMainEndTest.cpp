// The main window's end meeting a worker that reports on its progress strip: the worker holds the
// strip through picUseMainProgress while the window ends on its own thread.

#include "PicMainBed.h"
#include "picMainWnd.h"

#include "guiProgress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using pic::test::ScriptedMain;

const GUID kWorkerLine = {0x5B1E0C42, 0x7A3D, 0x4E19, {0x9C, 0x51, 0x0D, 0x62, 0xA8, 0x3F, 0x17, 0xB4}};

// Starts a worker into the strip's use as the window begins to end, and lets the end go on once
// the worker is inside: the end then waits on the reference's lock while the worker, still
// inside, opens its line on the strip, reports on it and hides it.
class EndingWithWorker : public ScriptedMain {
public:
    ~EndingWithWorker() override
    {
        {
            std::lock_guard lock(m);
            inside = sawStrip = reported = false;
        }
        worker = std::thread([this] {
            picUseMainProgress([this](guiProgress* strip) {
                {
                    std::lock_guard lock(m);
                    inside = true;
                    sawStrip = strip != nullptr;
                }
                cv.notify_all();
                if (!strip)
                    return;
                // Long enough for the window's thread to reach the reference's lock.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                strip->GetPlugCb(true, &line, kWorkerLine, "worker", static_cast<vbPlugUpdateCaps>(0));
                line->OnProgress(nullptr, 1, 2, vbPlugStatusDownloadingData, "half");
                strip->HidePlugCb(kWorkerLine);
                std::lock_guard lock(m);
                reported = true;
            });
        });
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return inside; });
    }

    static inline std::thread worker;
    static inline guiHotPlugCbPtr line;
    static inline std::mutex m;
    static inline std::condition_variable cv;
    static inline bool inside = false;
    static inline bool sawStrip = false;
    static inline bool reported = false;
};

class PicMainEnd : public pic::test::PicMainBed { };

TEST_F(PicMainEnd, TheWindowEndsWhileAWorkerReportsOnItsStrip)
{
    run<EndingWithWorker>([](EndingWithWorker&) { return true; });
    // The window has ended, and its reference let it go only after the worker had done with the
    // strip.
    EXPECT_EQ(picGetMainWnd(), nullptr);
    {
        std::lock_guard lock(EndingWithWorker::m);
        EXPECT_TRUE(EndingWithWorker::sawStrip);
        EXPECT_TRUE(EndingWithWorker::reported);
    }
    EndingWithWorker::worker.join();
    // The line the worker kept outlives the strip, as a picture's line does after the window.
    ASSERT_FALSE(EndingWithWorker::line.IsNull());
    EndingWithWorker::line->OnProgress(nullptr, 2, 2, vbPlugStatusEndDownloadData, "done");
    EndingWithWorker::line.Release();
}

} // namespace
