// One instance at a time: the real program, started beside a running instance, hands over to it
// and ends. The running instance is this test process (its real main window in its modal loop,
// holding what a running instance holds), or a real program started before.

#include "PicMainBed.h"
#include "PicProgramKit.h"
#include "TreeTestKit.h"
#include "picFolder.h"
#include "picInstanceMsg.h"
#include "picTreeRegistry.h"

#include "LogFileReader.h"
#include "testsupport/HeldDatabase.h"
#include "testsupport/Immutable.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/TimeFactor.h"
#include "testsupport/UserNamespace.h"

#include "vbFileTools.h"
#include "vbRegEngine.h"
#include "vbRegKey.h"
#include "vbSharedQueue.h"
#include "vbVantMsgEngine.h"

#include "plat/focus.h"
#include "plat/handles.h"
#include "plat/msgbox.h"
#include "plat/registry.h"
#include "plat/shell.h"
#include "plat/sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using pic::test::ProgramRun;
using pic::test::ScriptedMain;
using Arrivals = std::vector<std::string>;

constexpr const char* kProgramLog = "picfV5108.log";
constexpr const char* kSemaphoreName = "KVX.PicFlorvane";
constexpr auto kProcessTimeout = std::chrono::seconds(30);
// The program's own waits, which a test waits out in full: a start's wait for a running copy to
// end, and a save's or a removal's wait for another process that holds the registry file. A test's
// limit is such a wait with room for a start and an end (which the sanitizers make slow), all of
// it times the run's time factor.
constexpr auto kCopyEndWait = std::chrono::seconds(25);
constexpr auto kRegistryFileWait = std::chrono::seconds(10);
constexpr auto kRoom = std::chrono::seconds(30);

// What a running instance holds while it runs.
class InstanceSemaphore {
public:
    InstanceSemaphore() : m_handle(CreateSemaphoreA(nullptr, 1, 1, kSemaphoreName)) { EXPECT_TRUE(m_handle); }
    ~InstanceSemaphore() { CloseHandle(m_handle); }
    InstanceSemaphore(const InstanceSemaphore&) = delete;
    InstanceSemaphore& operator=(const InstanceSemaphore&) = delete;

private:
    HANDLE m_handle;
};

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The main window of the running instance; it notes the show requests and the import messages
// that reach it, in order.
class FirstInstance : public ScriptedMain {
public:
    Arrivals arrivals;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == IDM_PICFLORVANE_SHOW)
            arrivals.push_back("show");
        else if (message == WM_APP + 3)
            arrivals.push_back("import");
        return ScriptedMain::WindowProc(message, wParam, lParam);
    }
};

class PicInstances : public pic::test::PicMainBed {
protected:
    // Everything a later instance sent has reached the window: a request this process sends
    // itself afterwards comes behind it through the queue. That request's own arrival is taken
    // off again. The engine's thread logs each show request before it posts it to the window, so
    // the requests are settled once as many shows have arrived as were logged, the marker among them.
    static void settle(FirstInstance& window)
    {
        constexpr const char* kRequest = "CPicFlorvaneDlg::receiveStoppingMsg(";
        constexpr const char* kStopRequest = "CPicFlorvaneDlg::receiveStoppingMsg(0)";
        constexpr const char* kMarker = "CPicFlorvaneDlg::receiveStoppingMsg(2) : received";
        g_vbVantMsgEngine.Post(vbSharedQueue::kSelf, g_picInstanceMsg, 2, 0);
        ASSERT_TRUE(pumpUntil(
            [&] {
                const std::string log = readLogFile();
                const auto shown = std::count(window.arrivals.begin(), window.arrivals.end(), "show");
                return log.find(kMarker) != std::string::npos &&
                    size_t(shown) == occurrences(log, kRequest) - occurrences(log, kStopRequest);
            },
            kProcessTimeout));
        ASSERT_FALSE(window.arrivals.empty());
        EXPECT_EQ(window.arrivals.back(), "show");
        window.arrivals.pop_back();
    }

    // A later start beside this running instance; it must end by itself with status 0. The window
    // runs meanwhile: a later start with files waits for it to take them.
    static void runLater(const std::vector<std::string>& args, const std::filesystem::path& directory = {})
    {
        ProgramRun later(args, directory);
        EXPECT_TRUE(pumpUntil([&] { return later.ended(); }, kProcessTimeout));
        EXPECT_EQ(later.waitExit(), 0) << later.output();
    }

    InstanceSemaphore running;
};

TEST_F(PicInstances, ALaterStartWithoutFilesOnlyBringsTheFirstToTheFront)
{
    run<FirstInstance>([&](FirstInstance& d) {
        // Hidden, another window in front.
        d.ShowWindow(SW_HIDE);
        window->SetForegroundWindow();
        EXPECT_NE(GetForegroundWindow(), d.m_hWnd);
        runLater({});
        settle(d);
        EXPECT_EQ(d.arrivals, Arrivals{"show"});
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_EQ(GetForegroundWindow(), d.m_hWnd);
        EXPECT_TRUE(plat::messageBoxRecords().empty());
        return true;
    });
}

// The show request restores a minimised window, where showing it alone would leave it minimised.
TEST_F(PicInstances, ALaterStartRestoresAMinimisedFirst)
{
    run<FirstInstance>([&](FirstInstance& d) {
        d.ShowWindow(SW_MINIMIZE);
        window->SetForegroundWindow();
        runLater({});
        settle(d);
        EXPECT_EQ(d.arrivals, Arrivals{"show"});
        EXPECT_FALSE(d.IsIconic());
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_EQ(GetForegroundWindow(), d.m_hWnd);
        return true;
    });
}

TEST_F(PicInstances, FilesOfALaterStartComeInOneBlockInTheirOrderAndAreAskedAbout)
{
    const std::filesystem::path folder = vnt::test::testHome() / "work";
    std::filesystem::create_directories(folder);
    const std::string full = std::filesystem::canonical(folder).string() + "/";
    plat::setMessageBoxAnswer(IDYES);
    run<FirstInstance>([&](FirstInstance& d) {
        runLater({"a.picf", "b.picf", "c.picf"}, folder);
        settle(d);
        EXPECT_EQ(d.arrivals, (Arrivals{"show", "import"}));
        const auto records = plat::messageBoxRecords();
        EXPECT_EQ(records.size(), 1u);
        for (const plat::MessageBoxRecord& r : records) {
            EXPECT_EQ(r.text, "Confirm that you want to import, in PicFlorvane, files a.picf, b.picf, c.picf?");
            EXPECT_EQ(r.caption.rfind("Question", 0), 0u) << r.caption;
            EXPECT_EQ(r.type, UINT(MB_YESNO | MB_ICONQUESTION));
            EXPECT_EQ(r.owner, d.m_hWnd);
        }
        return true;
    });
    EXPECT_EQ(projects->imported, (std::vector<std::string>{full + "a.picf", full + "b.picf", full + "c.picf"}));
}

TEST_F(PicInstances, RegisteringBesideARunningInstanceHandsOverAndRegistersNothing)
{
    run<FirstInstance>([&](FirstInstance& d) {
        runLater({"-Register"});
        settle(d);
        EXPECT_EQ(d.arrivals, Arrivals{"show"});
        return true;
    });
    EXPECT_FALSE(vbRegKey(vbRegClassesRoot, ".picf").Exists());
    EXPECT_FALSE(vbRegKey(vbRegClassesRoot, "PicFlorvaneFile").Exists());
    EXPECT_FALSE(std::filesystem::exists(std::string(vbGetShellFolder(CSIDL_COMMON_PROGRAMS, false).c_str()) + "Corlund"));
}

TEST_F(PicInstances, AnAutomationStartBesideARunningInstanceSaysItCannotBeServed)
{
    constexpr const char* kRefusal = "PICf already launched and com need to instanciate a new application";
    run<FirstInstance>([&](FirstInstance& d) {
        ProgramRun later({"-Embedding"});
        EXPECT_EQ(later.waitExit(), 1);
        EXPECT_NE(later.output().find(std::string("PicFlorvane: ") + kRefusal + "\n"), std::string::npos)
            << later.output();
        settle(d);
        EXPECT_TRUE(d.arrivals.empty());
        return true;
    });
    const std::string log = readLogFile(kProgramLog);
    EXPECT_NE(log.find(kRefusal), std::string::npos) << log;
}

// The close that a later start asks for (an unregistering one waits for this end) waits behind no
// box: a log its file could not take in is told on stderr alone.
TEST_F(PicInstances, ACloseAskedByAnotherStartTellsAKeptLogWithoutABox)
{
    testing::internal::CaptureStderr();
    run<FirstInstance>([&](FirstInstance&) {
        plat::registrySetRefusingWrites(HKEY_CURRENT_USER, true);
        g_vbVantMsgEngine.Post(vbSharedQueue::kSelf, g_picInstanceMsg, 0, 0);
        return false;
    });
    plat::registrySetRefusingWrites(HKEY_CURRENT_USER, false);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{});
    const std::string kept = "PicFlorvane: The registry file " + plat::registryUserFile()
        + " could not take in its latest changes (the file is read-only)";
    EXPECT_EQ(occurrences(told, kept), 1u) << told;
}

// Instances that are real programs, this process only posting to them.
class PicInstancesAlone : public ::testing::Test {
protected:
    void SetUp() override { g_vbEngineCenter.Start(); }

    // Asks the other instances to show themselves until the running program answers, as it does
    // once its window runs; false when it ended or did not answer in time.
    static bool waitUntilServing(const ProgramRun& program)
    {
        constexpr const char* kShown = "CPicFlorvaneDlg::receiveStoppingMsg(1) : received";
        const size_t before = occurrences(readLogFile(kProgramLog), kShown);
        const auto end = std::chrono::steady_clock::now() + testsupport::scaled(kProcessTimeout);
        while (occurrences(readLogFile(kProgramLog), kShown) == before) {
            if (program.ended() || std::chrono::steady_clock::now() > end)
                return false;
            postShowToInstances();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Asks the running program to stop until it ended; its exit status.
    static int stop(ProgramRun& program)
    {
        const auto end = std::chrono::steady_clock::now() + testsupport::scaled(kProcessTimeout);
        while (!program.ended() && std::chrono::steady_clock::now() < end) {
            postStopToInstances();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return program.waitExit(std::chrono::milliseconds(0));
    }

    // Waits (up to the time a process may take) until done; whether it came.
    static bool until(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + testsupport::scaled(kProcessTimeout);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    }

    vbUseEngineCenter engines{&g_vbEngineCenter, true};
};

TEST_F(PicInstancesAlone, AKilledInstanceLeavesTheNextStartToRun)
{
    ProgramRun first({});
    ASSERT_TRUE(waitUntilServing(first)) << first.output();
    first.kill();
    EXPECT_EQ(first.waitExit(), 128 + SIGKILL);

    ProgramRun next({});
    ASSERT_TRUE(waitUntilServing(next)) << next.output();
    EXPECT_EQ(stop(next), 0) << next.output();
    EXPECT_NE(readLogFile(kProgramLog).find("CPicFlorvaneDlg::receiveStoppingMsg(0) : received"), std::string::npos);
}

// An automation start on a machine without a desktop serves all the same, drawing in memory, and
// ends as asked; a person's start there says it cannot open a window (see the full-disk cases).
TEST_F(PicInstancesAlone, AnAutomationStartWithoutADisplayRunsWithoutOne)
{
    ProgramRun server({"-Embedding"}, {}, {}, ProgramRun::Screen::none);
    ASSERT_TRUE(waitUntilServing(server)) << server.output();
    EXPECT_EQ(stop(server), 0) << server.output();
    EXPECT_EQ(server.output().find("cannot open a window"), std::string::npos) << server.output();
}

// A running program whose window has closed while its end is held up (here its last save, by
// another process that holds the registry file) would drop what a later start hands over: the
// later start waits, says so in the log, and once that program has ended runs in its place. One
// that only holds the semaphore and never goes is told on stderr after the time an end may take,
// with status 1.
TEST_F(PicInstancesAlone, ALaterStartDuringASlowEndWaitsForItAndRunsInItsPlace)
{
    using vnt::test::HeldDatabase;
    constexpr const char* kWaits = "PICF start : the running PicFlorvane is starting or ending: this start waits for it";
    pic::test::leaveRegistryFiles();
    ProgramRun first({});
    ASSERT_TRUE(waitUntilServing(first)) << first.output();
    HeldDatabase writer(plat::registryUserFile(), HeldDatabase::Hold::write);
    ASSERT_TRUE(writer.holding());
    ::kill(pid_t(first.pid()), SIGTERM);
    ASSERT_TRUE(until([] { return !picHandOverMark::IsHeld(); })) << first.output();
    ProgramRun later({});
    ASSERT_TRUE(until([&] { return readLogFile(kProgramLog).find(kWaits) != std::string::npos || later.ended(); }));
    EXPECT_FALSE(first.ended());
    ASSERT_FALSE(later.ended()) << later.output();
    writer.release();
    EXPECT_EQ(first.waitExit(), 0) << first.output();
    ASSERT_TRUE(waitUntilServing(later)) << later.output();
    EXPECT_EQ(stop(later), 0) << later.output();
}

// A running program whose window ends its loop as a later start hands files over (the start found
// the mark held, the window lets it go only after its loop): the files are not taken, and the
// later start, told nothing, waits for that end and runs in its place with its files, where it
// would have ended with status 0, its files lost. Here the running program is this process,
// holding the semaphore and the mark, and no window that takes files.
TEST_F(PicInstancesAlone, FilesHandedToAWindowThatEndsBeforeTakingThemComeUpInTheLaterStart)
{
    constexpr const char* kHandedOver = "file(s) handed over: this start waits for the running PicFlorvane to take them";
    constexpr const char* kDropped = "PICF start : the running PicFlorvane stopped listening before it took the files";
    auto running = std::make_unique<InstanceSemaphore>();
    auto mark = std::make_unique<picHandOverMark>();
    mark->Hold();
    ASSERT_TRUE(picHandOverMark::IsHeld());
    ProgramRun later({"a.picf"});
    ASSERT_TRUE(until([&] { return readLogFile(kProgramLog).find(kHandedOver) != std::string::npos || later.ended(); }));
    ASSERT_FALSE(later.ended()) << later.output();
    mark.reset();
    ASSERT_TRUE(until([&] { return readLogFile(kProgramLog).find(kDropped) != std::string::npos || later.ended(); }));
    ASSERT_FALSE(later.ended()) << later.output();
    running.reset();
    ASSERT_TRUE(waitUntilServing(later)) << later.output();
    EXPECT_EQ(stop(later), 0) << later.output();
}

TEST_F(PicInstancesAlone, ALaterStartBesideAnInstanceThatNeitherListensNorEndsSaysSo)
{
    InstanceSemaphore stuck;
    ProgramRun later({"a.picf"});
    EXPECT_EQ(later.waitExit(kCopyEndWait + kRoom), 1) << later.output();
    EXPECT_NE(later.output().find("PicFlorvane: another PicFlorvane is still starting or ending and did not end "
                                  "within 25 seconds: start the program again once it has ended\n"),
        std::string::npos)
        << later.output();
}

// The running program would write its tree back when it ends: unregistering ends it first.
TEST_F(PicInstancesAlone, UnregisteringEndsTheRunningInstanceAndItsTreeStaysRemoved)
{
    ProgramRun program({});
    ASSERT_TRUE(waitUntilServing(program)) << program.output();
    ProgramRun unregistering({"-Unregister"});
    EXPECT_EQ(unregistering.waitExit(), 0) << unregistering.output();
    EXPECT_EQ(program.waitExit(), 0) << program.output();
    EXPECT_NE(readLogFile(kProgramLog).find("CPicFlorvaneDlg::receiveStoppingMsg(0) : received"), std::string::npos);
    EXPECT_FALSE(vbRegKey(vbRegVantUser, "PicFlorvane").Exists());
}

// Other processes hold the registry file over the running program's close: one writes for a few
// seconds, which its last save waits for, and one reads, which keeps the log from the file for the
// ten seconds its merge waits. The unregistering start waits for all of that close, which says
// that the log stays and ends; the tree goes.
TEST_F(PicInstancesAlone, UnregisteringWaitsForACloseThatWaitsForOtherProcesses)
{
    using vnt::test::HeldDatabase;
    pic::test::leaveRegistryFiles();
    ProgramRun program({});
    ASSERT_TRUE(waitUntilServing(program)) << program.output();
    HeldDatabase reader(plat::registryUserFile(), HeldDatabase::Hold::read);
    HeldDatabase writer(plat::registryUserFile(), HeldDatabase::Hold::write);
    ASSERT_TRUE(reader.holding() && writer.holding());
    ProgramRun unregistering({"-Unregister"});
    std::this_thread::sleep_for(std::chrono::seconds(4));
    writer.release();
    EXPECT_EQ(program.waitExit(kRegistryFileWait + kRoom), 0) << program.output();
    EXPECT_NE(program.output().find("(another process is reading it): they are kept in"), std::string::npos)
        << program.output();
    reader.release();
    EXPECT_EQ(unregistering.waitExit(), 0) << unregistering.output();
    EXPECT_FALSE(vbRegKey(vbRegVantUser, "PicFlorvane").Exists());
}

// Another process holds the registry file over the removal of the tree (after the running
// program's close, or with none running): the status says whether the tree went, and a tree that
// stays is said to stay, and why. A reader keeps nothing from going.
TEST_F(PicInstancesAlone, UnregisteringSaysWhetherTheTreeWentBesideAnotherProcess)
{
    using vnt::test::HeldDatabase;
    const struct {
        const char* name;
        HeldDatabase::Hold hold;
        bool running;
        int status;
    } cases[] = {
        {"a writer", HeldDatabase::Hold::write, false, 1},
        {"a writer, over a running program's close", HeldDatabase::Hold::write, true, 1},
        {"a reader", HeldDatabase::Hold::read, false, 0},
    };
    const std::string kept = "PicFlorvane: the stored project tree could not be removed from "
        + plat::registryUserFile() + " (the file is in use by another process): it is kept\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vbRegKey(vbRegVantUser, "PicFlorvane\\Root-1").SetValue("type", vbVariant("root"));
        pic::test::leaveRegistryFiles();
        std::unique_ptr<ProgramRun> program;
        if (c.running) {
            program = std::make_unique<ProgramRun>(std::vector<std::string>{});
            ASSERT_TRUE(waitUntilServing(*program)) << program->output();
        }
        HeldDatabase other(plat::registryUserFile(), c.hold);
        ASSERT_TRUE(other.holding());
        ProgramRun unregistering({"-Unregister"});
        // The running program's last save waits for the writer, then the removal does.
        EXPECT_EQ(unregistering.waitExit(2 * kRegistryFileWait + kRoom), c.status) << unregistering.output();
        if (program) {
            EXPECT_EQ(program->waitExit(kRegistryFileWait + kRoom), 0) << program->output();
        }
        const std::string told = unregistering.output();
        other.release();
        EXPECT_EQ(told.find(kept) != std::string::npos, c.status == 1) << told;
        EXPECT_EQ(vbRegKey(vbRegVantUser, "PicFlorvane").Exists(), c.status == 1);
        vbRegKey(vbRegVantUser, "PicFlorvane").DeleteKey(true, false);
    }
}

// An instance that does not answer (here one that only holds the semaphore) keeps the tree it
// would write back; the registration goes all the same.
TEST_F(PicInstancesAlone, UnregisteringBesideAnInstanceThatDoesNotEndKeepsTheTreeAndSaysSo)
{
    vbRegKey(vbRegVantUser, "PicFlorvane\\Root-1").SetValue("type", vbVariant("root"));
    vbRegKey(vbRegClassesRoot, "PicFlorvaneFile").SetDefaultValue(vbVariant("PicFlorvane file :-)"));
    InstanceSemaphore running;
    ProgramRun unregistering({"-Unregister"});
    EXPECT_EQ(unregistering.waitExit(kCopyEndWait + kRoom), 1);
    EXPECT_NE(unregistering.output().find("PicFlorvane: a running PicFlorvane did not end"), std::string::npos)
        << unregistering.output();
    EXPECT_TRUE(vbRegKey(vbRegVantUser, "PicFlorvane\\Root-1").Exists());
    EXPECT_FALSE(vbRegKey(vbRegClassesRoot, "PicFlorvaneFile").Exists());
}

// On a home where no tree was ever stored there is none to remove: unregistering leaves what
// registering made, less the registration, and makes no registry file only to find it empty. The
// runtime folder's names lock and table of message names are the folder's own, which any start
// that talks to a running instance leaves.
TEST_F(PicInstancesAlone, UnregisteringAFreshHomeMakesNoFile)
{
    const std::filesystem::path home = vnt::test::testHome() / "fresh";
    std::filesystem::create_directories(home);
    const auto files = [&home] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
            if (!entry.is_directory() && entry.path().parent_path() != home / "runtime")
                found.insert(entry.path().lexically_relative(home).string());
        return found;
    };
    ProgramRun registering({"-Register", "-Hide"}, {}, home, ProgramRun::Screen::none);
    ASSERT_EQ(registering.waitExit(), 0) << registering.output();
    const std::set<std::string> registered = files();
    ProgramRun unregistering({"-Unregister"}, {}, home, ProgramRun::Screen::none);
    ASSERT_EQ(unregistering.waitExit(), 0) << unregistering.output();
    const std::set<std::string> unregistered = files();
    for (const std::string& file : unregistered)
        EXPECT_EQ(registered.count(file), 1u) << file << " was made by -Unregister";
    EXPECT_EQ(registered.count("data/applications/Corlund/PicFlorvane.desktop"), 1u);
    EXPECT_EQ(unregistered.count("data/applications/Corlund/PicFlorvane.desktop"), 0u);
}

// On a home where the program never ran, unregistering has nothing to remove and makes nothing:
// no registry file, neither the user's nor the machine's, nor a folder for them; only the runtime
// folder's names lock, which any start leaves. With a screen and without.
TEST_F(PicInstancesAlone, UnregisteringAnUnusedHomeMakesNoRegistryFile)
{
    for (const auto screen : {ProgramRun::Screen::none, ProgramRun::Screen::headless}) {
        SCOPED_TRACE(screen == ProgramRun::Screen::none ? "without a screen" : "headless");
        const std::filesystem::path home
            = vnt::test::testHome() / (screen == ProgramRun::Screen::none ? "unused" : "unused-headless");
        std::filesystem::create_directories(home);
        ProgramRun unregistering({"-Unregister"}, {}, home, screen);
        ASSERT_EQ(unregistering.waitExit(), 0) << unregistering.output();
        std::set<std::string> made;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
            made.insert(entry.path().lexically_relative(home).string());
        EXPECT_EQ(made, (std::set<std::string>{"runtime", "runtime/.names.lock"}));
    }
}

// A start whose folders cannot be made (a home that cannot be written; here one below a file, which
// root cannot write in either) says why in one line, which names the folder.
TEST_F(PicInstancesAlone, AStartWhoseFoldersCannotBeMadeSaysWhyInOneLine)
{
    const std::filesystem::path plain = vnt::test::testHome() / "plain";
    std::ofstream(plain) << "x";
    ProgramRun start({}, vnt::test::testHome(), plain / "home", ProgramRun::Screen::none);
    EXPECT_EQ(start.waitExit(), 1);
    const std::string output = start.output();
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find(" could not be made in " + (plain / "home" / "runtime").string() + ": "), std::string::npos)
        << output;
}

// SIGTERM, as the desktop session's end sends it, and SIGHUP, as the closing of the terminal that
// started it sends it, end the program as the closing of its window does: the tree is stored and
// the status is 0.
TEST_F(PicInstancesAlone, SigtermAndSighupEndTheProgramWithTheTreeStored)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        vbRegKey(vbRegVantUser, "PicFlorvane").DeleteKey(true, false);
        ProgramRun program({});
        ASSERT_TRUE(waitUntilServing(program)) << program.output();
        EXPECT_FALSE(vbRegKey(vbRegVantUser, "PicFlorvane\\Root-1").Exists());
        ::kill(pid_t(program.pid()), signal);
        EXPECT_EQ(program.waitExit(), 0) << program.output();
        EXPECT_TRUE(vbRegKey(vbRegVantUser, "PicFlorvane\\Root-1").Exists());
    }
}

// A background job of a shell without job control (`( PicFlorvane & )`), or a service, starts
// with SIGINT and SIGQUIT ignored: SIGINT (Ctrl+C) ends it all the same as its window's closing
// does, and SIGQUIT (Ctrl+\ in a terminal) at once, as killed by it.
TEST_F(PicInstancesAlone, SigintAndSigquitEndAProgramStartedIgnoringThem)
{
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 0}, {SIGQUIT, 128 + SIGQUIT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        ProgramRun program({}, {}, {}, ProgramRun::Screen::headless, {SIGINT, SIGQUIT});
        ASSERT_TRUE(waitUntilServing(program)) << program.output();
        ::kill(pid_t(program.pid()), c.signal);
        EXPECT_EQ(program.waitExit(), c.status) << program.output();
    }
}

// A start whose shared objects cannot be made on a full disk (its whole home there, or the runtime
// folder alone, as a full /tmp gives it) ends with status 1 and says in one line on its standard
// error that the disk is full, where the first write to a shared object's page ended it with SIGBUS.
// A full home fails the user's registry file, which the line names, and nothing of what failed for
// want of the registry afterwards (a start that writes nothing there makes no machine file); or,
// without room for the first of them or with room for the registry, a shared object, named with
// what it is for and where, never by the call that failed (no "::"). A machine registry that holds
// the plug-in's registration (as an installation leaves it before the disk fills) but cannot be
// used on the full disk ends the start alike. Such a start
// leaves nothing behind that it made but its log: no registry file, no log nor log index beside
// one, no empty file, no names lock, no empty folder; a registry file made before stays as it was.
TEST(PicFullDisk, AStartOnAFullDiskSaysSoAndEndsWithStatus1)
{
    namespace fs = std::filesystem;
    constexpr const char* kNoSpace = "There is not enough space on the disk.";
    constexpr const char* kUserFull = "registry-user.db cannot be used: the disk is full.";
    constexpr const char* kSemaphore = "The shared object KVX.PicFlorvane, by which a start finds a running "
                                       "PicFlorvane, could not be made in ";
    constexpr const char* kHeapMutex = "The shared object VantMsgInterAppli3.VantrelHeapMutex, by which running "
                                       "programs take turns at the messages they send each other, could not be made in ";
    constexpr const char* kHeap = "The shared object VantMsgInterAppli3.VantrelHeapFile, which holds the messages "
                                  "that running programs send each other, could not be made in ";
    constexpr const char* kQueue = "The shared object VantMsgInterAppli3.VantrelQ";
    const struct {
        const char* disk;
        bool home;
        bool registered;
        off_t spare;
        const char* line;
    } cases[] = {
        {"none", true, false, 0, kSemaphore},
        {"small", true, false, 16 * 1024, kUserFull},
        {"user-log", true, false, 32 * 1024, kUserFull},
        {"user-file", true, false, 48 * 1024, kUserFull},
        {"heap-mutex", true, false, 70 * 1024, kHeapMutex},
        {"queue", true, false, 78 * 1024, kQueue},
        {"heap", true, false, 128 * 1024, kHeap},
        {"heap, large", true, false, 384 * 1024, kHeap},
        {"registered, small", true, true, 12 * 1024, "cannot be used: the disk is full."},
        {"registered, user-log", true, true, 28 * 1024, "cannot be used: the disk is full."},
        {"runtime", false, false, 16 * 1024, kNoSpace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disk);
        vnt::test::SmallDisk disk(c.disk, "1536k");
        if (!disk.mounted())
            VNT_RUN_IN_USER_NAMESPACE_OR_SKIP("mounting a tmpfs needs root: " + disk.whyNot());
        const fs::path machine = disk.path() / "config" / "registry-machine.db";
        std::string registration;
        // What the registration made before (its registry file, its runtime folder) is not the start's.
        std::set<fs::path> before;
        if (c.registered) {
            const std::string command = "VANTREL_HOME='" + disk.path().string() + "' VANTREL_HEADLESS=1 '" VNT_BIN_DIR
                "/vntregsvr' '" VNT_BIN_DIR "/Vt05pcST.so' >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0);
            registration = readFile(machine);
            ASSERT_FALSE(registration.empty());
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(disk.path()))
                before.insert(entry.path());
        }
        const fs::path home = c.home ? disk.path() : vnt::test::testHome();
        // Headless, and without a display, where a start has no window to fail on.
        for (const auto screen : {ProgramRun::Screen::headless, ProgramRun::Screen::none}) {
            ASSERT_TRUE(disk.fill(c.spare));
            ProgramRun program({}, {}, home, screen);
            EXPECT_EQ(program.waitExit(), 1) << program.output();
            const std::string output = program.output();
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
            EXPECT_NE(output.find(c.line), std::string::npos) << output;
            EXPECT_EQ(output.find("::"), std::string::npos) << "the line names a call: " << output;
        }
        if (!c.home)
            continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home)) {
            const std::string name = entry.path().filename().string();
            if (name == "filler" || before.count(entry.path()))
                continue;
            if (entry.is_directory()) {
                EXPECT_FALSE(fs::is_empty(entry.path())) << entry.path() << " is left empty";
                continue;
            }
            EXPECT_NE(name.rfind("registry-", 0), 0u) << entry.path() << " is left";
            EXPECT_NE(name, ".names.lock") << entry.path() << " is left";
            EXPECT_GT(entry.file_size(), 0u) << entry.path() << " is left empty";
        }
        if (c.registered) {
            EXPECT_TRUE(readFile(machine) == registration) << "the machine registry is kept as it was";
        }
    }
}

// A first start while another process writes the user registry file that it made (a sqlite3
// shell in BEGIN IMMEDIATE): once the registry has waited for it, one line naming the file and
// what holds it, where the window's first read of a setting in it added a second; status 1.
TEST(PicRegistryHeld, AStartBesideAWriterOfItsNewRegistryFileSaysSoInOneLine)
{
    namespace fs = std::filesystem;
    const fs::path home = vnt::test::testHome() / "held";
    fs::create_directories(home / "config");
    const std::string file = (home / "config" / "registry-user.db").string();
    vnt::test::HeldDatabase writer(file, vnt::test::HeldDatabase::Hold::write);
    ASSERT_TRUE(writer.holding());
    ProgramRun program({}, {}, home);
    EXPECT_EQ(program.waitExit(kRegistryFileWait + kRoom), 1) << program.output();
    EXPECT_EQ(program.output(),
        "PicFlorvane: The registry file " + file + " cannot be used: the file is in use by another process.\n");
}

// Whether the registry file, copied alone into a home of its own as a backup or a move copies it,
// holds the key under root.
bool copyAloneHolds(const std::filesystem::path& file, vbRegRoot root, const char* key)
{
    namespace fs = std::filesystem;
    const fs::path home = vnt::test::testHome();
    const fs::path copy = home / "copy";
    fs::remove_all(copy);
    fs::create_directories(copy / "config");
    fs::copy_file(file, copy / "config" / file.filename());
    setenv("VANTREL_HOME", copy.c_str(), 1);
    const bool holds = vbRegKey(root, key).Exists();
    setenv("VANTREL_HOME", home.c_str(), 1);
    return holds;
}

// A normal end, the window closed, the session's end or the terminal's, leaves the registry file
// whole and no log of any size beside it. A terminal's closing sends SIGHUP twice within
// milliseconds, and another signal may follow the first at once: the end that the first began
// goes on to status 0.
TEST_F(PicInstancesAlone, AfterANormalEndTheRegistryFileAloneHoldsTheTree)
{
    namespace fs = std::filesystem;
    const fs::path config = vnt::test::testHome() / "config";
    const fs::path file = config / "registry-user.db";
    const struct {
        int first;
        int second;
    } ends[] = {{0, 0}, {SIGTERM, 0}, {SIGHUP, 0}, {SIGHUP, SIGHUP}, {SIGHUP, SIGTERM}};
    for (const auto& end : ends) {
        SCOPED_TRACE(std::string(end.first ? strsignal(end.first) : "the window closed") + " then "
            + (end.second ? strsignal(end.second) : "nothing"));
        pic::test::leaveRegistryFiles();
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(file.string() + suffix);
        ProgramRun program({});
        ASSERT_TRUE(waitUntilServing(program)) << program.output();
        if (end.first)
            ::kill(pid_t(program.pid()), end.first);
        if (end.second) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ::kill(pid_t(program.pid()), end.second);
        }
        EXPECT_EQ(end.first ? program.waitExit() : stop(program), 0) << program.output();
        for (const char* db : {"registry-user.db", "registry-machine.db"})
            EXPECT_FALSE(fs::exists(config / (std::string(db) + "-wal"))) << db;
        EXPECT_TRUE(copyAloneHolds(file, vbRegVantUser, "PicFlorvane\\Root-1"));
    }
}

// An installation registers the picture plug-in with the registration tool: the machine file it
// leaves holds the registration by itself.
TEST(PicRegistryFiles, AfterVntregsvrTheMachineFileAloneHoldsTheRegistration)
{
    const std::filesystem::path file = vnt::test::testHome() / "registered" / "registry-machine.db";
    std::filesystem::create_directories(file.parent_path());
    const std::string command = "VANTREL_MACHINE_REGISTRY='" + file.string() + "' '" VNT_BIN_DIR "/vntregsvr' '" VNT_BIN_DIR
        "/Vt05pcST.so'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(copyAloneHolds(file, vbRegClassesRoot, "VANTPICSTD.Plugin.5"));
}

// The registry file made immutable while the program runs: the tree it stores at its end goes
// into the log, and the end says that the log, named, must stay beside the file, which with it
// holds the tree.
TEST_F(PicInstancesAlone, ALogThatCannotGoIntoAnImmutableRegistryFileIsToldAtTheEnd)
{
    ProgramRun program({});
    ASSERT_TRUE(waitUntilServing(program)) << program.output();
    const std::string file = plat::registryUserFile();
    struct Writable {
        const std::string& file;
        ~Writable() { vnt::test::setImmutable(file, false); }
    } writable{file};
    if (!vnt::test::setImmutable(file, true)) {
        stop(program);
        GTEST_SKIP() << vnt::test::kNoImmutableFiles;
    }
    EXPECT_EQ(stop(program), 0) << program.output();
    const std::string told = "PicFlorvane: The registry file " + file
        + " could not take in its latest changes (the file cannot be written): they are kept in " + file
        + "-wal, which must stay beside it";
    EXPECT_EQ(occurrences(program.output(), told), 1u) << program.output();
    ASSERT_TRUE(vnt::test::setImmutable(file, false));
    EXPECT_TRUE(vbRegKey(vbRegVantUser, "PicFlorvane\\Root-1").Exists());
}

// Two pages of garbage in the stored tree's registry file, as a disk fault leaves them: the program
// starts and runs, says on stderr which file was damaged and where it is kept, keeps it byte for
// byte, and goes on with the folders that could be read, which it stores again at its end.
TEST_F(PicInstancesAlone, ADamagedRegistryFileIsKeptAndTheProgramGoesOnWithWhatCouldBeRead)
{
    namespace fs = std::filesystem;
    constexpr int kFolders = 300;
    {
        guiTreeNodePtr treeRoot = gui::test::makeNode("tree");
        picCreateDefaultTree(treeRoot.Get());
        guiTreeNodePtr projects;
        ASSERT_TRUE(treeRoot->GetChild(1, &projects));
        for (int i = 0; i < kFolders; ++i) {
            picNodePtr folder = picFolder::Make();
            folder->SetText(vbStringFormat("Folder %03d with a text long enough to fill the pages", i));
            projects->AddChild(static_cast<IguiTreeNode*>(folder.Get()), 0);
        }
        saveTreeToRegistry(treeRoot.Get());
        treeRoot->ClearChildren();
    }
    const std::string file = plat::registryUserFile();
    pic::test::leaveRegistryFiles();

    std::string bytes = readFile(file);
    constexpr size_t kPage = 4096;
    ASSERT_GT(bytes.size(), 10 * kPage);
    const size_t at = bytes.size() / kPage / 2 * kPage;
    for (size_t i = 0; i < 2 * kPage; ++i)
        bytes[at + i] = char(0xA5 ^ (i * 131));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    ProgramRun program({});
    ASSERT_TRUE(waitUntilServing(program)) << program.output();
    EXPECT_EQ(stop(program), 0) << program.output();
    const std::string told = "PicFlorvane: The registry file " + file + " is damaged. It is kept as " + file + ".damaged-";
    EXPECT_NE(program.output().find(told), std::string::npos) << program.output();

    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
        if (entry.path().filename().string().rfind("registry-user.db.damaged-", 0) == 0)
            copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(readFile(copies[0]) == bytes) << "the copy is the damaged file as it was";

    int folders = 0;
    for (const char* root : {"PicFlorvane\\Root-1", "PicFlorvane\\Root-2"}) {
        vbRegKey key(vbRegVantUser, root);
        if (!key.Exists())
            continue;
        vbRegEnumKey children(key);
        vbRegKey child;
        while (children.Next(&child))
            ++folders;
    }
    EXPECT_GT(folders, 0);
    EXPECT_LE(folders, kFolders);
}

} // namespace
