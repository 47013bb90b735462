// Picture objects: JPEG files streamed through the picture plug-in in download-sized pieces or in
// pieces too small for the plug-in's test, files that no plug-in reads, and loads by file path
// through the download centre.

#include "PicFailedCalls.h"
#include "PicHeldLoads.h"
#include "PicHeldStats.h"
#include "PicPictureKit.h"

#include "picGuiImageObject.h"
#include "picMainWnd.h"

#include "guiProgress.h"

#include "vbDnCenter.h"
#include "vbDnItf.h"
#include "vbEngine.h"
#include "vbException.h"

#include "testsupport/FolderForAnotherUser.h"
#include "testsupport/ManualClock.h"
#include "testsupport/SilentFiles.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

using pic::test::HeldStats;

namespace {

using pictest::Bytes;

class PicGuiImageObjectTest : public ::testing::Test {
protected:
    void SetUp() override { pictest::registerJpegPlugin(); }

    picGuiImageObject* newObject(const std::string& url)
    {
        auto* obj = new picGuiImageObject(url.c_str(), 0);
        obj->Create();
        m_objects.emplace_back(obj);
        obj->Release();
        return obj;
    }

    vbUseEngineCenter m_use{&g_vbEngineCenter, true};
    std::vector<vbRefPtr<picGuiImageObject, &IID_picGuiImageObject>> m_objects;
};

TEST_F(PicGuiImageObjectTest, JpegBecomesA24BitImageWhateverTheChunkSize)
{
    // 0x3080C0 is red 0x30, green 0x80, blue 0xC0.
    const Bytes file = vnt::test::jpegFile(640, 480, 0x3080C0);
    for (size_t chunk : {size_t(8192), size_t(4)}) {
        SCOPED_TRACE(chunk);
        picGuiImageObject* obj = newObject("/pictures/sky.jpg");
        EXPECT_EQ(obj->GetMemSizeForCache(), 1024u);
        pictest::deliver(obj, file, chunk);

        picImagePtr image = obj->GetImage();
        ASSERT_FALSE(image.IsNull());
        EXPECT_EQ(image->GetPixelSize(-1), picSize(640, 480));
        EXPECT_EQ(obj->GetMemSizeForCache(), 640u * 480u / 1024u);
        picBitmapPtr bitmap;
        ASSERT_TRUE(image->GetBitmap(-1, &bitmap, picReqThrow));
        EXPECT_EQ(bitmap->GetBitsPerPixel(), 24);
        EXPECT_EQ(bitmap->GetRowLength(), 1920);
        void* row = nullptr;
        ASSERT_EQ(bitmap->GetBitmapRow(nullptr, 240, &row, 1, 1920), 1);
        const auto* px = static_cast<const unsigned char*>(row) + 3 * 320;
        EXPECT_TRUE(pictest::near(RGB(px[2], px[1], px[0]), RGB(0x30, 0x80, 0xC0)))
            << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
    }
}

// A file goes on after its picture (a phone's video, a second picture, padding): the picture is
// read up to its end, whatever chunk holds it, and the load asks for no more of the file.
TEST_F(PicGuiImageObjectTest, WhatFollowsThePicturesEndIsNotRead)
{
    const Bytes picture = vnt::test::jpegFile(64, 48, 0x3080C0);
    picGuiImageObject* alone = newObject("/pictures/alone.jpg");
    pictest::deliver(alone, picture);
    const std::vector<uint8_t> pixels = pictest::pixelsOf(alone->GetImage(), 3);
    Bytes video = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2'};
    for (int i = 0; video.size() < 30000; ++i)
        video.push_back(uint8_t(i * 37 + (i >> 8)));
    const struct {
        const char* name;
        Bytes trailer;
    } cases[] = {
        {"a second picture", vnt::test::jpegFile(300, 200, 0x00FF00, true)},
        {"a video", video},
        {"zeros", Bytes(20000, 0)},
    };
    for (const auto& c : cases) {
        Bytes file = picture;
        file.insert(file.end(), c.trailer.begin(), c.trailer.end());
        for (size_t chunk : {size_t(8192), size_t(4), picture.size() - 1}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            picGuiImageObject* obj = newObject("/pictures/more.jpg");
            vbDnData root(nullptr, nullptr);
            vbDnData data(&root, vbDnLoad, obj->GetUrl(), obj);
            obj->LoadingStart(&data, static_cast<int64_t>(file.size()));
            const size_t at = pictest::feedAsTheCentre(obj, &data, file, chunk);
            EXPECT_EQ((at - 1) / chunk, (picture.size() - 1) / chunk) << "the chunk with the end marker is the last";
            const unsigned char more = 0xFF;
            EXPECT_FALSE(obj->LoadingAddBuffer(&data, &more, 1)) << "a feeder going on writes nothing";
            obj->LoadingEnd(&data, true);
            ASSERT_FALSE(obj->GetImage().IsNull());
            EXPECT_EQ(obj->GetImage()->GetPixelSize(-1), picSize(64, 48));
            EXPECT_EQ(pictest::pixelsOf(obj->GetImage(), 3), pixels);
            EXPECT_EQ(std::string(obj->GetDamage()), "");
        }
    }
}

TEST_F(PicGuiImageObjectTest, UnreadableFilesFailNamingTheUrlAndLeaveNoImage)
{
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    png.resize(64, 0);
    const Bytes jpeg = vnt::test::jpegFile(8, 8, 0xFF0000);
    Bytes lowerJfif = jpeg;
    std::copy_n("jfif", 4, lowerJfif.begin() + 6);
    Bytes endFirst = {0xFF, 0xD8, 0xFF, 0xD9};
    endFirst.resize(64, 0);
    Bytes filledEnd = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD9};
    filledEnd.resize(64, 0);
    Bytes filledLowerJfif = lowerJfif;
    filledLowerJfif.insert(filledLowerJfif.begin() + 2, 0xFF);
    // No plug-in takes the bytes: one may come later. Too few bytes for any plug-in's test, or
    // none: no plug-in ever will. JPEG data that the JPEG plug-in refuses by its start is named.
    struct Case {
        const char* url;
        Bytes bytes;
        const char* context;
        const char* why;
        bool plugin;
    } cases[] = {
        {"/pictures/p.png", png, "picGuiImageObject::LoadingAddBuffer()",
            "plugin not ready, missing, or file corrupted", true},
        {"/pictures/x.jpg", Bytes(jpeg.begin(), jpeg.begin() + 5), "picGuiImageObject::LoadingEnd()",
            "the file is too short to be a picture", false},
        {"/pictures/y.jpg", Bytes(), "picGuiImageObject::LoadingEnd()", "the file is empty", false},
        {"/pictures/lower.jpg", lowerJfif, "picGuiImageObject::LoadingAddBuffer()",
            "JPEG file whose first segment is not read (APP0 \"jfif\")", false},
        {"/pictures/end.jpg", endFirst, "picGuiImageObject::LoadingAddBuffer()",
            "JPEG file whose first segment is not read (marker 0xFFD9)", false},
        // Fill bytes before the first marker are looked through, as the decoder does.
        {"/pictures/filled-end.jpg", filledEnd, "picGuiImageObject::LoadingAddBuffer()",
            "JPEG file whose first segment is not read (marker 0xFFD9)", false},
        {"/pictures/filled-lower.jpg", filledLowerJfif, "picGuiImageObject::LoadingAddBuffer()",
            "JPEG file whose first segment is not read (APP0 \"jfif\")", false},
        // The plug-in reads them, as CMYK samples, which the program cannot show as they are.
        {"/pictures/cmyk.jpg", pictest::cmykJpegFile(24, 16), "picGuiImageObject::LoadingAddBuffer()",
            "CMYK or YCCK colour space not supported", false},
        {"/pictures/ycck.jpg", vnt::test::jpegFile(24, 16, 0x3080C0, false, vnt::test::JpegColors::AdobeCmyk),
            "picGuiImageObject::LoadingAddBuffer()", "CMYK or YCCK colour space not supported", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        picGuiImageObject* obj = newObject(c.url);
        try {
            pictest::deliver(obj, c.bytes);
            ADD_FAILURE() << "no exception";
        } catch (vbEadv* e) {
            EXPECT_EQ(e->IsKindOf(RUNTIME_CLASS(vbEhotPlug)) != FALSE, c.plugin);
            EXPECT_EQ(std::string(e->GetMsg()), std::string("Can't read image file '") + c.url + "' : " + c.why);
            EXPECT_EQ(std::string(e->GetCtxString()), c.context);
            e->Delete();
        }
        EXPECT_TRUE(obj->GetImage().IsNull());
    }
}

// A refused JPEG file is named by what the plug-in's test read of its first segment, not by
// however much more of the segment had arrived with it.
TEST_F(PicGuiImageObjectTest, ARefusedJpegFileIsNamedAlikeWhateverItsChunks)
{
    // Its JFIF segment makes way for one whose name is longer than some chunks.
    Bytes file = vnt::test::jpegFile(8, 8, 0xFF0000);
    file.erase(file.begin() + 2, file.begin() + 4 + (file[4] << 8 | file[5]));
    const std::string name = "Florvane camera 2.1";
    Bytes app0 = {0xFF, 0xE0, 0x00, static_cast<unsigned char>(2 + name.size() + 1)};
    app0.insert(app0.end(), name.begin(), name.end() + 1);
    file.insert(file.begin() + 2, app0.begin(), app0.end());
    for (size_t chunk : {size_t(1), size_t(8), file.size()}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        picGuiImageObject* obj = newObject("/pictures/camera.jpg");
        vbDnData root(nullptr, nullptr);
        vbDnData data(&root, vbDnLoad, obj->GetUrl(), obj);
        obj->LoadingStart(&data, static_cast<int64_t>(file.size()));
        pictest::feedAsTheCentre(obj, &data, file, chunk);
        try {
            obj->LoadingEnd(&data, true);
            ADD_FAILURE() << "no exception";
        } catch (vbEadv* e) {
            EXPECT_EQ(std::string(e->GetMsg()), "Can't read image file '/pictures/camera.jpg' : "
                                                "JPEG file whose first segment is not read (APP0 \"Flor\")");
            e->Delete();
        }
    }
}

TEST(PicGuiImageObjectWithoutPlugin, AJpegFileSaysNoPluginReadsIt)
{
    vbUseEngineCenter use(&g_vbEngineCenter, true);
    auto* obj = new picGuiImageObject("/pictures/sky.jpg", 0);
    obj->Create();
    vbRefPtr<picGuiImageObject, &IID_picGuiImageObject> held(obj);
    obj->Release();
    try {
        pictest::deliver(obj, vnt::test::jpegFile(8, 8, 0xFF0000));
        ADD_FAILURE() << "no exception";
    } catch (vbEadv* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(vbEhotPlug)));
        EXPECT_EQ(std::string(e->GetMsg()),
            "Can't read image file '/pictures/sky.jpg' : plugin not ready, missing, or file corrupted");
        e->Delete();
    }
}

TEST_F(PicGuiImageObjectTest, TheDownloadCentreLoadsAFilePath)
{
    const std::string good = pictest::writeFile("good.jpg", vnt::test::jpegFile(40, 30, 0x00FF00));
    const Bytes jpeg = vnt::test::jpegFile(8, 8, 0xFF0000);
    const std::string cut = pictest::writeFile("cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + 5));

    picGuiImageObject* loaded = newObject(good);
    vbDnAsk(loaded, vbDnLoad, good.c_str(), vbDnPriority1, false);
    ASSERT_TRUE(vbDnWait(loaded, vbDnLoad, 30000, false));
    EXPECT_TRUE(loaded->IsLoaded());
    picSize size;
    ASSERT_TRUE(loaded->GetBitmapSize(&size));
    EXPECT_EQ(size, picSize(40, 30));

    picGuiImageObject* failed = newObject(cut);
    vbDnAsk(failed, vbDnLoad, cut.c_str(), vbDnPriority1, false);
    vbDnWait(failed, vbDnLoad, 30000, false);
    ULONG hr = 0;
    vbString text;
    EXPECT_TRUE(failed->GetError(hr, text));
    EXPECT_NE(std::string(text).find("the file is too short to be a picture"), std::string::npos) << text;
    EXPECT_FALSE(failed->GetBitmapSize(&size));
}

// A run's first picture of a file that no plug-in takes is asked before the picture plug type has
// read its configuration: that first reading, made during the read, registers no module. The file
// is opened once, and a new picture of it takes the refusal and opens nothing.
TEST_F(PicGuiImageObjectTest, ARunsFirstPictureThatNoPluginTakesIsReadOnce)
{
    Bytes bytes(128, 0);
    bytes[0] = 0xFF;
    const std::string path = pictest::writeFile("refused.bin", bytes);
    pic::test::FailedCalls calls(path);
    for (const char* picture : {"the first picture", "a new picture"}) {
        SCOPED_TRACE(picture);
        picGuiImagePtr page;
        page.SetUrlKey(path.c_str(), 0);
        page.AskPicture(vbDnPriorityFast3, false);
        ASSERT_TRUE(pictest::awaitPicture(page));
        ULONG hr = 0;
        vbString failure;
        EXPECT_TRUE(page.GetError(hr, failure));
        EXPECT_NE(std::string(failure).find("plugin not ready, missing, or file corrupted"), std::string::npos) << failure;
        EXPECT_EQ(calls.opens(), 1);
    }
}

// Waits for the held loads to reach the gate.
void awaitHeld(const pic::test::HeldLoads& held, int count)
{
    for (int i = 0; i < 30000 * testsupport::timeFactor() && held.waiting() != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(held.waiting(), count) << "the load does not wait";
}

// A file written anew under its name, as a copy or a save does: another file, of another time.
void replaceFile(const std::string& path, const Bytes& bytes)
{
    std::filesystem::rename(pictest::writeFile("replacing.tmp", bytes), path);
}

using PictureRef = vbRefPtr<picGuiImageObject, &IID_picGuiImageObject>;

// A page told that its picture no longer serves its file, as a worker finds it: told last, once
// the picture is out of the cache, so that the page's next ask reads the file now under the name.
struct AbandonTold : cbIpicImageLoaded {
    void onImageLoaded(picGuiImagePtr* ptr) override
    {
        if (ptr->Get() && ptr->Get()->IsAbandoned())
            told = true;
    }
    bool await() const
    {
        for (int i = 0; i < 30000 * testsupport::timeFactor() && !told; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return told;
    }
    std::atomic<bool> told{false};
};

// The size of the pointer's picture; 0 x 0 without one.
picSize sizeOf(const picGuiImagePtr& ptr)
{
    picSize size(0, 0);
    if (ptr.HasBitmap())
        ptr.Get()->GetBitmapSize(&size);
    return size;
}

// A picture asked for while a load of its file is at work, the file having been replaced since
// that load looked at it (as one put in the place of a file that never answers): the running load
// would answer with what the file no longer is, if it answers at all, so the file now under the
// name is read at once, by an object of its own, once a worker has found it replaced and the page
// asks again. What the running load does after changes nothing.
TEST_F(PicGuiImageObjectTest, AFileReplacedUnderARunningLoadIsReadAtOnce)
{
    pic::test::HeldLoads held;
    const std::string path = pictest::writeFile("replaced.hold", pic::test::HeldLoads::file(20 * 8192));
    AbandonTold abandon;
    picGuiImagePtr page(&abandon);
    page.SetUrlKey(path.c_str(), 0);
    page.AskPicture(vbDnPriorityFast3, false);
    const PictureRef running(page.Get());
    ASSERT_NE(running.Get(), nullptr);
    awaitHeld(held, 1);
    replaceFile(path, vnt::test::jpegFile(40, 30, 0x00FF00));

    picGuiImagePtr view;
    view.SetUrlKey(path.c_str(), 0);
    view.AskPicture(vbDnPriorityFast3, false);
    ASSERT_TRUE(abandon.await());
    view.AskPicture(vbDnPriorityFast3, false);
    ASSERT_NE(view.Get(), running.Get());
    ASSERT_TRUE(vbDnWait(view.Get(), vbDnLoad, 30000, false));
    EXPECT_EQ(held.waiting(), 1) << "the running load was let go first";
    EXPECT_EQ(sizeOf(view), picSize(40, 30)) << "the picture of the file that was replaced";
    page.AskPicture(vbDnPriorityFast3, false);
    ASSERT_NE(page.Get(), running.Get()) << "the page waits for the running load";
    ASSERT_TRUE(vbDnWait(page.Get(), vbDnLoad, 30000, false));
    EXPECT_EQ(sizeOf(page), picSize(40, 30));

    held.open();
    for (int i = 0; i < 30000 * testsupport::timeFactor() && running->IsDnOpInWork(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(running->IsDnOpInWork());
    picSize none;
    EXPECT_FALSE(running->GetBitmapSize(&none));
    EXPECT_EQ(sizeOf(page), picSize(40, 30));
    EXPECT_TRUE(view.IsLoaded());
}

// Pictures whose files never answer hold the four download workers: a picture of a plain file
// asked after them comes all the same, once they have not answered for a while, and so does one
// put in the place of a file that never answers. When that file's pipe is written at last, the
// picture that comes through it goes nowhere.
TEST_F(PicGuiImageObjectTest, PicturesOfFilesThatNeverAnswerHoldUpNoOtherPicture)
{
    vnt::test::ManualClock clock;
    vnt::test::SilentFiles files;
    std::vector<std::string> names;
    std::vector<picGuiImagePtr> silent(4);
    for (size_t i = 0; i < silent.size(); ++i) {
        names.push_back(files.add("never" + std::to_string(i) + ".jpg"));
        silent[i].SetUrlKey(names.back().c_str(), 0);
        silent[i].AskPicture(vbDnPriority1, false);
    }
    const auto allRun = [&] {
        return std::all_of(silent.begin(), silent.end(), [](const picGuiImagePtr& p) { return p.Get()->IsDnOpInWork(); });
    };
    for (int i = 0; i < 30000 * testsupport::timeFactor() && !allRun(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(allRun());

    picGuiImagePtr plain;
    plain.SetUrlKey(pictest::writeFile("plain.jpg", vnt::test::jpegFile(40, 30, 0x00FF00)).c_str(), 0);
    plain.AskPicture(vbDnPriority1, false);
    ASSERT_TRUE(vnt::test::advanceUntil(clock, [&] { return plain.HasBitmap(); })) << "held up by the reads that never answer";
    EXPECT_EQ(sizeOf(plain), picSize(40, 30));

    const std::string kept = files.keep(names[0]);
    const PictureRef hung(silent[0].Get());
    replaceFile(names[0], vnt::test::jpegFile(20, 10, 0x0000FF));
    silent[0].AskPicture(vbDnPriority1, false);
    // Told that its picture was let go, the page asks again.
    ASSERT_TRUE(vnt::test::advanceUntil(clock, [&] { return hung->IsAbandoned(); })) << "the replaced file was not seen";
    silent[0].AskPicture(vbDnPriority1, false);
    ASSERT_TRUE(vnt::test::advanceUntil(clock, [&] { return silent[0].HasBitmap(); })) << "the replaced file was not read";
    EXPECT_EQ(sizeOf(silent[0]), picSize(20, 10));
    EXPECT_TRUE(hung->IsDnOpInWork());

    files.answer(kept, vnt::test::jpegFile(60, 50, 0xFF0000));
    for (int i = 0; i < 30000 * testsupport::timeFactor() && hung->IsDnOpInWork(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    picSize none;
    EXPECT_FALSE(hung->GetBitmapSize(&none)) << "the picture that came through the pipe was kept";
    EXPECT_EQ(sizeOf(silent[0]), picSize(20, 10));
    picGuiImagePtr again;
    again.SetUrlKey(names[0].c_str(), 0);
    again.AskPicture(vbDnPriority1, false);
    ASSERT_TRUE(vnt::test::advanceUntil(clock, [&] { return again.HasBitmap(); }));
    EXPECT_EQ(sizeOf(again), picSize(20, 10));
    for (size_t i = 1; i < names.size(); ++i)
        files.answer(names[i]);
    // The workers end before the clock goes.
    clock.setAutoAdvance(true);
    for (int i = 0; i < 30000 * testsupport::timeFactor() && !g_vbDnCenter.TryStop(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A main window whose progress strip shows what the pictures' loads report.
struct ProgressWnd : sIpicMainWnd {
    ProgressWnd() { picSetMainWnd(this); }
    ~ProgressWnd() { picSetMainWnd(nullptr); }
    ProgressWnd(const ProgressWnd&) = delete;
    ProgressWnd& operator=(const ProgressWnd&) = delete;

    guiProgress* getProgress() override { return &strip; }
    // The pictures' row says that a picture is coming.
    bool saysLoading()
    {
        const auto row = strip.row();
        return row.status == 0 && row.message == vbString("Loading");
    }

    pictest::ProgressRows strip;
};

// Tells, as each load of a picture ends, whether another load of it follows.
struct LoadEnds : cbIpicImageLoaded {
    void onImageLoaded(picGuiImagePtr* ptr) override
    {
        picGuiImageObject* obj = ptr->Get();
        const bool next = obj->IsDnOpAsked() || obj->IsDnOpInWork() || !obj->IsLoaded();
        followed = followed || next;
        lastFollowed = next;
        ++ends;
    }
    void onImageComing(picGuiImagePtr*) override { ++comings; }
    // Waits until the picture was let go of for a read anew more than count times.
    bool comingAfter(int count) const
    {
        for (int i = 0; i < 30000 * testsupport::timeFactor() && comings <= count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return comings > count;
    }
    // Waits until more than count loads have ended, the last with none after it.
    bool settledAfter(int count) const
    {
        for (int i = 0; i < 30000; ++i) {
            if (ends > count && !lastFollowed)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::atomic<int> ends{0};
    std::atomic<int> comings{0};
    std::atomic<bool> followed{false};
    std::atomic<bool> lastFollowed{false};
};

// The page of a file that a copy is about to write over, a picture smaller than the copy's.
struct CopiedPage {
    // Each page has a file of its own, named after its test and numbered.
    CopiedPage(const std::string& prefix, int number)
        : path(pictest::writeFile(prefix + std::to_string(number) + ".jpg", vnt::test::jpegFile(40, 30, 0x00FF00)))
        , page(&ends)
    {
        page.SetUrlKey(path.c_str(), 0);
    }
    // Shows the file as it is before the copy.
    bool showBefore()
    {
        page.AskPicture(vbDnPriorityFast3, false);
        return ends.settledAfter(0) && sizeOf(page) == picSize(40, 30);
    }
    bool shownCut() const { return page.HasBitmap() && !page.Get()->GetDamage().IsEmpty(); }
    bool shownWhole() const { return sizeOf(page) == picSize(320, 240); }
    // Writes piece n of the copy's kPieces at the end of out, as from a slow disk.
    void writePiece(std::ofstream& out, size_t n) const
    {
        const size_t piece = copy.size() / kPieces + 1;
        out.write(reinterpret_cast<const char*>(copy.data() + n * piece),
            std::streamsize(std::min(piece, copy.size() - n * piece)));
        out.flush();
    }

    static constexpr size_t kPieces = 8;

    const Bytes copy = vnt::test::jpegFile(320, 240, 0x3080C0);
    const std::string path;
    LoadEnds ends;
    picGuiImagePtr page;
};

// A load taken up does not look at its file at once (it waits for a file being written to stand
// still): until it does, the stamp the picture holds is the former load's. A request in between
// finds the file as the load will read it, and makes no further load.
TEST_F(PicGuiImageObjectTest, ARequestBeforeTheLoadLooksAtItsFileAsksNoFurtherLoad)
{
    pic::test::HeldLoads held;
    held.open();
    const std::string path = pictest::writeFile("gap.hold", pic::test::HeldLoads::file(8192));
    LoadEnds ends;
    picGuiImagePtr page(&ends);
    page.SetUrlKey(path.c_str(), 0);
    page.AskPicture(vbDnPriorityFast3, false);
    ASSERT_TRUE(vbDnWait(page.Get(), vbDnLoad, 30000, false));
    ASSERT_TRUE(ends.settledAfter(0));
    ASSERT_EQ(ends.ends, 1);

    // The file replaced, and kept changing until the second request is made: the load asked by
    // the first waits for it.
    held.close();
    replaceFile(path, pic::test::HeldLoads::file(2 * 8192));
    page.AskPicture(vbDnPriorityFast3, false);
    do {
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (!page.Get()->IsDnOpInWork());
    picGuiImagePtr view;
    view.SetUrlKey(path.c_str(), 0);
    view.AskPicture(vbDnPriorityFast3, false);

    awaitHeld(held, 1);
    held.open();
    for (int i = 0; i < 30000 * testsupport::timeFactor() && ends.ends < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ends.ends, 2);
    EXPECT_FALSE(ends.followed) << "a second load of the same file";
    picSize size;
    ASSERT_TRUE(page.Get()->GetBitmapSize(&size));
}

// A file copied under its name in eight pieces, as from a slow disk, with the times a copy gives
// it (now, or an hour ahead: a camera's clock, a time kept from elsewhere): its page shown before
// the copy and again half-way, first shown half-way, or shown twice during the copy. The page
// never shows the picture cut short; it shows the whole one within a moment of the copy's end,
// without being asked again, and the file is not read at every pause between its pieces. The
// strip's row never tells the damage of a part read, nor more than all of the file, and says at
// last that the picture came. The pauses between pieces and the moment are the test clock's:
// however long the machine keeps the writer from its next piece, the copy does not pause, and
// however long it keeps the reader, the moment does not pass.
TEST_F(PicGuiImageObjectTest, AFileBeingCopiedIsReadOnceTheCopyHasEnded)
{
    constexpr uint64_t kMomentMs = 1000;
    const struct {
        const char* name;
        bool ahead;
        bool shownBefore;
        std::vector<size_t> askedAt;
    } cases[] = {
        {"shown before and half-way", false, true, {4}},
        {"first shown half-way", false, false, {4}},
        {"shown twice during the copy", false, false, {2, 5}},
        {"dated ahead, shown before and half-way", true, true, {4}},
        {"dated ahead, first shown half-way", true, false, {4}},
        {"dated ahead, shown twice during the copy", true, true, {2, 5}},
    };
    ProgressWnd wnd;
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopiedPage copied("copied", made++);
        if (c.shownBefore) {
            ASSERT_TRUE(copied.showBefore());
        }
        const std::string& path = copied.path;
        LoadEnds& ends = copied.ends;
        picGuiImagePtr& page = copied.page;
        const int endsBefore = ends.ends;
        bool cut = false;
        bool rowWrong = false;
        const auto look = [&] {
            cut = cut || copied.shownCut();
            const auto row = wnd.strip.row();
            rowWrong = rowWrong || row.status == 3 || row.percent > 100;
        };

        vnt::test::ManualClock clock;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (size_t n = 0; n < CopiedPage::kPieces; ++n) {
            copied.writePiece(out, n);
            if (c.ahead)
                std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
            if (std::find(c.askedAt.begin(), c.askedAt.end(), n) != c.askedAt.end())
                page.AskPicture(vbDnPriorityFast3, false);
            for (int i = 0; i < 20; ++i) {
                look();
                clock.advance(10);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        out.close();
        // A moment of the clock after the copy's end, longer than a load waits for its file to
        // stand still; then the clock stands, however long the machine keeps the worker's decode
        // and the page's update waiting.
        clock.advance(kMomentMs);
        const auto giveUp = std::chrono::steady_clock::now() + testsupport::scaled(std::chrono::seconds(5));
        bool whole = false;
        while (!whole && std::chrono::steady_clock::now() < giveUp) {
            look();
            whole = copied.shownWhole();
            if (!whole)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(whole) << "the copy's end was not read within a moment";
        EXPECT_EQ(sizeOf(page), picSize(320, 240));
        ASSERT_TRUE(page.Get());
        EXPECT_EQ(page.Get()->GetDamage(), vbString()) << "read before the copy ended";
        EXPECT_FALSE(cut) << "the picture cut short was shown";
        ASSERT_TRUE(ends.settledAfter(endsBefore));
        // A load of the first pieces at each request, at most, then the whole file's.
        EXPECT_LE(ends.ends - endsBefore, int(c.askedAt.size()) + 1) << "read again and again";
        EXPECT_FALSE(rowWrong) << "the strip told the damage of a part, or more than all of it";
        EXPECT_EQ(wnd.strip.row().status, 2) << "the strip does not say the picture came";
    }
}

// A copy that pauses for longer than a load waits for it, as a slow share or a stick that flushes
// does, after five of its eight pieces: its page shown before the copy and during it, or first
// shown before the pause, during it or after it. The page shows the part written at most while
// the copy pauses; once the copy goes on it says the picture is coming, and so does the strip's
// row, and once the copy has ended it shows the whole picture without being asked again. The file
// is read once for the pause, not at each look at it.
TEST_F(PicGuiImageObjectTest, ACopyThatPausesIsReadOnceItHasEnded)
{
    constexpr size_t kPieces = CopiedPage::kPieces;
    constexpr size_t kPauseAfter = 4;
    constexpr size_t kDuringPause = kPieces;
    const struct {
        const char* name;
        bool shownBefore;
        size_t askedAt;
    } cases[] = {
        {"shown before the copy and during it", true, 2},
        {"first shown before the pause", false, 2},
        {"first shown during the pause", false, kDuringPause},
        {"first shown after the pause", false, 6},
    };
    ProgressWnd wnd;
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopiedPage copied("paused", made++);
        if (c.shownBefore) {
            ASSERT_TRUE(copied.showBefore());
        }
        LoadEnds& ends = copied.ends;
        picGuiImagePtr& page = copied.page;
        const int endsBefore = ends.ends;
        const auto shownCut = [&] { return copied.shownCut(); };
        const auto whole = [&] { return copied.shownWhole(); };

        vnt::test::ManualClock clock;
        std::ofstream out(copied.path, std::ios::binary | std::ios::trunc);
        const auto write = [&](size_t n) {
            copied.writePiece(out, n);
            if (n == c.askedAt)
                page.AskPicture(vbDnPriorityFast3, false);
            clock.advance(200);
        };
        for (size_t n = 0; n <= kPauseAfter; ++n)
            write(n);
        if (c.askedAt == kDuringPause)
            page.AskPicture(vbDnPriorityFast3, false);
        // The pause lasts until the page shows the part written, and a second more.
        const bool shownInPause = page.Get() != nullptr;
        if (shownInPause) {
            ASSERT_TRUE(vnt::test::advanceUntil(clock, shownCut)) << "the part written was not read";
        }
        clock.advance(1000);
        const int comingsBefore = ends.comings;
        for (size_t n = kPauseAfter + 1; n < kPieces; ++n)
            write(n);
        out.close();

        if (shownInPause) {
            ASSERT_TRUE(vnt::test::advanceUntil(clock, [&] { return !shownCut(); })) << "the copy going on was not seen";
            // Whoever shows the part read is told, as the strip is, that the picture is coming.
            EXPECT_TRUE(ends.comingAfter(comingsBefore)) << "the page goes on showing the part read";
            // The clock stands still: the load waits for the copy to stand still, and the strip
            // says that the picture is coming (or, read already, that it came).
            bool told = false;
            for (int i = 0; i < 30000 * testsupport::timeFactor() && !(told = wnd.saysLoading() || whole()); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(told) << "the strip does not say the picture is coming: " << wnd.strip.row().message;
        }
        ASSERT_TRUE(vnt::test::advanceUntil(clock, whole)) << "the copy's end was not read";
        EXPECT_EQ(page.Get()->GetDamage(), vbString());
        ASSERT_TRUE(ends.settledAfter(endsBefore));
        // A load at the request and one at the pause, at most, then the whole file's.
        EXPECT_LE(ends.ends - endsBefore, 3) << "read again and again";
        EXPECT_EQ(wnd.strip.row().status, 2) << "the strip does not say the picture came";
    }
}

// A copy that makes its file first and writes it after, as cp and most downloads do: the file
// emptied, left empty 0.4, 1.5 or 5 s, then written in eight pieces 0.2 s apart, its page shown
// before the copy and while the file is empty, or first shown while it is empty. A file empty for
// less than a load waits for a copy is never said to be empty; one empty for longer is, until
// the copy goes on. Once the copy has ended the page shows the whole picture without being
// asked again, and the strip's row says that it came.
TEST_F(PicGuiImageObjectTest, ACopyThatBeginsWithAnEmptyFileIsReadOnceItHasEnded)
{
    const struct {
        const char* name;
        bool shownBefore;
        uint64_t emptyMs;
    } cases[] = {
        {"shown before, empty 0.4 s", true, 400},
        {"first shown empty, empty 0.4 s", false, 400},
        {"shown before, empty 1.5 s", true, 1500},
        {"first shown empty, empty 1.5 s", false, 1500},
        {"shown before, empty 5 s", true, 5000},
        {"first shown empty, empty 5 s", false, 5000},
    };
    ProgressWnd wnd;
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopiedPage copied("emptied", made++);
        if (c.shownBefore) {
            ASSERT_TRUE(copied.showBefore());
        }
        const int endsBefore = copied.ends.ends;
        const auto saysEmpty = [&] {
            ULONG hr = 0;
            vbString failure;
            return copied.page.IsLoaded() && copied.page.GetError(hr, failure)
                && std::string(failure).find("the file is empty") != std::string::npos;
        };
        bool saidEmpty = false;
        // The clock moves in steps that the loads' looks at the file, every 50 ms, follow.
        vnt::test::ManualClock clock;
        const auto wait = [&](uint64_t ms) {
            for (uint64_t waited = 0; waited < ms; waited += 20) {
                saidEmpty = saidEmpty || saysEmpty();
                clock.advance(20);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };

        std::ofstream out(copied.path, std::ios::binary | std::ios::trunc);
        copied.page.AskPicture(vbDnPriorityFast3, false);
        wait(c.emptyMs);
        // Longer than a load waits for a copy: the page says what it found, until the copy goes on.
        if (c.emptyMs > 1000) {
            ASSERT_TRUE(vnt::test::advanceUntil(clock, saysEmpty)) << "the empty file was not read";
        }
        for (size_t n = 0; n < CopiedPage::kPieces; ++n) {
            copied.writePiece(out, n);
            wait(200);
        }
        out.close();

        ASSERT_TRUE(vnt::test::advanceUntil(clock, [&] { return copied.shownWhole(); })) << "the copy's end was not read";
        EXPECT_EQ(copied.page.Get()->GetDamage(), vbString());
        if (c.emptyMs < 1000) {
            EXPECT_FALSE(saidEmpty) << "a copy at work said to be an empty file";
        }
        ASSERT_TRUE(copied.ends.settledAfter(endsBefore));
        // The empty file's load at most, then the whole file's.
        EXPECT_LE(copied.ends.ends - endsBefore, 2) << "read again and again";
        EXPECT_EQ(wnd.strip.row().status, 2) << "the strip does not say the picture came";
    }
}

// Where the segment of the given marker begins, the segments before it walked from the SOI on.
size_t segmentAt(const Bytes& jpeg, uint8_t marker)
{
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at + 1] != marker)
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    return at;
}

// A 320 x 240 picture with the 30 KB APP1 that cameras put before its frame.
Bytes cameraJpeg()
{
    vnt::test::JpegLayout layout;
    layout.width = 320;
    layout.height = 240;
    layout.app1Bytes = 30000;
    layout.sample = [](int x, int y, int k) { return uint8_t(x * (k + 1) + y * 2); };
    return vnt::test::jpegFile(layout);
}

// A copy whose first piece ends before any picture can be read from it (within the plug-in's
// test of the first bytes, within the first segment, within the 30 KB APP1 that cameras put
// before the frame, just before the frame or the scan) or within the scan, its page first shown
// once that piece is written. The rest comes in seven pieces 0.2 s apart, at once or after a
// pause of more than a second. Going on at once, the copy is never said to have failed nor shown
// cut short. Once it has ended its page shows the whole picture without being asked again, the
// file having been read at most twice, and the strip's row says that the picture came.
TEST_F(PicGuiImageObjectTest, ACopyIsReadOnceItHasEndedWhereverItsFirstPieceEnds)
{
    const Bytes file = cameraJpeg();
    const size_t scan = segmentAt(file, 0xDA);
    const struct {
        const char* name;
        size_t cut;
    } cuts[] = {
        {"within the plug-in's test", 6},
        {"within the first segment", 12},
        {"within the APP1", segmentAt(file, 0xE1) + 15000},
        {"just before the frame", segmentAt(file, 0xC0)},
        {"just before the scan", scan},
        {"within the scan", scan + (file.size() - scan) / 2},
    };
    ProgressWnd wnd;
    int made = 0;
    for (const bool paused : {false, true}) {
        for (const auto& c : cuts) {
            SCOPED_TRACE(std::string(c.name) + (paused ? ", then a pause" : ", going on at once"));
            CopiedPage copied("cut", made++);
            const auto saysFailed = [&] {
                ULONG hr = 0;
                vbString failure;
                return copied.page.IsLoaded() && copied.page.GetError(hr, failure);
            };
            // The strip's row tells of this file's load once that load has opened it.
            const vbString name = std::filesystem::path(copied.path).filename().c_str();
            const auto rowFailed = [&] {
                const auto row = wnd.strip.row();
                return row.label == name && row.status == 3;
            };
            bool told = false;
            vnt::test::ManualClock clock;
            const auto wait = [&](uint64_t ms) {
                for (uint64_t waited = 0; waited < ms; waited += 20) {
                    told = told || saysFailed() || copied.shownCut() || rowFailed();
                    clock.advance(20);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            };
            std::ofstream out(copied.path, std::ios::binary | std::ios::trunc);
            const auto write = [&](size_t at, size_t n) {
                out.write(reinterpret_cast<const char*>(file.data() + at),
                    std::streamsize(std::min(n, file.size() - at)));
                out.flush();
            };
            write(0, c.cut);
            copied.page.AskPicture(vbDnPriorityFast3, false);
            if (paused) {
                ASSERT_TRUE(vnt::test::advanceUntil(clock, [&] { return copied.ends.ends > 0; }))
                    << "the first piece was not read";
                EXPECT_TRUE(saysFailed() || copied.shownCut()) << "the first piece read as a whole picture";
                clock.advance(1000);
            }
            const size_t piece = (file.size() - c.cut) / 7 + 1;
            for (size_t at = c.cut; at < file.size(); at += piece) {
                wait(200);
                write(at, piece);
            }
            out.close();

            // A part cut in the scan has the whole picture's size: it is whole once undamaged.
            const bool whole = vnt::test::advanceUntil(
                clock, [&] { return copied.shownWhole() && copied.page.Get()->GetDamage().IsEmpty(); });
            EXPECT_TRUE(whole) << "the copy's end was not read";
            if (!whole)
                continue;
            if (!paused) {
                EXPECT_FALSE(told) << "a copy at work said to have failed, or shown cut short";
            }
            ASSERT_TRUE(copied.ends.settledAfter(0));
            EXPECT_LE(copied.ends.ends, 2) << "read again and again";
            EXPECT_EQ(wnd.strip.row().status, 2) << "the strip does not say the picture came";
        }
    }
}

// Whoever opens a file whose mode lets nobody read it is kept out of it, root too: an
// administrator's process reads any file whatever its mode, so while this lives the process's
// effective user (that of all its threads, the centre's workers among them) is one without that
// right, who may still look through a folder that other users may enter.
class KeptOutByMode {
public:
    KeptOutByMode()
    {
        if (geteuid() != 0)
            return;
        m_dropped = seteuid(65534) == 0;
        EXPECT_TRUE(m_dropped) << "the process keeps reading every file";
    }
    ~KeptOutByMode()
    {
        if (m_dropped) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }
    KeptOutByMode(const KeptOutByMode&) = delete;
    KeptOutByMode& operator=(const KeptOutByMode&) = delete;

private:
    bool m_dropped = false;
};

// A picture that its file did not give whole, whatever kept it from it: the file missing,
// unreadable, empty, given its whole size first and written only into its frame header or its
// scan header (as downloads that reserve their file's room, and copies onto some shares, write
// it), or written in order only into its APP1 or into its scan. Its page asks for it once. While
// the file stands as it was read, the picture is read once and its path looked at. Then the whole
// file comes: written in place, appended, written under another name and renamed into place, or
// its mode made readable. Without anyone asking again, the page shows the whole picture, read at
// most twice from the file's change on.
TEST_F(PicGuiImageObjectTest, APictureItsFileDidNotGiveWholeIsReadOnceTheFileComesWhole)
{
    const Bytes file = cameraJpeg();
    const size_t frame = segmentAt(file, 0xC0);
    const size_t scan = segmentAt(file, 0xDA);
    enum class Fails { Missing, Unreadable, Empty, Sized, Cut };
    enum class Comes { InPlace, Appended, Renamed, MadeReadable };
    const struct {
        const char* name;
        Fails fails;
        size_t written; // the bytes the file holds at first
        Comes comes;
    } cases[] = {
        {"missing, written in place", Fails::Missing, 0, Comes::InPlace},
        {"missing, renamed into place", Fails::Missing, 0, Comes::Renamed},
        {"unreadable, made readable", Fails::Unreadable, file.size(), Comes::MadeReadable},
        {"unreadable, renamed into place", Fails::Unreadable, file.size(), Comes::Renamed},
        {"empty, written in place", Fails::Empty, 0, Comes::InPlace},
        {"empty, appended", Fails::Empty, 0, Comes::Appended},
        {"empty, renamed into place", Fails::Empty, 0, Comes::Renamed},
        {"sized, cut in the frame header, written in place", Fails::Sized, frame + 5, Comes::InPlace},
        {"sized, cut in the frame header, renamed into place", Fails::Sized, frame + 5, Comes::Renamed},
        {"sized, cut in the scan header, written in place", Fails::Sized, scan + 6, Comes::InPlace},
        {"sized, cut in the scan header, renamed into place", Fails::Sized, scan + 6, Comes::Renamed},
        {"cut in the APP1, written in place", Fails::Cut, segmentAt(file, 0xE1) + 15000, Comes::InPlace},
        {"cut in the APP1, appended", Fails::Cut, segmentAt(file, 0xE1) + 15000, Comes::Appended},
        {"cut in the scan, appended", Fails::Cut, scan + (file.size() - scan) / 2, Comes::Appended},
        {"cut in the scan, renamed into place", Fails::Cut, scan + (file.size() - scan) / 2, Comes::Renamed},
    };
    vnt::test::ManualClock clock;
    // Where the unreadable cases' other user may look.
    const vnt::test::FolderForAnotherUser folder;
    const auto write = [&](const std::string& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder.path() / ("incomplete" + std::to_string(made++) + ".jpg")).string();
        if (c.fails != Fails::Missing) {
            Bytes first(file.begin(), file.begin() + std::ptrdiff_t(c.written));
            if (c.fails == Fails::Sized)
                first.resize(file.size(), 0);
            write(path, first);
        }
        if (c.fails == Fails::Unreadable)
            std::filesystem::permissions(path, std::filesystem::perms::none);
        LoadEnds ends;
        picGuiImagePtr page(&ends);
        page.SetUrlKey(path.c_str(), 0);
        const auto incomplete = [&] {
            ULONG hr = 0;
            vbString failure;
            return page.IsLoaded() && (page.GetError(hr, failure) || !page.Get()->GetDamage().IsEmpty());
        };
        {
            std::optional<KeptOutByMode> keptOut;
            if (c.fails == Fails::Unreadable)
                keptOut.emplace();
            page.AskPicture(vbDnPriorityFast3, false);
            ASSERT_TRUE(vnt::test::advanceUntil(clock, [&] { return ends.ends > 0 && !ends.lastFollowed; }))
                << "the first read did not end";
        }
        EXPECT_TRUE(incomplete()) << "the first read gave the whole picture";

        // Left as it is, the file is looked at while the page shows it, and not read again.
        const LONG done = g_vbDnCenter.GetOpDoneCount();
        EXPECT_TRUE(vnt::test::advanceUntil(clock, [&] { return g_vbDnCenter.GetOpDoneCount() >= done + 3; }))
            << "the path is not looked at";
        EXPECT_EQ(ends.ends, 1) << "read again though it stands as it was read";

        const int endsBefore = ends.ends;
        if (c.comes == Comes::MadeReadable) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                    | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        } else if (c.comes == Comes::Renamed) {
            const std::string incoming = (folder.path() / "incoming.part").string();
            write(incoming, file);
            std::filesystem::rename(incoming, path);
        } else {
            // In three pieces a fifth of a second apart, as a copy from a slow disk.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (c.comes == Comes::Appended ? O_APPEND : 0), 0644);
            ASSERT_GE(fd, 0);
            const size_t piece = (file.size() - c.written) / 3 + 1;
            for (size_t at = c.written; at < file.size(); at += piece) {
                const size_t n = std::min(piece, file.size() - at);
                ASSERT_EQ(::pwrite(fd, file.data() + at, n, off_t(at)), ssize_t(n));
                clock.advance(200);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::close(fd);
        }
        const bool whole =
            vnt::test::advanceUntil(clock, [&] { return sizeOf(page) == picSize(320, 240) && !incomplete(); });
        EXPECT_TRUE(whole) << "the whole file was not read";
        if (whole) {
            EXPECT_TRUE(ends.settledAfter(endsBefore));
            EXPECT_LE(ends.ends - endsBefore, 2) << "read again and again";
        }
    }
}

// A file left as a load found it is read once, though its file is looked at while its page shows
// it: a JPEG cut short whose time is an hour ahead of the clock (a camera's clock ahead, a copy
// that kept its time), no copy at work whatever its time says, and an empty file, which goes on
// saying that it is empty.
TEST_F(PicGuiImageObjectTest, AFileLeftAsItWasReadIsReadOnce)
{
    const Bytes jpeg = vnt::test::jpegFile(320, 240, 0x3080C0);
    const struct {
        const char* name;
        Bytes bytes;
        bool ahead;
    } cases[] = {
        {"ahead.jpg", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), true},
        {"left-empty.jpg", Bytes(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = pictest::writeFile(c.name, c.bytes);
        if (c.ahead)
            std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
        LoadEnds ends;
        picGuiImagePtr page(&ends);
        page.SetUrlKey(path.c_str(), 0);
        page.AskPicture(vbDnPriorityFast3, false);
        ASSERT_TRUE(ends.settledAfter(0)) << "read again and again";
        ULONG hr = 0;
        vbString failure;
        if (c.bytes.empty()) {
            ASSERT_TRUE(page.GetError(hr, failure));
            EXPECT_NE(std::string(failure).find("the file is empty"), std::string::npos) << failure;
        } else {
            EXPECT_NE(page.Get()->GetDamage(), vbString());
        }
        page.AskPicture(vbDnPriorityFast3, false);
        // Shown, it is looked at while it stands still: looked at, never read.
        vnt::test::ManualClock clock;
        const LONG done = g_vbDnCenter.GetOpDoneCount();
        EXPECT_TRUE(vnt::test::advanceUntil(clock, [&] { return g_vbDnCenter.GetOpDoneCount() >= done + 3; }))
            << "the file is not looked at";
        EXPECT_EQ(ends.ends, 1);
        EXPECT_FALSE(ends.followed);
    }
}

// A file written to without end (a log, a recording) while its picture shows: asked again, it is
// read all the same after a while; the wait for it to stand still has an end.
TEST_F(PicGuiImageObjectTest, AFileThatNeverStandsStillIsReadAllTheSame)
{
    const std::string path = pictest::writeFile("growing.jpg", vnt::test::jpegFile(40, 30, 0x00FF00));
    LoadEnds ends;
    picGuiImagePtr page(&ends);
    page.SetUrlKey(path.c_str(), 0);
    page.AskPicture(vbDnPriorityFast3, false);
    ASSERT_TRUE(ends.settledAfter(0));

    std::atomic<bool> writing{true};
    std::thread writer([&] {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        while (writing) {
            out.put('\0');
            out.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    page.AskPicture(vbDnPriorityFast3, false);
    for (int i = 0; i < 200 * testsupport::timeFactor() && ends.ends < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int endsWhileWritten = ends.ends;
    writing = false;
    writer.join();
    EXPECT_GE(endsWhileWritten, 2) << "not read while the file was written to";
    ASSERT_TRUE(ends.settledAfter(1));
    EXPECT_EQ(sizeOf(page), picSize(40, 30));
}

// A pipe fed while no page shows its picture (its page left as its load waited for the writer):
// shown again, the page shows the picture that came through it. The pipe is the one read: a second
// read of it would wait for a writer that has gone. The plug-in that reads the picture comes with
// the pipe's first bytes, as at a program's first picture.
TEST_F(PicGuiImageObjectTest, APipeFedWhileItsPageIsNotShownKeepsItsPicture)
{
    vnt::test::SilentFiles files;
    const std::string path = files.add("fed.jpg");
    picGuiImagePtr page;
    page.SetUrlKey(path.c_str(), 0);
    page.AskPicture(vbDnPriority1, false);
    const PictureRef picture(page.Get());
    ASSERT_NE(picture.Get(), nullptr);
    for (int i = 0; i < 30000 * testsupport::timeFactor() && !picture->IsDnOpInWork(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    page.SetUrlKey("", 0);

    files.answer(path, vnt::test::jpegFile(40, 30, 0x00FF00));
    ASSERT_TRUE(vbDnWait(picture.Get(), vbDnLoad, 30000, false));
    picGuiImagePtr shown;
    shown.SetUrlKey(path.c_str(), 0);
    shown.AskPicture(vbDnPriority1, false);
    EXPECT_EQ(shown.Get(), picture.Get());
    bool readAgain = false;
    for (int i = 0; i < 100; ++i) {
        readAgain = readAgain || !shown.HasBitmap() || picture->IsDnOpAsked() || picture->IsDnOpInWork();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(readAgain) << "the pipe was read a second time";
    EXPECT_EQ(sizeOf(shown), picSize(40, 30));
    // A second read waiting on the pipe is let go with the pipe's end.
    if (const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
        ::close(writer);
}

// A share whose server stopped answering holds every stat of its files. A page that shows a
// picture of it (the window's thread) neither waits for it, whether the picture was read before or
// is asked for the first time, nor takes the picture for gone: the page says it is still coming
// until a worker knows, and the picture read before shows again once the share answers.
TEST_F(PicGuiImageObjectTest, AskingForAPictureNeverWaitsOnItsFile)
{
    const std::string path = pictest::writeFile("on-held-share.jpg", vnt::test::jpegFile(40, 30, 0x00FF00));
    const std::string other = pictest::writeFile("other-on-held-share.jpg", vnt::test::jpegFile(20, 10, 0x0000FF));
    picGuiImagePtr page;
    page.SetUrlKey(path.c_str(), 0);
    page.AskPicture(vbDnPriority1, false);
    ASSERT_TRUE(vbDnWait(page.Get(), vbDnLoad, 30000, false));
    ASSERT_EQ(sizeOf(page), picSize(40, 30));

    HeldStats held("on-held-share");
    std::atomic<bool> asked{false};
    picGuiImagePtr again, first;
    std::thread window([&] {
        page.AskPicture(vbDnPriority1, false);
        again.SetUrlKey(path.c_str(), 0);
        again.AskPicture(vbDnPriority1, false);
        first.SetUrlKey(other.c_str(), 0);
        first.AskPicture(vbDnPriority1, false);
        asked = true;
    });
    const auto begun = std::chrono::steady_clock::now();
    while (!asked && std::chrono::steady_clock::now() - begun < testsupport::scaled(std::chrono::seconds(2)))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(asked) << "the window's thread waits on the share";
    EXPECT_TRUE(held.awaitWaiting()) << "no worker looks at the file";
    EXPECT_FALSE(first.HasBitmap());
    held.answer();
    window.join();
    ASSERT_TRUE(vbDnWait(first.Get(), vbDnLoad, 30000, false));
    EXPECT_EQ(sizeOf(first), picSize(20, 10));
    EXPECT_TRUE(pictest::awaitPicture(page));
    EXPECT_TRUE(pictest::awaitPicture(again));
    EXPECT_EQ(sizeOf(page), picSize(40, 30));
    EXPECT_EQ(sizeOf(again), picSize(40, 30));
}

TEST_F(PicGuiImageObjectTest, TheLoadIsFollowedOnTheMainProgressStrip)
{
    ProgressWnd wnd;
    const Bytes file = vnt::test::jpegFile(320, 240, 0x808080);
    picGuiImageObject* obj = newObject("/pictures/grey.jpg");
    vbDnData root(nullptr, nullptr);
    vbDnData data(&root, vbDnLoad, obj->GetUrl(), obj);
    obj->LoadingStart(&data, static_cast<int64_t>(file.size()));
    ASSERT_EQ(wnd.strip.rows(), 1);
    EXPECT_EQ(wnd.strip.row().label, vbString("grey.jpg"));
    const size_t quarter = file.size() / 4 + 1;
    std::vector<double> percents;
    for (size_t at = 0; at < file.size(); at += quarter) {
        obj->LoadingAddBuffer(&data, file.data() + at, static_cast<ULONG>(std::min(quarter, file.size() - at)));
        percents.push_back(wnd.strip.row().percent);
    }
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GT(percents.front(), 0.0);
    EXPECT_EQ(percents.back(), 100.0);
    obj->LoadingEnd(&data, true);
    EXPECT_EQ(wnd.strip.row().status, 2) << "done";

    // A file that grew after its size was taken (a copy at work) is read to its end, and never
    // more than all of it.
    obj->LoadingStart(&data, static_cast<int64_t>(file.size() / 2));
    double most = 0;
    for (size_t at = 0; at < file.size(); at += quarter) {
        obj->LoadingAddBuffer(&data, file.data() + at, static_cast<ULONG>(std::min(quarter, file.size() - at)));
        most = std::max(most, wnd.strip.row().percent);
    }
    EXPECT_EQ(most, 100.0);
    obj->LoadingEnd(&data, true);
    EXPECT_EQ(obj->GetImage()->GetPixelSize(-1), picSize(320, 240));

    // A failed download: the same line says so.
    obj->LoadingStart(&data, 10);
    obj->LoadingEnd(&data, false);
    EXPECT_EQ(wnd.strip.rows(), 1);
    EXPECT_EQ(wnd.strip.row().status, 3);
    EXPECT_EQ(wnd.strip.row().message, vbString("Load failed"));
}

} // namespace
