// The project's assembly operation as the download centre runs it: real source images loaded from
// JPEG files, the result object filled, the work id kept, failures left on the project.

#include "PicHeldStats.h"
#include "PicPictureKit.h"
#include "PicTestKit.h"

#include "assembly/picAssemblyPixels.h"
#include "picLightFilter.h"
#include "picProject.h"
#include "picSourceImage.h"

#include "vbDnItf.h"
#include "vbException.h"
#include "vbObjTestUtil.h"

#include "testsupport/ManualClock.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace pic::test;

namespace {

picChannelFilter slot(const char* key, double factor = 100)
{
    picChannelFilter f;
    f.SetKey(key);
    f.SetFactor(factor);
    return f;
}

class PicProjectAssembly : public PicTest {
protected:
    explicit PicProjectAssembly(picNodePtr made = picProject::Make()) : project(std::move(made)) { }

    void SetUp() override
    {
        PicTest::SetUp();
        wnd.progress = &strip;
        pictest::registerJpegPlugin();
        proj()->SetFilterType(picImageHolder::kRgb);
        proj()->SetChannel(1, slot("!red"));
        proj()->SetChannel(2, slot("!green"));
        proj()->SetChannel(3, slot("!blue"));
    }
    void TearDown() override
    {
        project->Destroy();
        PicTest::TearDown();
    }

    picProject* proj() { return static_cast<picProject*>(project.Get()); }

    // A checked colour image of a picture file, behind the project's own three bands.
    picSourceImage* addImage(const char* name, const vnt::test::Bytes& jpeg)
    {
        picNodePtr node = picSourceImage::Make();
        auto* image = static_cast<picSourceImage*>(node.Get());
        image->SetSourceFile(pictest::writeFile(name, jpeg).c_str());
        image->SetFilterType(picImageHolder::kRgb);
        for (int c = 1; c <= 3; ++c)
            image->SetChannel(c, proj()->GetChannel(c));
        attach(proj(), image);
        return image;
    }

    // The assembly as the project asks for it, run by a worker of the download centre.
    void runAssembly()
    {
        proj()->StartWork(&wnd);
        ASSERT_TRUE(vbDnWait(proj(), vbDnLoad, 60000, true));
    }

    std::string errorText()
    {
        ULONG hr = 0;
        vbString text;
        proj()->GetError(hr, text);
        return static_cast<const char*>(text);
    }

    pictest::ProgressRows strip;
    picNodePtr project;
};

// A project whose first assembly the test holds at two points. Its take by a worker waits, holding
// the centre's queue as every take does, until the thread that armed the look has looked whether
// an assembly runs: the take then follows that look at once, before anything the looking thread
// does next with the centre. Its run then waits at its start until the test lets it go.
class GatedProject : public picProject {
public:
    static picNodePtr Make()
    {
        auto* made = new GatedProject();
        picNodePtr held(made);
        made->Release();
        made->Create();
        return held;
    }

    // Whether a worker waits to take the assembly, or to run it (real time, 30 s at most).
    bool awaitTake() { return await(m_taking); }
    bool awaitRun() { return await(m_running); }
    // The calling thread's next look lets the take go.
    void armLook()
    {
        std::lock_guard lock(m_gate);
        m_looker = std::this_thread::get_id();
    }
    void letRun() { let(m_ran); }
    // Lets everything go, so that no worker is left waiting.
    void open()
    {
        let(m_looked);
        let(m_ran);
    }

    void EndDnOp(bool take) override
    {
        if (take)
            hold(m_taking, m_looked);
        picProject::EndDnOp(take);
    }
    bool IsDnOpInWork() const override
    {
        const bool inWork = picProject::IsDnOpInWork();
        std::lock_guard lock(m_gate);
        if (m_looker == std::this_thread::get_id()) {
            m_looked = true;
            m_changed.notify_all();
        }
        return inWork;
    }
    bool LoadFromRes(vbDnData* data, const char* name, const char* type, HINSTANCE module) override
    {
        hold(m_running, m_ran);
        return picProject::LoadFromRes(data, name, type, module);
    }

private:
    // The first time only: says so in reached and waits for go.
    void hold(bool& reached, const bool& go)
    {
        std::unique_lock lock(m_gate);
        if (reached)
            return;
        reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return go; });
    }
    void let(bool& go) const
    {
        std::lock_guard lock(m_gate);
        go = true;
        m_changed.notify_all();
    }
    bool await(const bool& reached)
    {
        std::unique_lock lock(m_gate);
        return m_changed.wait_for(lock, testsupport::scaled(std::chrono::seconds(30)), [&] { return reached; });
    }

    mutable std::mutex m_gate;
    mutable std::condition_variable m_changed;
    bool m_taking = false;
    mutable bool m_looked = false;
    bool m_running = false;
    bool m_ran = false;
    std::thread::id m_looker;
};

class PicProjectGated : public PicProjectAssembly {
protected:
    PicProjectGated() : PicProjectAssembly(GatedProject::Make()) { }
    void TearDown() override
    {
        gated()->open();
        PicProjectAssembly::TearDown();
    }

    GatedProject* gated() { return static_cast<GatedProject*>(project.Get()); }
};

TEST_F(PicProjectAssembly, ResultOfTheProjectsOwnBandsGivesBackTheSource)
{
    const vnt::test::Bytes jpeg = vnt::test::jpegFile(48, 32, 0x3080C0);
    addImage("a.jpg", jpeg);
    runAssembly();
    EXPECT_TRUE(proj()->IsLoaded()) << errorText();
    picGuiImageRef result = proj()->GetResult();
    ASSERT_FALSE(result.IsNull());
    EXPECT_TRUE(result->IsLoaded());
    picImagePtr image = result->GetImage();
    ASSERT_FALSE(image.IsNull());

    picGuiImageObject* source = new picGuiImageObject("/twin.jpg", 0);
    source->Create();
    pictest::deliver(source, jpeg);
    EXPECT_EQ(pictest::pixelsOf(image, 3), pictest::pixelsOf(source->GetImage(), 3));
    source->Release();

    // The work id is made once and kept, so that the progress line stays the same.
    const GUID id = proj()->GetWorkId();
    EXPECT_FALSE(id == GUID{});
    runAssembly();
    EXPECT_TRUE(proj()->GetWorkId() == id);
    int lines = 0;
    for (int i = 1; i <= strip.rows(); ++i)
        lines += strip.row(i).label == "Assembly of New assembly project";
    EXPECT_EQ(lines, 1);
    const auto line = strip.find("Assembly of New assembly project");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status, 2) << "done";
}

// The lines of a deleted project go: its assembly's, and the pictures' while it tells of one of
// its images. A deleted image takes the pictures' line along too.
TEST_F(PicProjectAssembly, TheLinesOfADeletedProjectOrImageGo)
{
    for (const bool wholeProject : {false, true}) {
        SCOPED_TRACE(wholeProject ? "project" : "image");
        // A file of its own each time: a picture already read would be taken from the cache.
        const char* name = wholeProject ? "b.jpg" : "a.jpg";
        picNodePtr kept = addImage(name, vnt::test::jpegFile(8, 8, 0x808080));
        runAssembly();
        const auto picture = strip.find(name);
        ASSERT_TRUE(strip.find("Assembly of New assembly project") && picture);
        EXPECT_EQ(picture->status, 2);
        EXPECT_EQ(std::string(picture->message.c_str()), "Loaded and ready.") << "no percentage once loaded";
        if (!wholeProject) {
            kept->Destroy();
            EXPECT_EQ(strip.find(name)->status, -1);
            EXPECT_EQ(strip.find("Assembly of New assembly project")->status, 2);
            continue;
        }
        project->Destroy();
        EXPECT_EQ(strip.find(name)->status, -1) << "the image is still held";
        EXPECT_EQ(strip.find("Assembly of New assembly project")->status, -1);
    }
}

// A colour project switched to mono keeps C2 and C3, which it does not use. The failure stays on
// the project, and its result is not loaded.
TEST_F(PicProjectAssembly, AMonoProjectWithoutItsFilterFails)
{
    addImage("a.jpg", vnt::test::jpegFile(8, 8, 0x808080));
    proj()->SetFilterType(picImageHolder::kMonochrome);
    proj()->SetChannel(1, slot(""));
    runAssembly();
    EXPECT_FALSE(proj()->GetResult()->IsLoaded());
    const char* message = "Can't make result image for project New assembly project, no filter available";
    EXPECT_EQ(errorText(), message);
    const auto line = strip.find("Assembly of New assembly project");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status, 3) << "failed";
    EXPECT_EQ(line->message, vbString(message));
}

// A source that cannot be read holds the assembly back: the project's line and its state name it
// with the reason, and the picture of an earlier run goes, so that neither the preview nor a save
// takes it for this project's result. The next run that succeeds takes the line back.
TEST_F(PicProjectAssembly, ASourceThatCannotBeReadIsNamedAndTheOldResultGoes)
{
    picSourceImage* image = addImage("a.jpg", vnt::test::jpegFile(8, 8, 0x808080));
    const std::string good(image->GetFilePath().c_str());
    runAssembly();
    ASSERT_FALSE(proj()->GetResult()->GetImage().IsNull()) << errorText();

    const std::string text = pictest::writeFile("text.jpg", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
    const std::string gone = (vnt::test::testHome() / "gone.jpg").string();
    const std::string cmyk = pictest::writeFile("cmyk.jpg", pictest::cmykJpegFile(8, 8));
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {{text, "Can't read image file '" + text + "' : plugin not ready, missing, or file corrupted"}, {gone, "can't open or create file '" + gone + "'"},
        {cmyk, "Can't read image file '" + cmyk + "' : CMYK or YCCK colour space not supported"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        image->SetSourceFile(c.path.c_str());
        runAssembly();
        const std::string failure(proj()->GetWorkFailure().c_str());
        const std::string name(image->GetText().c_str());
        EXPECT_EQ(failure.rfind("Image " + name + " can't be read (", 0), 0u) << failure;
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        const auto line = strip.find("Assembly of New assembly project");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->status, 3);
        EXPECT_EQ(std::string(line->message.c_str()), failure);
        EXPECT_TRUE(proj()->GetResult()->GetImage().IsNull());
        EXPECT_FALSE(proj()->GetResult()->IsLoaded());
    }

    image->SetSourceFile(good.c_str());
    runAssembly();
    EXPECT_EQ(proj()->GetWorkFailure(), vbString());
    EXPECT_EQ(strip.find("Assembly of New assembly project")->status, 2);
}

// A source's file as it is at each assembly: missing, the failed read is not kept, and once the
// file is back the next assembly reads it again and makes the result; gone after a good read, the
// picture read before is not taken for it, nor where another picture took the file's name, though
// its size or its time tell nothing. The pictures' line on the strip tells each read as it went, a
// file that cannot even be opened included.
TEST_F(PicProjectAssembly, EachAssemblyReadsItsSourceAsItIsNow)
{
    const auto decoded = [](const vnt::test::Bytes& jpeg) {
        picGuiImageObject* twin = new picGuiImageObject("/twin.jpg", 0);
        twin->Create();
        pictest::deliver(twin, jpeg);
        const std::vector<uint8_t> pixels = pictest::pixelsOf(twin->GetImage(), 3);
        twin->Release();
        return pixels;
    };
    const vnt::test::Bytes first = vnt::test::jpegFile(8, 8, 0x3080C0);
    const vnt::test::Bytes sameSize = vnt::test::jpegFile(8, 8, 0xC08030);
    const vnt::test::Bytes movedIn = vnt::test::jpegFile(8, 8, 0x30C080);
    const vnt::test::Bytes otherSize = vnt::test::jpegFile(8, 8, 0x8030C0, true);
    ASSERT_EQ(sameSize.size(), first.size());
    ASSERT_EQ(movedIn.size(), first.size());
    ASSERT_NE(otherSize.size(), first.size());

    picSourceImage* image = addImage("comes-back.jpg", first);
    const std::string path(image->GetFilePath().c_str());
    const std::string cause = "can't open or create file '" + path + "'";
    // The file's time set by hand: a replacement is not to be told by a clock's tick.
    const auto setTime = [](const std::string& file, time_t seconds) {
        const timespec times[2] = {{seconds, 250000000}, {seconds, 250000000}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    enum How { kRemoved, kWrittenOver, kMovedIn };
    const struct {
        const char* what;
        How how;
        const vnt::test::Bytes* picture;
        time_t time; // 0: as written
    } steps[] = {{"missing", kRemoved, nullptr, 0}, {"missing again", kRemoved, nullptr, 0},
        {"back", kWrittenOver, &first, 0}, {"gone after a good read", kRemoved, nullptr, 0},
        {"back again", kWrittenOver, &first, 0},
        {"written over by another picture of the same size", kWrittenOver, &sameSize, 1000000001},
        {"replaced by one moved in, of the same size and time", kMovedIn, &movedIn, 1000000001},
        {"written over by a picture of another size", kWrittenOver, &otherSize, 1000000002}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.how == kRemoved)
            std::filesystem::remove(path);
        else {
            const std::string written =
                pictest::writeFile(step.how == kMovedIn ? "moved-in.jpg" : "comes-back.jpg", *step.picture);
            if (step.time)
                setTime(written, step.time);
            if (step.how == kMovedIn)
                std::filesystem::rename(written, path);
        }
        runAssembly();
        const std::string failure(proj()->GetWorkFailure().c_str());
        const auto line = strip.awaitStatus("comes-back.jpg", step.picture ? 2 : 3);
        ASSERT_TRUE(line) << "no line tells of the read";
        const std::string message(line->message.c_str());
        if (step.picture) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(line->status, 2);
            EXPECT_EQ(message, "Loaded and ready.");
            ASSERT_FALSE(proj()->GetResult()->GetImage().IsNull());
            EXPECT_EQ(pictest::pixelsOf(proj()->GetResult()->GetImage(), 3), decoded(*step.picture));
            continue;
        }
        EXPECT_EQ(failure.rfind("Image comes-back can't be read (", 0), 0u) << failure;
        EXPECT_NE(failure.find(cause), std::string::npos) << failure;
        EXPECT_EQ(line->status, 3);
        EXPECT_EQ(message.rfind("Load failed: ", 0), 0u) << message;
        EXPECT_NE(message.find(cause), std::string::npos) << message;
    }
}

// An assembly stopped so that it can start again after a change is no failure: neither the line
// nor the project says so.
TEST_F(PicProjectAssembly, AnAssemblyStoppedToStartAgainIsNoFailure)
{
    addImage("a.jpg", vnt::test::jpegFile(8, 8, 0x808080));
    vbDnData root(nullptr, nullptr);
    vbDnData data(&root, vbDnLoad, "res:doAssembly", proj());
    proj()->StopDnOp();
    const vbtest::Caught caught = vbtest::catchVb([&] { proj()->LoadFromRes(&data, "doAssembly", nullptr, nullptr); });
    proj()->EndDnOp(false);
    EXPECT_NE(caught.msg.find("download canceled"), std::string::npos) << caught.msg;
    EXPECT_EQ(proj()->GetWorkFailure(), vbString());
    const auto line = strip.find("Assembly of New assembly project");
    EXPECT_TRUE(!line || line->status != 3);
}

// A change asks for a new assembly while the running one waits on a share whose server stopped
// answering, where even a look at a source's file waits. The window's thread asks and goes on at
// once; the running assembly stops when the share answers, and the one asked then makes the result.
TEST_F(PicProjectAssembly, ANewAssemblyIsAskedWithoutWaitingForTheRunningOne)
{
    addImage("assembled-from-held-share.jpg", vnt::test::jpegFile(48, 32, 0x3080C0));
    HeldStats held("assembled-from-held-share");
    proj()->StartWork(&wnd);
    ASSERT_TRUE(held.awaitWaiting()) << "the assembly does not look at its source";

    std::atomic<bool> asked{false};
    std::thread window([&] {
        proj()->StartWork(&wnd);
        asked = true;
    });
    const auto begun = std::chrono::steady_clock::now();
    while (!asked && std::chrono::steady_clock::now() - begun < testsupport::scaled(std::chrono::seconds(2)))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(asked) << "the window's thread waits for the running assembly";
    held.answer();
    window.join();

    picSize size;
    const auto made = [&] {
        picGuiImageRef result = proj()->GetResult();
        return !result.IsNull() && result->IsLoaded() && result->GetBitmapSize(&size);
    };
    for (int i = 0; i < 60000 * testsupport::timeFactor() && !made(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(made()) << "no assembly made the result after the share answered: " << errorText();
    EXPECT_EQ(size, picSize(48, 32));
    EXPECT_EQ(proj()->GetWorkFailure(), vbString());
}

// A change asks for an assembly while a worker takes the one asked before it. The window's look
// finds that one asked and not yet taken, which runs on what is there now, and asks nothing: an
// ask of its own would find it taken, stop it, and wait on the window's thread for its end, here
// held back (a clock that moves at once to each wait's end brings that wait's time-out). The
// assembly taken makes the result once it may go on.
TEST_F(PicProjectGated, AChangeWhileTheAskedAssemblyIsTakenNeitherStopsNorWaitsForIt)
{
    addImage("a.jpg", vnt::test::jpegFile(48, 32, 0x3080C0));
    gated()->StartWork(&wnd);
    ASSERT_TRUE(gated()->awaitTake()) << "no worker takes the assembly";

    vbtest::Caught caught;
    {
        vnt::test::ManualClock clock(true);
        gated()->armLook();
        caught = vbtest::catchVb([&] { gated()->StartWork(&wnd); });
    }
    ASSERT_FALSE(caught.thrown) << "the window's thread waited for the assembly taken: " << caught.msg;
    ASSERT_TRUE(gated()->awaitRun()) << "the assembly taken does not run";
    gated()->letRun();

    ASSERT_TRUE(vbDnWait(proj(), vbDnLoad, 60000, true)) << errorText();
    picSize size;
    ASSERT_TRUE(proj()->GetResult()->GetBitmapSize(&size));
    EXPECT_EQ(size, picSize(48, 32));
    EXPECT_EQ(proj()->GetWorkFailure(), vbString());
}

// Slots naming a light filter of the tree take its curve: a flat 100 % curve on every slot puts
// all of a pixel's light at one wavelength, where every output channel sees R + G + B.
TEST_F(PicProjectAssembly, LightFiltersOfTheTreeGiveTheirCurves)
{
    TestNodePtr treeRoot = makeNode("tree", "tree-");
    TestNodePtr projects = makeNode("root", "root-");
    attach(treeRoot, projects);
    picNodePtr filterNode;
    picLightFilter::New(&filterNode);
    auto* filter = static_cast<picLightFilter*>(filterNode.Get());
    attach(projects, filter);
    filter->GetCurveEditor().GetCurve().Edit([](picCurveData& d) {
        d.xmin = 400;
        d.xmax = 700;
        d.ymin = 0;
        d.ymax = 100;
        d.points = {{0, 100}, {100, 100}};
    });
    wnd.directory.SetTreeRoot(treeRoot);
    for (int c = 1; c <= 3; ++c)
        proj()->SetChannel(c, slot(filter->GetPath().c_str()));
    const vnt::test::Bytes jpeg = vnt::test::jpegFile(16, 8, 0x102030);
    addImage("a.jpg", jpeg);
    runAssembly();
    wnd.directory.SetTreeRoot(nullptr);
    ASSERT_TRUE(proj()->GetResult()->IsLoaded()) << errorText();

    picGuiImageObject* source = new picGuiImageObject("/twin.jpg", 0);
    source->Create();
    pictest::deliver(source, jpeg);
    const std::vector<uint8_t> in = pictest::pixelsOf(source->GetImage(), 3);
    source->Release();
    const std::vector<uint8_t> out = pictest::pixelsOf(proj()->GetResult()->GetImage(), 3);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); i += 3) {
        const int sum = in[i] + in[i + 1] + in[i + 2];
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out[i + c], picChannelByte(sum * 1000.0, 100)) << "pixel " << i / 3;
    }
    treeRoot->Destroy();
}

TEST_F(PicProjectAssembly, OnlyTheAssemblyRequestIsHandled)
{
    vbDnData root(nullptr, nullptr);
    vbDnData data(&root, vbDnLoad, "res:doAssembly", proj());
    HINSTANCE module = reinterpret_cast<HINSTANCE>(1);
    EXPECT_FALSE(proj()->LoadFromRes(&data, "doAssembly", "type", nullptr));
    EXPECT_FALSE(proj()->LoadFromRes(&data, "doAssembly", nullptr, module));
    EXPECT_FALSE(proj()->LoadFromRes(&data, reinterpret_cast<const char*>(uintptr_t{101}), nullptr, nullptr));
    EXPECT_FALSE(proj()->LoadFromRes(&data, "doAssemblyNow", nullptr, nullptr));
    EXPECT_TRUE(proj()->GetWorkId() == GUID{});

    // Any case is the request; with nothing to assemble it fails as the worker does.
    const vbtest::Caught caught = vbtest::catchVb([&] { proj()->LoadFromRes(&data, "DOASSEMBLY", nullptr, nullptr); });
    EXPECT_EQ(caught.msg, "Can't make result image for project New assembly project, no source image available");
    EXPECT_FALSE(proj()->GetWorkId() == GUID{});
    EXPECT_FALSE(proj()->IsLoaded());
}

} // namespace
