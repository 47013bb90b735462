/*
 * Tests cover the exception engine: per-thread contexts, vbShowException and vbMBox writing to the
 * log and to message boxes, vbTraceException, and the vbGetHR and vbGetMsg helpers. Boxes are
 * checked through the records the plat layer keeps of them; its policy is reset before each run,
 * and its answer can be set beforehand. The log is read back as text. The fixture starts the
 * engine centre before setting a vbApp as context, because SetContext throws while the engine is
 * stopped, and clears the context before stopping.
 */
#include "LogFileReader.h"

#include "vbApp.h"
#include "vbEngine.h"
#include "vbException.h"
#include "vbExceptionEngine.h"
#include "vbExceptionReport.h"

#include "plat/handles.h"
#include "plat/message.h"
#include "plat/msgbox.h"
#include "plat/sync.h"
#include "plat/thread.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

// The centre in use, with a vbApp as the calling thread's context.
class vbShowExceptionWithApp : public ::testing::Test {
protected:
    // SetContext returns the context it replaces, so a null result shows no earlier test left one
    // behind.
    void SetUp() override
    {
        plat::resetMessageBoxPolicy();
        m_use.StartUse(true);
        ASSERT_EQ(g_vbExceptionEngine.SetContext(&m_app), nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(g_vbExceptionEngine.SetContext(nullptr), &m_app);
        m_use.StopUse();
    }

    // The second argument is the label that ends every caption.
    vbApp m_app{"id", "PicTest"};
    vbUseEngineCenter m_use;
};

TEST_F(vbShowExceptionWithApp, ShowExceptionTracesAndShowsABox)
{
    // A heap vbEsys passed with true returns the box answer IDOK. Type 16 is the error-icon flag,
    // and the caption joins the error kind and the label.
    EXPECT_EQ(vbShowException(new vbEsys("x"), true, "place.cpp", 12), IDOK);
    const auto boxes = plat::messageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "x");
    EXPECT_EQ(boxes[0].caption, "System error ! / PicTest");
    EXPECT_EQ(boxes[0].type, 16u);
    const std::string log = readLogFile();
    // The show path's banner is ' mbtrace' with 99 dashes and the trace path's is 'trace' with
    // 102, so both lines have the same width.
    EXPECT_NE(log.find("<<EXCEPTION ! mbtrace" + std::string(99, '-') + "<<"), std::string::npos);
    EXPECT_NE(log.find("place.cpp(12): System error / PicTest: x"), std::string::npos);
    EXPECT_EQ(log.find("Can't show MBox"), std::string::npos);
    EXPECT_TRUE(m_app.CanShowExceptionDlg()) << "the exception-dialog lock is given back";
    EXPECT_FALSE(m_app.IsDlgDispLocked());
    EXPECT_FALSE(m_app.IsDlgUseLocked());
}

TEST_F(vbShowExceptionWithApp, TextsAroundTheMessageAndTheCallersBoxType)
{
    plat::setMessageBoxAnswer(IDNO);
    vbEuser user("the file is locked", "while saving");
    // The stack exception is passed with false, so it is not deleted. The before and after texts
    // surround the message with blank lines, the exclamation icon is added to the caller's
    // MB_YESNO, and the recorded answer IDNO comes back.
    EXPECT_EQ(vbShowException(&user, false, nullptr, 0, "Before", "After", MB_YESNO), IDNO);
    const auto boxes = plat::messageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Before\n\nthe file is locked\n\nAfter");
    EXPECT_EQ(boxes[0].caption, "User error ! / PicTest");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONEXCLAMATION | MB_YESNO));
}

TEST_F(vbShowExceptionWithApp, AnExceptionWhileABoxIsOpenOnlyGoesToTheLog)
{
    // While the exception dialog is locked no dialog may show, so the call returns 0 and only the
    // log gets the message.
    m_app.LockExceptionDlg();
    EXPECT_FALSE(m_app.CanShowDlg());
    EXPECT_FALSE(m_app.CanShowExceptionDlg());
    EXPECT_EQ(vbShowException(new vbEsys("second"), true, nullptr, 0), 0);
    m_app.UnlockExceptionDlg();
    EXPECT_TRUE(m_app.CanShowDlg());
    EXPECT_TRUE(plat::messageBoxRecords().empty());
    EXPECT_NE(readLogFile().find("(Can't show MBox) System error / PicTest: second"), std::string::npos);
}

TEST_F(vbShowExceptionWithApp, MBoxIsForbiddenWhileTheDisplayLockIsHeldAndKeepsAPendingQuit)
{
    // Under the display lock vbMBox returns 0 and logs the title and text instead.
    m_app.dlgDispLock();
    EXPECT_EQ(vbMBox(nullptr, vbString("text"), vbString("Title"), MB_OK), 0);
    m_app.dlgDispUnlock();
    EXPECT_TRUE(plat::messageBoxRecords().empty());
    EXPECT_NE(readLogFile().find("VantBase / MBox display forbidden: Title / text"), std::string::npos);

    // A pending quit does not stop the box: the call answers IDOK, an empty title gives the bare
    // label, and WM_QUIT with code 3 is still queued afterwards.
    PostQuitMessage(3);
    EXPECT_EQ(vbMBox(nullptr, vbString("text"), vbString(), MB_OK), IDOK);
    ASSERT_EQ(plat::messageBoxRecords().size(), 1u);
    EXPECT_EQ(plat::messageBoxRecords()[0].caption, "PicTest");
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(vbShowExceptionWithApp, ContextsArePerThreadWithADefault)
{
    // The default context answers threads that set none of their own.
    vbApp other("other", "Other");
    EXPECT_EQ(g_vbExceptionEngine.GetContext(), &m_app);
    EXPECT_EQ(g_vbExceptionEngine.SetDefaultContext(&other), nullptr);

    struct Seen {
        sIvbExceptionCtx* before;
        sIvbExceptionCtx* own;
    } seen = {};
    DWORD tid = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* s = static_cast<Seen*>(p);
            s->before = g_vbExceptionEngine.GetContext();
            vbApp mine("mine", "Mine");
            g_vbExceptionEngine.SetContext(&mine);
            s->own = g_vbExceptionEngine.GetContext();
            // The thread clears its context before ending, so only the main thread's context
            // remains in the count.
            g_vbExceptionEngine.SetContext(nullptr);
            return 0;
        },
        &seen, 0, &tid);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(seen.before, &other);
    EXPECT_NE(seen.own, nullptr);
    EXPECT_NE(seen.own, &other);
    EXPECT_EQ(g_vbExceptionEngine.GetContextCount(), 1);
    EXPECT_EQ(g_vbExceptionEngine.SetDefaultContext(nullptr), &other);
}

// An engine's stop holds the centre's lock while it may wait for other threads (a plug-in's unload
// waits for the reads that use it). A thread that builds an exception meanwhile, as such a read
// does when it meets its stop, is answered without waiting for that lock.
TEST(vbExceptionEngine, ASwitchIsAnsweredWhileAnotherThreadStopsAnEngine)
{
    // onStop signals entered, then blocks until release is set, bounded by a scaled 20 seconds.
    struct SlowStop : vbEngine {
        SlowStop() : vbEngine(nullptr, vbEngineStartExplicit, "test slow stop", vbEngineDeps()) { }
        ~SlowStop() override { Destroy(); }
        void onStart() override { }
        bool onStop(bool) override
        {
            entered.set_value();
            released.wait_for(testsupport::scaled(std::chrono::seconds(20)));
            return true;
        }
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
    };
    vbUseEngineCenter use(&g_vbEngineCenter, true);
    SlowStop engine;
    engine.Start();
    std::thread stopper([&engine] { engine.Stop(); });
    // Waiting for entered ensures the stop is under way before the switch is asked.
    engine.entered.get_future().wait();
    auto asked = std::async(std::launch::async, [] { return g_vbExceptionEngine.IsToLog("vbEdnUser"); });
    // The scaled 5-second bound is well under the stop's 20, so a switch that waited for the lock
    // fails here.
    EXPECT_EQ(asked.wait_for(testsupport::scaled(std::chrono::seconds(5))), std::future_status::ready) << "the switch waited for the stop";
    engine.release.set_value();
    stopper.join();
    // get comes after the release and the join, so no thread is left blocked.
    EXPECT_TRUE(asked.get()) << "a class whose switch cannot be read now is logged";
}

TEST(vbExceptionEngine, WithoutTheEngineNothingIsShownAndEverythingIsTraced)
{
    plat::resetMessageBoxPolicy();
    // With the engine stopped there is no context, every switch answers true, and both show calls
    // return 0 with no box recorded.
    EXPECT_EQ(g_vbExceptionEngine.GetContext(), nullptr);
    EXPECT_TRUE(g_vbExceptionEngine.IsToTrace("vbEuser"));
    EXPECT_TRUE(g_vbExceptionEngine.IsToLog("vbEuser"));
    EXPECT_EQ(vbShowException(new vbEuser(vbString("not shown")), true, nullptr, 0), 0);
    EXPECT_EQ(vbMBox(nullptr, vbString("t"), vbString("T"), 0), 0);
    EXPECT_TRUE(plat::messageBoxRecords().empty());
    EXPECT_NE(readLogFile().find("(Can't show MBox) User error"), std::string::npos);

    vbApp app("id", "Label");
    try {
        g_vbExceptionEngine.SetContext(&app);
        ADD_FAILURE() << "no context without the engine";
    } catch (vbEsys* e) {
        EXPECT_STREQ(e->GetMsg(), "vbEngine(KVX Vantrel Exception Engine) : not started");
        e->Delete();
    }
}

TEST(vbExceptionEngine, StoppingForgetsTheContexts)
{
    vbApp app("id", "Label");
    {
        vbUseEngineCenter use(&g_vbEngineCenter, true);
        // The centre stops when use leaves its scope, and that stop clears every context, so a
        // fresh start finds none.
        g_vbExceptionEngine.SetContext(&app);
        EXPECT_EQ(g_vbExceptionEngine.GetContextCount(), 1);
    }
    EXPECT_EQ(g_vbExceptionEngine.GetContextCount(), 0);
    vbUseEngineCenter use(&g_vbEngineCenter, true);
    EXPECT_EQ(g_vbExceptionEngine.GetContext(), nullptr);
}

TEST(vbTraceException, WritesTheSourceAndDeletesOnlyWhenAsked)
{
    vbUseEngineCenter use(&g_vbEngineCenter, true);
    vbApp app("id", "PicTest");
    g_vbExceptionEngine.SetContext(&app);
    vbEapp e(vbString("broken"), vbString("in the middle"));
    // A stack exception traced with false stays alive, and a null one is logged as an unknown
    // type.
    vbTraceException(&e, false, "where.cpp", 7);
    vbTraceException(nullptr, false, nullptr, 0);
    g_vbExceptionEngine.SetContext(nullptr);
    const std::string log = readLogFile();
    EXPECT_NE(log.find("<<EXCEPTION !trace" + std::string(102, '-') + "<<"), std::string::npos);
    // The trace line puts the label before the error kind, the reverse of the show path's order.
    EXPECT_NE(log.find("where.cpp(7): PicTest / Application error: broken"), std::string::npos);
    EXPECT_NE(log.find(" -> Context:"), std::string::npos);
    EXPECT_NE(log.find("PicTest / System exception: Unknown type exception !"), std::string::npos);
}

TEST(vbGetHR, NullAndFrameworkExceptions)
{
    // A null exception gives E_POINTER, and a framework memory exception gives E_OUTOFMEMORY with
    // its standard text.
    EXPECT_EQ(vbGetHR(nullptr), static_cast<HRESULT>(0x80004003u));
    CMemoryException memory(FALSE);
    EXPECT_EQ(vbGetHR(&memory), static_cast<HRESULT>(0x8007000Eu));
    EXPECT_STREQ(vbGetMsg(&memory, false), "Not enough memory");
    EXPECT_STREQ(vbGetMsg(nullptr, false), "Unknown type exception !");
    vbEsys sys(E_ACCESSDENIED, "denied");
    EXPECT_EQ(vbGetHR(&sys), E_ACCESSDENIED);
    EXPECT_STREQ(vbGetMsg(&sys, true), "denied");
}

TEST(vbApp, LabelDefaultsToTheProductNameAndAnswersItsFaces)
{
    // A null label falls back to the application title.
    vbApp app("id", nullptr);
    vbString title;
    EXPECT_TRUE(app.GetAppTitle(&title));
    EXPECT_FALSE(title.IsEmpty());
    EXPECT_STREQ(app.GetAppLabel(), title);
    EXPECT_STREQ(app.GetAppId(), "id");

    // GetInterface answers for the exception context, the dialog context and vbApp itself, each as
    // the matching base pointer, but not for IID_vbEngine.
    void* itf = nullptr;
    EXPECT_TRUE(app.GetInterface(IID_sIvbExceptionCtx, &itf));
    EXPECT_EQ(itf, static_cast<sIvbExceptionCtx*>(&app));
    EXPECT_TRUE(app.GetInterface(IID_sIvbDlgCtx, &itf));
    EXPECT_EQ(itf, static_cast<sIvbDlgCtx*>(&app));
    EXPECT_TRUE(app.GetInterface(IID_vbApp, &itf));
    EXPECT_FALSE(app.GetInterface(IID_vbEngine, &itf));
    EXPECT_EQ(app.GetDlgParentHwnd(), nullptr);
}

} // namespace
