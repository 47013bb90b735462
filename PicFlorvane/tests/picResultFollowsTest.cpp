// A project's result follows what it is made from, in the real main window: the curve and the
// bounds of the light filter it uses, edited with the mouse and the keyboard on the filter's page,
// and the file of its source image. What changes no table starts no assembly.

#include "PicFailedCalls.h"
#include "PicHeldLoads.h"
#include "PicMainBed.h"
#include "PicPictureKit.h"
#include "PicTreeRows.h"
#include "picAssemblyReference.h"

#include "picAwaitedSource.h"
#include "picCompressPlugType.h"
#include "picFolder.h"
#include "picGuiBox.h"
#include "picLightFilter.h"
#include "picProject.h"
#include "picSourceImage.h"

#include "curve/picCurveGeometry.h"

#include "guiMsComboBox.h"
#include "guiMsEdit.h"
#include "guiProgress.h"
#include "guiToolTip.h"

#include "plat/commdlg.h"
#include "plat/folders.h"
#include "plat/headless.h"
#include "plat/testhooks.h"

#include "testsupport/ManualClock.h"
#include "testsupport/SilentFiles.h"
#include "testsupport/TestHome.h"

#include "vbExpectThrown.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pic::test;

namespace {

// The bytes of the test's logs so far.
uintmax_t logSize()
{
    uintmax_t size = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(plat::vantrelFolder(plat::Folder::State, true), error))
        size += entry.is_regular_file() ? entry.file_size() : 0;
    return size;
}

constexpr int kGreenChannel = 2;

class PicResultFollows : public PicMainBed {
protected:
    void SetUp() override
    {
        PicMainBed::SetUp();
        pictest::registerJpegPlugin();
        files = {pictest::writeFile("first.jpg", vnt::test::jpegFile(8, 4, 0x3070C0)),
            pictest::writeFile("second.jpg", vnt::test::jpegFile(8, 4, 0xD05020))};
        for (const std::string& file : files)
            sources.push_back(decode(file));
    }
    void TearDown() override
    {
        plat::resetFileDialogPolicy();
        PicMainBed::TearDown();
    }

    // A peaked filter in the project's green box, its source image seen through the three bands.
    void makeTree(ScriptedMain& d, const std::string& sourceFile)
    {
        makeFilter(projects.Get());
        makeProject();
        imageNode = addImage(sourceFile, picImageHolder::kRgb, {"!red", "!green", "!blue"});
        image = static_cast<picSourceImage*>(imageNode.Get());
        startWork(d);
    }

    // The filter with a peaked curve, under parent.
    void makeFilter(picNode* parent)
    {
        picLightFilter::New(&filterNode);
        filter = static_cast<picLightFilter*>(filterNode.Get());
        attach(parent, filter);
        filter->GetCurveEditor().GetCurve().Edit([](picCurveData& c) { c.points = {{0, 0}, {50, 100}, {100, 0}}; });
    }

    // The RGB project, the filter in its green box.
    void makeProject()
    {
        projectNode = picProject::Make();
        project = static_cast<picProject*>(projectNode.Get());
        attach(projects.Get(), project);
        const vbString keys[3] = {"!red", filter->GetPath(), "!blue"};
        for (int c = 1; c <= 3; ++c)
            project->SetChannel(c, slot(keys[c - 1]));
    }

    picNodePtr addImage(const std::string& file, int filterType, const std::vector<const char*>& keys)
    {
        picNodePtr made = picSourceImage::Make();
        auto* added = static_cast<picSourceImage*>(made.Get());
        added->SetSourceFile(file.c_str());
        added->SetFilterType(filterType);
        for (size_t c = 0; c < keys.size(); ++c)
            added->SetChannel(int(c) + 1, slot(keys[c]));
        attach(project, added);
        return made;
    }

    void startWork(ScriptedMain& d)
    {
        d.invalidateFilterList();
        // The counting projects list walks only itself.
        projects->onWalk = [this, &d] { project->UpdateWalk(&d); };
        project->TouchWork(&d, true);
    }

    // Runs body in the main window's loop, then ends the assembly at work and the tree.
    void script(const std::function<void(ScriptedMain&)>& body)
    {
        run([&](ScriptedMain& d) {
            body(d);
            if (project)
                pumpUntil([&] { return !busy(); }, kAssemblyWait);
            projects->onWalk = nullptr;
            projects->ClearChildren();
            return true;
        });
    }

    static picChannelFilter slot(const vbString& key)
    {
        picChannelFilter f;
        f.SetKey(key);
        return f;
    }

    bool busy() const { return project->IsDnOpAsked() || project->IsDnOpInWork(); }

    // What the project's assembly is doing, for a wait that failed.
    std::string workState() const
    {
        const picGuiImageRef result = project->GetResult();
        return std::string("asked: ") + (project->IsDnOpAsked() ? "yes" : "no") +
            ", at work: " + (project->IsDnOpInWork() ? "yes" : "no") +
            ", result: " + (result.IsNull() ? "none" : result->IsLoaded() ? "loaded" : "not loaded") +
            ", failure: \"" + project->GetWorkFailure().c_str() + "\"";
    }

    // The result once no assembly is asked or at work; nothing before.
    std::vector<uint8_t> settledResult() const
    {
        picGuiImageRef result = project->GetResult();
        if (busy() || result.IsNull() || !result->IsLoaded())
            return {};
        return pictest::pixelsOf(result->GetImage(), 3);
    }

    // What the assembly makes of source through green, computed pixel by pixel.
    static std::vector<uint8_t> expected(pictest::Slot green, const std::vector<uint8_t>& source)
    {
        return assembled({pictest::Slot("!red"), green, pictest::Slot("!blue")},
            {{pictest::colour("!red", "!green", "!blue"), &source}});
    }
    // What the assembly makes of the sources through the project's three slots, pixel by pixel;
    // empty when it can make nothing of them.
    static std::vector<uint8_t> assembled(
        const std::array<pictest::Slot, 3>& slots, const std::vector<std::pair<pictest::SourceScene, const std::vector<uint8_t>*>>& sources)
    {
        pictest::Scene scene{"assembled", false, {slots[0], slots[1], slots[2]}, {100, 100, 100}, {}};
        for (const auto& source : sources)
            scene.sources.push_back(source.first);
        bool curves = false;
        const auto tables = pictest::prepare(scene, &curves);
        std::vector<uint8_t> out;
        if (!tables || sources.empty())
            return out;
        for (size_t p = 0; p + 2 < sources[0].second->size(); p += 3) {
            std::vector<const uint8_t*> pixel;
            for (const auto& source : sources)
                pixel.push_back(&(*source.second)[p]);
            const std::array<int, 3> rgb = pictest::refPixel(scene, *tables, curves, pixel);
            out.insert(out.end(), {uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0])});
        }
        return out;
    }
    std::vector<uint8_t> expectedOfCurve(size_t source) const
    {
        return expected(pictest::Slot("drawn", filter->GetCurveEditor().GetCurve().Snapshot()), sources[source]);
    }

    // Waits for the result to become want; it must differ from what was there, or the test could
    // not tell a result made again from the old one.
    void expectResult(const std::vector<uint8_t>& want, const std::vector<uint8_t>& before)
    {
        ASSERT_FALSE(want.empty());
        EXPECT_NE(want, before) << "the change shows in no pixel";
        EXPECT_TRUE(pumpUntil([&] { return settledResult() == want; }, kAssemblyWait)) << workState();
        EXPECT_EQ(settledResult(), want);
        EXPECT_EQ(project->GetWorkFailure(), vbString());
    }

    // Pumps for a while: long enough for a pass and an assembly to start, and for the next click
    // not to make a double click with the last one.
    static void settle()
    {
        for (int i = 0; i < 60; ++i) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The red source's file of the grey project, grey of 200 at first.
    std::string writeRed(const std::string& name) { return pictest::writeFile(name, greyOf(200)); }

    static pictest::Bytes greyOf(uint32_t level) { return vnt::test::jpegFile(8, 4, level * 0x010101u); }

    // The JPEG file jpeg with its frame's header saying width x height.
    static pictest::Bytes framedAs(pictest::Bytes jpeg, uint16_t width, uint16_t height)
    {
        for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
            if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
                jpeg[i + 5] = uint8_t(height >> 8);
                jpeg[i + 6] = uint8_t(height);
                jpeg[i + 7] = uint8_t(width >> 8);
                jpeg[i + 8] = uint8_t(width);
                return jpeg;
            }
        }
        ADD_FAILURE() << "no frame header";
        return jpeg;
    }

    // An RGB project of the red source's file and greys of 100 and 150, each seen through Simple
    // RED, GREEN and BLUE, made and assembled: it shows (200, 100, 150). Answers that result.
    std::vector<uint8_t> makeGreyProject(ScriptedMain& d, const std::string& red)
    {
        makeFilter(projects.Get());
        makeProject();
        project->SetChannel(kGreenChannel, slot(kGreyBands[1]));
        const std::string paths[3] = {red, greyFiles[1], greyFiles[2]};
        std::vector<picNodePtr> images;
        for (int k = 0; k < 3; ++k)
            images.push_back(addImage(paths[k], picImageHolder::kMonochrome, {kGreyBands[k]}));
        image = static_cast<picSourceImage*>(images[0].Get());
        startWork(d);
        EXPECT_NO_FATAL_FAILURE(expectResult(greyResult(0), {}));
        return settledResult();
    }

    // The grey project's result with its red source of greys[red]: 200, 100, 150 or 40.
    std::vector<uint8_t> greyResult(size_t red)
    {
        if (greys.empty()) {
            for (const uint32_t level : {200u, 100u, 150u, 40u}) {
                greyFiles.push_back(pictest::writeFile("level-" + std::to_string(level) + ".jpg", greyOf(level)));
                greys.push_back(decode(greyFiles.back()));
            }
        }
        const pictest::Slot slots[3] = {pictest::Slot(kGreyBands[0]), pictest::Slot(kGreyBands[1]), pictest::Slot(kGreyBands[2])};
        return assembled({slots[0], slots[1], slots[2]},
            {{pictest::mono(slots[0]), &greys[red]}, {pictest::mono(slots[1]), &greys[1]}, {pictest::mono(slots[2]), &greys[2]}});
    }

    // Whether the shown project page's preview comes to show the result want in its middle.
    bool previewShows(ScriptedMain& d, const std::vector<uint8_t>& want)
    {
        picGuiBox* preview = pageControl<picGuiBox>(d, "Project result preview");
        const auto shows = [&] {
            CRect box;
            preview->GetClientRect(&box);
            return pictest::near(pixel(*preview, box.Width() / 2, box.Height() / 2), RGB(want[2], want[1], want[0]));
        };
        return preview && pumpUntil(shows, kAssemblyWait);
    }

    static constexpr const char* kGreyBands[3] = {"!red", "!green", "!blue"};
    std::vector<std::string> greyFiles;
    std::vector<std::vector<uint8_t>> greys;

    // The screen point of a plot position of the filter's editor, in per cent.
    CPoint onPlot(double x, double y) const
    {
        picGuiCurve& curve = filter->GetCurveEditor();
        CPoint at = picCurveGeometry::percentToPixel(curve.GetEditor().PlotBox(), x, y);
        curve.ClientToScreen(&at);
        return at;
    }

    // The shown page's control of that hint.
    template <class Control>
    static Control* pageControl(ScriptedMain& d, const std::string& hint)
    {
        HWND box = d.GetPropertyBox().tcGetHwnd();
        for (HWND hwnd = GetWindow(box, GW_CHILD); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT))
            if (auto* control = dynamic_cast<Control*>(CWnd::FromHandlePermanent(hwnd)))
                if (std::string(control->tcGetToolTip()) == hint)
                    return control;
        ADD_FAILURE() << "no control " << hint;
        return nullptr;
    }

    // The pixels in the strip's red (a failure), which the fixed test font's letters leave most of.
    static int redOnStrip(ScriptedMain& d)
    {
        return onStrip(d, [](COLORREF c) { return GetRValue(c) >= 0x80 && GetGValue(c) == 0 && GetBValue(c) == 0; });
    }
    // The pixels in the strip's green (a work that ended well).
    static int greenOnStrip(ScriptedMain& d)
    {
        return onStrip(d, [](COLORREF c) { return GetGValue(c) >= 0x80 && GetRValue(c) == 0 && GetBValue(c) == 0; });
    }
    static int onStrip(ScriptedMain& d, const std::function<bool(COLORREF)>& is)
    {
        guiProgress& strip = *d.getProgress();
        return strip.tcGetVisible() ? countPixels(strip, is) : 0;
    }

    // The tool tips that the main window shows as the mouse rests on each of the strip's red rows
    // (failures), from the top; empty for a row whose text fits it.
    static std::vector<std::string> failureToolTips(ScriptedMain& d)
    {
        guiProgress& strip = *d.getProgress();
        auto* tip = dynamic_cast<guiToolTip*>(strip.tcGetContainer()->GetToolTip());
        if (!tip) {
            ADD_FAILURE() << "no tool tip";
            return {};
        }
        const auto red = [&](int x, int y) {
            const COLORREF c = pixel(strip, x, y);
            return GetRValue(c) >= 0x80 && GetGValue(c) == 0 && GetBValue(c) == 0;
        };
        CRect client;
        strip.GetClientRect(&client);
        // The red cells' rightmost column, beside their frame, where no text is drawn.
        int x = client.right - 1;
        const auto anyRed = [&](int column) {
            for (int y = 0; y < client.bottom; ++y)
                if (red(column, y))
                    return true;
            return false;
        };
        while (x > 0 && !anyRed(x))
            --x;
        std::vector<std::string> tips;
        for (int y = 1; y < client.bottom; ++y) {
            if (!red(x, y) || red(x, y - 1))
                continue;
            CPoint at(x, y + 2);
            strip.ClientToScreen(&at);
            // Away first, so that the row is come to anew.
            plat::headless::mouseMove(0, 0);
            pump();
            plat::headless::mouseMove(at.x, at.y);
            pumpUntil([&] { return !std::string(tip->tcGetText()).empty() && tip->IsWindowVisible(); });
            tips.push_back(tip->IsWindowVisible() ? std::string(tip->tcGetText()) : std::string());
        }
        return tips;
    }

    static std::vector<uint8_t> decode(const std::string& file)
    {
        picGuiImageObject* object = new picGuiImageObject("/decoded.jpg", 0);
        object->Create();
        pictest::deliver(object, pictest::readFile(file));
        std::vector<uint8_t> pixels = pictest::pixelsOf(object->GetImage(), 3);
        object->Release();
        return pixels;
    }

    // A source whose copy paused in its image data, after its headers.
    struct PausedCopy {
        pictest::Bytes whole;
        size_t written;
        std::string path;
    };
    // The paused copy named so; the whole picture is the last of the sources.
    PausedCopy pausedCopy(const char* name)
    {
        PausedCopy copy{vnt::test::jpegFile(320, 240, 0x3070C0), 0, {}};
        sources.push_back(decode(pictest::writeFile("whole.jpg", copy.whole)));
        copy.written = copy.whole.size() - 64;
        copy.path = pictest::writeFile(name, pictest::Bytes(copy.whole.begin(), copy.whole.begin() + copy.written));
        return copy;
    }
    // The project made of the paused copy, read cut short before: its assembly fails naming the
    // damage, and asks for no other (a read cut short is no arrival). Only the assembly that
    // awaits the source holds its picture then.
    void failOnPausedCopy(ScriptedMain& d, const PausedCopy& copy)
    {
        picGuiImagePtr read;
        read.SetUrlKey(copy.path.c_str(), 0);
        read.AskPicture(vbDnPriorityFast3, false);
        ASSERT_TRUE(pictest::awaitPicture(read));
        ASSERT_NE(read.Get()->GetDamage(), vbString());
        makeTree(d, copy.path);
        const auto damaged = [&] {
            return !busy()
                && std::string(project->GetWorkFailure()).find("Damaged file '" + copy.path + "'") != std::string::npos;
        };
        EXPECT_TRUE(pumpUntil(damaged, kAssemblyWait)) << project->GetWorkFailure();
    }

    std::vector<std::string> files;
    std::vector<std::vector<uint8_t>> sources;
    picNodePtr filterNode, projectNode, imageNode;
    picLightFilter* filter = nullptr;
    picProject* project = nullptr;
    picSourceImage* image = nullptr;
};

// Each change of the points or of the axes on the filter's page makes the project's result again
// from the curve shown; moving the plot box over the background changes no table and starts
// nothing. A point's drag is followed when it ends.
TEST_F(PicResultFollows, EveryChangeOfTheFiltersTableMakesTheResultAgain)
{
    script([&](ScriptedMain& d) {
        makeTree(d, files[0]);
        std::vector<uint8_t> shown;
        ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(0), shown));
        shown = settledResult();
        d.showNode(filter);
        pump();
        ASSERT_FALSE(filter->GetCurveEditor().GetEditor().PlotBox().IsRectEmpty());

        // The plot box dragged inside, away from the curve.
        const uint64_t stamp = project->GetWorkStamp();
        const CPoint inside = onPlot(25, 75);
        plat::headless::mouseMove(inside.x, inside.y);
        plat::headless::mouseButton(0, true);
        plat::headless::mouseMove(inside.x + 15, inside.y + 10);
        plat::headless::mouseButton(0, false);
        settle();
        EXPECT_TRUE(filter->GetCurveEditor().GetCurve().Snapshot().hasAxisBounds) << "the box moved";
        EXPECT_EQ(project->GetWorkStamp(), stamp) << "no table changed";
        EXPECT_FALSE(busy());

        // The peak dragged from 100 % to half of it: nothing before the button goes up.
        const CPoint peak = onPlot(50, 100);
        const CPoint half = onPlot(50, 50);
        plat::headless::mouseMove(peak.x, peak.y);
        plat::headless::mouseButton(0, true);
        plat::headless::mouseMove(half.x, half.y);
        pump();
        EXPECT_EQ(project->GetWorkStamp(), stamp) << "followed when the drag ends";
        plat::headless::mouseButton(0, false);
        pump();
        EXPECT_NEAR(filter->GetCurveEditor().GetCurve().Snapshot().points[1].y, 50, 1);
        ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(0), shown));
        shown = settledResult();
        settle();

        // A point added by a double click where the blue band passes.
        const CPoint added = onPlot(14, 90);
        plat::headless::click(added.x, added.y);
        plat::headless::click(added.x, added.y);
        pump();
        ASSERT_EQ(filter->GetCurveEditor().GetCurve().Snapshot().points.size(), 4u);
        ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(0), shown));
        shown = settledResult();

        // The band-pass maximum typed anew moves every point's wavelength.
        guiMsEdit* maximum = pageControl<guiMsEdit>(d, "Light band pass maxmima for graph (x axis)");
        ASSERT_NE(maximum, nullptr);
        maximum->tcSetText("650");
        pump();
        EXPECT_EQ(filter->GetCurveEditor().GetCurve().Snapshot().xmax, 650);
        ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(0), shown));
        shown = settledResult();

        // Every point deleted from the filter's menu.
        plat::setMessageBoxAnswer(IDYES);
        filter->OnMenuCommand(&d, "CurveDeleteAll");
        EXPECT_TRUE(filter->GetCurveEditor().GetCurve().Snapshot().points.empty());
        ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(0), shown));
    });
}

// An image given another file, typed or chosen, makes its project's result from that file; the
// failure to read a file that moved away is no longer told once another is chosen.
TEST_F(PicResultFollows, AnImageGivenAnotherFileMakesTheResultFromIt)
{
    const std::string moved = (vnt::test::testHome() / "moved.jpg").string();
    script([&](ScriptedMain& d) {
        makeTree(d, moved);
        EXPECT_TRUE(pumpUntil([&] { return !busy() && !project->GetWorkFailure().IsEmpty(); }, kAssemblyWait));
        EXPECT_NE(std::string(project->GetWorkFailure()).find(moved), std::string::npos);
        d.showNode(image);
        pump();
        guiMsEdit* status = pageControl<guiMsEdit>(d, "Image status");
        ASSERT_NE(status, nullptr);
        // Once a worker has looked at the file.
        const std::string gone = "Load failed: can't find file '" + moved + "'";
        EXPECT_TRUE(pumpUntil([&] { return std::string(status->tcGetText()) == gone; }, kAssemblyWait))
            << status->tcGetText();

        guiMsEdit* path = pageControl<guiMsEdit>(d, "Image file path");
        ASSERT_NE(path, nullptr);
        path->tcSetText(files[1].c_str());
        EXPECT_TRUE(pumpUntil(
            [&] { return std::string(status->tcGetText()).find("Load failed") == std::string::npos; }, kAssemblyWait))
            << status->tcGetText();
        ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(1), {}));
        const std::vector<uint8_t> second = settledResult();

        plat::setFileDialogAnswers({{false, {files[0]}}});
        image->OnPathButton();
        EXPECT_EQ(std::string(path->tcGetText()), files[0]);
        ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(0), second));
    });
}

// A source whose file is missing at an assembly comes back with its file, put back and then
// typed again, read by the image's page shown again, or unchecked and checked in the tree: the
// next assembly reads the file again and makes the result, the image's page shows the picture,
// and the strip tells no failure any more.
TEST_F(PicResultFollows, ASourceMissingAtAnAssemblyComesBackWithItsFile)
{
    struct Case {
        const char* file;
        std::function<void(ScriptedMain&, const std::string& path)> bringBack;
    } cases[] = {
        {"typed-again.jpg",
            [](ScriptedMain& d, const std::string& path) {
                guiMsEdit* edit = pageControl<guiMsEdit>(d, "Image file path");
                ASSERT_NE(edit, nullptr);
                // The last letter typed anew: the path is the one the image had all along.
                edit->tcSetText(path.substr(0, path.size() - 1).c_str());
                pump();
                edit->tcSetText(path.c_str());
            }},
        {"shown-again.jpg",
            [this](ScriptedMain& d, const std::string&) {
                // Only the image's page reads the file again; the project is not touched.
                d.showNode(project);
                pump();
                d.showNode(image);
            }},
        {"checked-again.jpg",
            [this](ScriptedMain& d, const std::string&) {
                for (const bool checked : {false, true}) {
                    const CPoint box = placedTreeItemPoint(&d, image, guiTreeHit_Check);
                    ASSERT_NE(box.x, -1) << "no check box";
                    plat::headless::click(box.x, box.y);
                    settle();
                    EXPECT_EQ(image->IsChecked(), checked);
                }
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (vnt::test::testHome() / c.file).string();
        script([&](ScriptedMain& d) {
            makeTree(d, path);
            EXPECT_TRUE(pumpUntil([&] { return !busy() && !project->GetWorkFailure().IsEmpty(); }, kAssemblyWait));
            const std::string failure(project->GetWorkFailure().c_str());
            EXPECT_NE(failure.find("can't be read (can't open or create file '" + path + "'"), std::string::npos)
                << failure;
            d.showNode(image);
            pump();
            guiMsEdit* status = pageControl<guiMsEdit>(d, "Image status");
            ASSERT_NE(status, nullptr);
            // Once a worker has looked at the file.
            const std::string gone = "Load failed: can't find file '" + path + "'";
            EXPECT_TRUE(pumpUntil([&] { return std::string(status->tcGetText()) == gone; }, kAssemblyWait))
                << status->tcGetText();
            EXPECT_TRUE(pumpUntil([&] { return redOnStrip(d) > 0; }, kAssemblyWait)) << "no failure on the strip";

            std::filesystem::copy_file(files[0], path);
            ASSERT_NO_FATAL_FAILURE(c.bringBack(d, path));
            ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(0), {}));
            EXPECT_TRUE(pumpUntil([&] { return std::string(status->tcGetText()) == "Image size: width=8 pixels, height=4"; },
                kAssemblyWait)) << status->tcGetText();
            EXPECT_TRUE(pumpUntil([&] { return redOnStrip(d) == 0; }, kAssemblyWait)) << "a failure stays on the strip";
        });
    }
}

// A source file that cannot be read at an assembly and then can, its time, size and inode as they
// were (its bytes put right under the same time, or its read permission given back), is read
// again when its image's page is shown: that read makes the project's result again, with no other
// change.
TEST_F(PicResultFollows, ASourceUnreadableAtAnAssemblyComesBackWhenItsPageReadsIt)
{
    const pictest::Bytes good = pictest::readFile(files[0]);
    struct Case {
        const char* file;
        std::function<void(const std::string& path)> spoil, mend;
        bool byPermission;
    } cases[] = {
        {"put-right.jpg",
            [&](const std::string& path) { pictest::writeFile(path, pictest::Bytes(good.size(), 'x')); },
            [&](const std::string& path) {
                const auto time = std::filesystem::last_write_time(path);
                std::ofstream(path, std::ios::binary | std::ios::in)
                    .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
                std::filesystem::last_write_time(path, time);
            },
            false},
        {"permitted.jpg",
            [&](const std::string& path) {
                pictest::writeFile(path, good);
                std::filesystem::permissions(path, std::filesystem::perms::none);
            },
            [](const std::string& path) { std::filesystem::permissions(path, std::filesystem::perms::owner_read); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (vnt::test::testHome() / c.file).string();
        c.spoil(path);
        if (c.byPermission && std::ifstream(path).good()) {
            std::cout << "[   NOTE   ] " << c.file << ": this user reads files without read permission\n";
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        script([&](ScriptedMain& d) {
            makeTree(d, path);
            EXPECT_TRUE(pumpUntil([&] { return !busy() && !project->GetWorkFailure().IsEmpty(); }, kAssemblyWait));
            c.mend(path);
            struct stat after {};
            ASSERT_EQ(::stat(path.c_str(), &after), 0);
            EXPECT_EQ(std::tie(after.st_mtim.tv_sec, after.st_mtim.tv_nsec, after.st_size, after.st_ino),
                std::tie(before.st_mtim.tv_sec, before.st_mtim.tv_nsec, before.st_size, before.st_ino));
            d.showNode(image);
            ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(0), {}));
        });
    }
}

// A source file cut short is shown as far as it could be read, but makes no result of that part:
// the assembly fails, naming the damage. The file stands still: the assembly's read of it is no
// arrival of its picture, and the project is not made again.
TEST_F(PicResultFollows, ASourceCutShortMakesNoResult)
{
    // Cut in its image data, after its headers.
    const pictest::Bytes whole = vnt::test::jpegFile(320, 240, 0x3070C0);
    const std::string path = pictest::writeFile("cut.jpg", pictest::Bytes(whole.begin(), whole.end() - 64));
    script([&](ScriptedMain& d) {
        makeTree(d, path);
        EXPECT_TRUE(pumpUntil([&] { return !busy() && !project->GetWorkFailure().IsEmpty(); }, kAssemblyWait));
        const std::string failure(project->GetWorkFailure());
        EXPECT_NE(failure.find("Damaged file '" + path + "'"), std::string::npos) << failure;
        picGuiImageRef result = project->GetResult();
        EXPECT_TRUE(result.IsNull() || !result->IsLoaded() || result->GetImage().IsNull());
        EXPECT_EQ(picAwaitedSource::ArrivalsOf(path.c_str()), 0u) << "the picture cut short arrived";
        settle();
        EXPECT_FALSE(busy()) << "made again though its source never changed";
        EXPECT_EQ(std::string(project->GetWorkFailure()), failure);
    });
}

// A source copied with a pause longer than a load waits for it, read during the pause before
// the project is made (as its page would): the assembly fails naming the damage, and once the copy
// has ended the project gets its result without a click, though nothing shows the source any more.
// The read cut short is no arrival and asks for no assembly: only the watch of the picture cut
// short, held for the assembly that awaits it, can read it again.
TEST_F(PicResultFollows, ASourceCopiedWithAPauseMakesTheResultOnceTheCopyHasEnded)
{
    const PausedCopy copy = pausedCopy("paused.jpg");
    const pictest::Bytes& whole = copy.whole;
    script([&](ScriptedMain& d) {
        ASSERT_NO_FATAL_FAILURE(failOnPausedCopy(d, copy));
        std::ofstream(copy.path, std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(whole.data() + copy.written), std::streamsize(whole.size() - copy.written));
        ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(sources.size() - 1), {}));
    });
}

// A source copied with a pause, the project's page shown: during the pause the page and the strip
// say why there is no result. Once the copy goes on, the project is made again and waits for the
// source's read anew: its page says that the result is being made and the strip shows no failure,
// for as long as the copy goes on, and the result comes once it has ended. The copy goes on in
// steps of the test's clock, each with a change of the file: it never stands still for a load.
TEST_F(PicResultFollows, AProjectWhoseSourceCopyGoesOnSaysItIsBeingMade)
{
    const PausedCopy copy = pausedCopy("going-on.jpg");
    const pictest::Bytes& whole = copy.whole;
    script([&](ScriptedMain& d) {
        ASSERT_NO_FATAL_FAILURE(failOnPausedCopy(d, copy));
        d.showNode(project);
        pump();
        guiMsEdit* status = pageControl<guiMsEdit>(d, "Project status");
        ASSERT_NE(status, nullptr);
        const auto says = [&] { return std::string(status->tcGetText()); };
        EXPECT_NE(says().find("Assembly failed: Image "), std::string::npos) << says();
        EXPECT_TRUE(pumpUntil([&] { return redOnStrip(d) > 0; }, kAssemblyWait)) << "no failure on the strip";

        vnt::test::ManualClock clock;
        std::ofstream out(copy.path, std::ios::binary | std::ios::app);
        const auto written = std::filesystem::last_write_time(copy.path);
        int steps = 0;
        const auto goOn = [&] {
            ++steps;
            std::filesystem::last_write_time(copy.path, written + std::chrono::milliseconds(steps));
            clock.advance(100);
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        size_t at = copy.written;
        out.write(reinterpret_cast<const char*>(whole.data() + at), 16);
        out.flush();
        at += 16;
        // The image's watch looks at its file every second.
        while (steps < 300 && says() != "Processing image...")
            goOn();
        EXPECT_EQ(says(), "Processing image...") << "the project still says what the pause left";
        // The assembly at work takes its row on the strip.
        EXPECT_TRUE(pumpUntil([&] { return redOnStrip(d) == 0; }, kAssemblyWait)) << "the strip keeps the failure";
        std::string saidMeanwhile = says();
        int redMeanwhile = 0;
        for (int i = 0; i < 20 && saidMeanwhile == "Processing image..." && redMeanwhile == 0; ++i) {
            goOn();
            saidMeanwhile = says();
            redMeanwhile = redOnStrip(d);
        }
        EXPECT_EQ(saidMeanwhile, "Processing image...") << "while the copy goes on";
        EXPECT_EQ(redMeanwhile, 0) << "the strip tells a failure while the copy goes on";
        out.write(reinterpret_cast<const char*>(whole.data() + at), std::streamsize(whole.size() - at));
        out.close();
        const std::vector<uint8_t> want = expectedOfCurve(sources.size() - 1);
        EXPECT_TRUE(vnt::test::advanceUntil(clock, [&] {
            pump();
            return settledResult() == want;
        })) << "the copy's end was not read";
        ASSERT_NO_FATAL_FAILURE(expectResult(want, {}));
        EXPECT_TRUE(pumpUntil([&] { return says() == "Image size: width=320 pixels, height=240"; }, kAssemblyWait))
            << says();
    });
}

// A source on a pipe, whose picture the image's page and the project's assembly both ask for,
// the page shown, left and shown again while the pipe waits for its writer, and again after: the
// writer's bytes come once, through one read, and both have the whole picture. No second read
// waits on the pipe.
TEST_F(PicResultFollows, APipeReadByThePageAndTheAssemblyGivesBothTheWholePicture)
{
    vnt::test::SilentFiles pipes;
    const std::string path = pipes.add("fed.jpg");
    script([&](ScriptedMain& d) {
        makeTree(d, path);
        d.showNode(image);
        settle();
        d.showNode(project);
        settle();
        d.showNode(image);
        settle();
        pipes.answer(path, pictest::readFile(files[0]));
        ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(0), {}));
        d.showNode(project);
        settle();
        d.showNode(image);
        guiMsEdit* status = pageControl<guiMsEdit>(d, "Image status");
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return std::string(status->tcGetText()) == "Image size: width=8 pixels, height=4"; },
            kAssemblyWait)) << status->tcGetText();
        settle();
        // A reader still waiting is let go with the pipe's end.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        EXPECT_LT(writer, 0) << "a second read waits on the pipe";
        if (writer >= 0)
            ::close(writer);
    });
}

// A source whose read failed while the assembly still waits for the one before it, and of whose
// file another load ends with a picture meanwhile: that picture came before the assembly knew of
// the failure, and makes the result again all the same.
class PicResultFollowsHeld : public PicResultFollows {
protected:
    // Registered before the set-up's decodes make the plug type read its configuration.
    void SetUp() override
    {
        held.emplace();
        PicResultFollows::SetUp();
    }

    std::optional<HeldLoads> held;
};

TEST_F(PicResultFollowsHeld, ASourceThatArrivesWhileTheAssemblyWaitsComesBack)
{
    const std::string heldFile = pictest::writeFile("waited.hold", HeldLoads::file(20 * 8192));
    const std::string path = (vnt::test::testHome() / "late.jpg").string();
    script([&](ScriptedMain& d) {
        makeFilter(projects.Get());
        makeProject();
        addImage(heldFile, picImageHolder::kMonochrome, {"!red"});
        addImage(path, picImageHolder::kMonochrome, {"!blue"});
        startWork(d);
        ASSERT_TRUE(pumpUntil([&] { return held->waiting() > 0; }, kAssemblyWait)) << "the assembly does not wait";
        // The assembly's read of the missing file is over: it failed.
        picGuiImagePtr asked;
        asked.SetUrlKey(path.c_str(), 0);
        asked.AskPicture(vbDnPriorityFast3, false);
        ASSERT_NE(asked.Get(), nullptr);
        ASSERT_TRUE(vbDnWait(asked.Get(), vbDnLoad, 30000, true));
        ASSERT_TRUE(asked.Get()->GetImage().IsNull());

        // Another load of the file, put back, ends with its picture.
        const pictest::Bytes file = vnt::test::jpegFile(1, 1, 0x808080);
        pictest::writeFile(path, file);
        picGuiImageObject* other = new picGuiImageObject(path.c_str(), 0);
        other->Create();
        pictest::deliver(other, file);
        other->Release();

        held->open();
        EXPECT_TRUE(pumpUntil([&] { return !settledResult().empty(); }, kAssemblyWait)) << project->GetWorkFailure();
        EXPECT_EQ(project->GetWorkFailure(), vbString());
    });
}

// The project's green box shows the separator once its filter is deleted, and the assembly gives
// that channel what the separator stands for: no light.
TEST_F(PicResultFollows, AChannelWhoseFilterIsDeletedShowsTheSeparator)
{
    script([&](ScriptedMain& d) {
        makeTree(d, files[0]);
        ASSERT_NO_FATAL_FAILURE(expectResult(expectedOfCurve(0), {}));
        const std::vector<uint8_t> drawn = settledResult();
        d.showNode(project);
        pump();
        guiMsComboBox* green = pageControl<guiMsComboBox>(d, "Project green filter used to make this image");
        ASSERT_NE(green, nullptr);
        EXPECT_GE(green->GetListIndex(), 5) << "the filter's own entry";

        plat::setMessageBoxAnswer(IDYES);
        filter->OnMenuCommand(&d, "Delete");
        filter = nullptr;
        filterNode = nullptr;
        d.showNode(project);
        pump();
        green = pageControl<guiMsComboBox>(d, "Project green filter used to make this image");
        ASSERT_NE(green, nullptr);
        EXPECT_EQ(green->GetListIndex(), 4) << "------------------";
        EXPECT_EQ(project->GetChannel(kGreenChannel).GetKey().IsEmpty(), false) << "the key is kept";
        ASSERT_NO_FATAL_FAILURE(expectResult(expected(pictest::Slot("!hidden"), sources[0]), drawn));
    });
}

// Grey sources of 200, 100 and 150, each seen through the band of its own colour, make the red,
// green and blue of the result; the green box holds the peaked filter, kept in a folder. What a
// deletion takes away (an image, every image, the folder with the filter) leaves the result that
// the rest makes, or the failure that says what is missing, and Save writes that result.
TEST_F(PicResultFollows, ADeletionLeavesTheResultOfWhatIsLeft)
{
    const char* bands[3] = {"!red", "!green", "!blue"};
    std::vector<std::string> greyFiles;
    std::vector<std::vector<uint8_t>> greys;
    for (const uint32_t grey : {0xC8C8C8u, 0x646464u, 0x969696u}) {
        greyFiles.push_back(pictest::writeFile("grey-" + std::to_string(grey & 0xFF) + ".jpg", vnt::test::jpegFile(8, 4, grey)));
        greys.push_back(decode(greyFiles.back()));
    }
    std::vector<picNodePtr> images;
    picNodePtr folder;
    const auto result = [&](pictest::Slot green, std::vector<int> kept) {
        std::vector<std::pair<pictest::SourceScene, const std::vector<uint8_t>*>> sources;
        for (int k : kept)
            sources.push_back({pictest::mono(pictest::Slot(bands[k])), &greys[size_t(k)]});
        return assembled({pictest::Slot("!red"), green, pictest::Slot("!blue")}, sources);
    };
    struct Case {
        const char* name;
        std::function<void(ScriptedMain&)> remove;
        std::vector<int> kept;
        bool filterKept;
    } cases[] = {
        {"one image", [&](ScriptedMain& d) { images[2]->OnMenuCommand(&d, "Delete"); }, {0, 1}, true},
        {"every image", [&](ScriptedMain& d) { project->OnMenuCommand(&d, "DeleteAll"); }, {}, true},
        {"the folder of the filter", [&](ScriptedMain& d) { folder->OnMenuCommand(&d, "Delete"); }, {0, 1, 2}, false},
        {"the content of the filter's folder, from the folder's menu",
            [&](ScriptedMain& d) { chooseFromMenuOf(&d, folder, "DeleteAll"); }, {0, 1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script([&](ScriptedMain& d) {
            folder = picFolder::Make();
            attach(projects.Get(), folder);
            makeFilter(folder.Get());
            makeProject();
            images.clear();
            for (int k = 0; k < 3; ++k)
                images.push_back(addImage(greyFiles[size_t(k)], picImageHolder::kMonochrome, {bands[k]}));
            startWork(d);
            const pictest::Slot drawn("drawn", filter->GetCurveEditor().GetCurve().Snapshot());
            ASSERT_NO_FATAL_FAILURE(expectResult(result(drawn, {0, 1, 2}), {}));
            const std::vector<uint8_t> before = settledResult();
            d.showNode(project);
            pump();

            plat::setMessageBoxAnswer(IDYES);
            c.remove(d);
            if (!c.filterKept) {
                filter = nullptr;
                filterNode = nullptr;
            }
            const std::string saved = (vnt::test::testHome() / "saved.jpg").string();
            plat::setFileDialogAnswers({{false, {saved}}});
            if (c.kept.empty()) {
                EXPECT_TRUE(pumpUntil([&] { return !busy() && !project->GetWorkFailure().IsEmpty(); }, kAssemblyWait));
                EXPECT_NE(std::string(project->GetWorkFailure()).find("no source image available"), std::string::npos)
                    << project->GetWorkFailure();
                vbtest::expectThrown<vbEuser>([&] { project->OnPathButton(); }, E_FAIL,
                    "Can't save result image for project New assembly project, processing image");
                EXPECT_FALSE(std::filesystem::exists(saved));
                return;
            }
            const std::vector<uint8_t> want = result(c.filterKept ? drawn : pictest::Slot("!hidden"), c.kept);
            ASSERT_NO_FATAL_FAILURE(expectResult(want, before));
            project->OnPathButton();
            const std::vector<uint8_t> written = decode(saved);
            ASSERT_EQ(written.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_NEAR(written[i], want[i], 2) << "byte " << i;
            std::filesystem::remove(saved);
        });
    }
}

// An RGB project of grey sources of 200, 100 and 150, each seen through Simple RED, GREEN and BLUE,
// shows (200, 100, 150). The red source's file written over as cp does, with a grey of 40 or with
// bytes that no plug-in reads, while its image's page shows, while the project's shows or while
// neither does; then a page is shown that reads the file anew, the same again or the other: the
// project is made again from what the read gives, and its page shows (40, 100, 150), or says that
// the image can't be read. A page shown while the files stand still reads nothing and makes
// nothing again.
TEST_F(PicResultFollows, AProjectFollowsThePictureItsImageShows)
{
    enum Page { kImagePage, kProjectPage, kNeitherPage };
    const struct {
        const char* name;
        Page shownWhenReplaced;
        Page shownAfter;
        bool readable;
    } cases[] = {
        {"replaced while the image's page shows, which is shown again", kImagePage, kImagePage, true},
        {"replaced while the project's page shows, which is shown again", kProjectPage, kProjectPage, true},
        {"replaced while the project's page shows, then the image's shown", kProjectPage, kImagePage, true},
        {"replaced while neither page shows, then the project's shown", kNeitherPage, kProjectPage, true},
        {"replaced by a file no plug-in reads, then the project's page shown", kNeitherPage, kProjectPage, false},
    };
    const std::vector<uint8_t> want = greyResult(3);
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string red = writeRed("red-" + std::to_string(made++) + ".jpg");
        script([&](ScriptedMain& d) {
            const std::vector<uint8_t> before = makeGreyProject(d, red);
            ASSERT_FALSE(HasFatalFailure());
            picNode* const pages[] = {image, project, filter};

            // The page's look at the file, which stands still, ends having read nothing.
            picGuiImagePtr redPicture;
            redPicture.SetUrlKey(red.c_str(), 0);
            redPicture.AskPicture(vbDnPriorityFast3, false);
            ASSERT_NE(redPicture.Get(), nullptr);
            const uint64_t stamp = project->GetWorkStamp();
            d.showNode(pages[c.shownWhenReplaced]);
            EXPECT_TRUE(pumpUntil([&] { return !redPicture.Get()->IsLooking(); }, kAssemblyWait));
            EXPECT_FALSE(redPicture.Get()->IsDnOpAsked() || redPicture.Get()->IsDnOpInWork()) << "read as it stood";
            pump();
            EXPECT_EQ(project->GetWorkStamp(), stamp) << "made again with nothing changed";

            const pictest::Bytes bytes = c.readable ? greyOf(40) : pictest::Bytes(greyOf(40).size(), 'x');
            std::ofstream(red, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (c.shownAfter == c.shownWhenReplaced) {
                d.showNode(filter);
                pump();
            }
            d.showNode(pages[c.shownAfter]);
            if (!c.readable) {
                const auto saysUnreadable = [&] {
                    const std::string failure(project->GetWorkFailure());
                    return !busy() && failure.find("can't be read (") != std::string::npos
                        && failure.find(red) != std::string::npos;
                };
                EXPECT_TRUE(pumpUntil(saysUnreadable, kAssemblyWait)) << project->GetWorkFailure();
                EXPECT_TRUE(settledResult().empty()) << "the result of the former file is kept";
                guiMsEdit* status = pageControl<guiMsEdit>(d, "Project status");
                ASSERT_NE(status, nullptr);
                EXPECT_TRUE(pumpUntil(
                    [&] { return std::string(status->tcGetText()).starts_with("Assembly failed: Image "); }, kAssemblyWait))
                    << status->tcGetText();
                return;
            }
            ASSERT_NO_FATAL_FAILURE(expectResult(want, before));
            d.showNode(project);
            EXPECT_TRUE(previewShows(d, want)) << "the project's page shows the former result";
        });
    }
}

// The same project, its red source's file deleted, or written over with bytes that no plug-in
// reads, and then a page shown (the project's, or the image's) that says why it has no picture.
// Then the file comes back, grey 40, as cp writes it: without a click, the project is made again
// from it and its page shows (40, 100, 150).
TEST_F(PicResultFollows, AProjectFollowsASourceFileThatComesWholeWhileItsPageShows)
{
    const struct {
        const char* name;
        bool deleted;
        bool projectShown;
    } cases[] = {
        {"deleted, the project's page shown", true, true},
        {"deleted, the image's page shown", true, false},
        {"unreadable, the project's page shown", false, true},
    };
    const std::vector<uint8_t> want = greyResult(3);
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string red = writeRed("back-" + std::to_string(made++) + ".jpg");
        script([&](ScriptedMain& d) {
            const std::vector<uint8_t> before = makeGreyProject(d, red);
            ASSERT_FALSE(HasFatalFailure());

            d.showNode(filter);
            pump();
            if (c.deleted)
                std::filesystem::remove(red);
            else
                pictest::writeFile(std::filesystem::path(red).filename().string(), pictest::Bytes(600, 'x'));
            d.showNode(c.projectShown ? static_cast<picNode*>(project) : static_cast<picNode*>(image));
            const auto saysUnreadable = [&] {
                const std::string failure(project->GetWorkFailure());
                return !busy() && failure.find("can't be read (") != std::string::npos;
            };
            if (c.projectShown) {
                EXPECT_TRUE(pumpUntil(saysUnreadable, kAssemblyWait)) << project->GetWorkFailure();
            }
            const auto pictureFailed = [&] {
                const picGuiImagePtr* picture = image->GetPreviewPicture();
                ULONG hr = 0;
                vbString failure;
                return picture && picture->IsLoaded() && picture->GetError(hr, failure);
            };
            if (!c.projectShown) {
                EXPECT_TRUE(pumpUntil(pictureFailed, kAssemblyWait)) << "the image's page shows no failure";
            }

            const std::string back = pictest::writeFile("incoming.tmp", greyOf(40));
            std::filesystem::remove(red);
            std::filesystem::copy_file(back, red);
            ASSERT_NO_FATAL_FAILURE(expectResult(want, before));
            if (c.projectShown) {
                EXPECT_TRUE(previewShows(d, want)) << "the project's page shows no result";
            }
        });
    }
}

// The grey project's red source written over with grey 40 while the filter's page shows, then
// read for a page shown (the image's or the project's) while something keeps the read from the
// picture. A cause outside the file (the disk fails the open or a read half-way, the process has
// no file handle left, no picture plug-in is registered yet) is read again each time the page is
// shown again, once, and the project is made from grey 40 once the cause has gone. A cause the
// file explains (no file, not readable for this user, damaged bytes, bytes that are no picture)
// is not read again while the file stands as it was read. Whatever the cause, the watch's looks
// at the file, which stands still, read nothing.
TEST_F(PicResultFollows, AReadFailedForACauseOutsideItsFileIsReadAgainWhenAPageAsks)
{
    enum class Cause { EioOnOpen, EioHalfWay, NoFileHandle, PluginLate, NoFile, Denied, Damaged, NoPicture, TooLarge };
    const struct {
        const char* name;
        Cause cause;
        bool outside;
    } causes[] = {
        {"EIO on open", Cause::EioOnOpen, true},
        {"EIO on a read half-way", Cause::EioHalfWay, true},
        {"EMFILE on open", Cause::NoFileHandle, true},
        {"the plug-in registered after the read", Cause::PluginLate, true},
        {"no file", Cause::NoFile, false},
        {"EACCES on open", Cause::Denied, false},
        {"damaged bytes", Cause::Damaged, false},
        {"bytes that are no picture", Cause::NoPicture, false},
        {"a frame too large to hold", Cause::TooLarge, false},
    };
    const std::vector<uint8_t> want = greyResult(3);
    const pictest::Bytes grey40 = greyOf(40);
    int made = 0;
    for (const bool projectAsks : {false, true}) {
        for (const auto& c : causes) {
            SCOPED_TRACE(std::string(c.name) + (projectAsks ? ", the project's page" : ", the image's page"));
            const std::string red = writeRed("cause-" + std::to_string(made++) + ".jpg");
            FailedCalls calls(red);
            script([&](ScriptedMain& d) {
                const std::vector<uint8_t> before = makeGreyProject(d, red);
                ASSERT_FALSE(HasFatalFailure());
                picNode* const asker = projectAsks ? static_cast<picNode*>(project) : static_cast<picNode*>(image);
                picGuiImagePtr redPicture;
                redPicture.SetUrlKey(red.c_str(), 0);
                redPicture.AskPicture(vbDnPriorityFast3, false);
                ASSERT_NE(redPicture.Get(), nullptr);
                d.showNode(filter);
                ASSERT_TRUE(pumpUntil([&] { return pictest::pictureSettled(redPicture); }, kAssemblyWait));

                const auto writeRedAs = [&](const pictest::Bytes& bytes) {
                    std::ofstream(red, std::ios::binary | std::ios::trunc)
                        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
                };
                switch (c.cause) {
                case Cause::EioOnOpen: calls.fail(FailedCalls::Call::Open, EIO); break;
                case Cause::EioHalfWay: calls.fail(FailedCalls::Call::Read, EIO); break;
                case Cause::NoFileHandle: calls.fail(FailedCalls::Call::Open, EMFILE); break;
                case Cause::PluginLate: pictest::unregisterJpegPlugin(); break;
                case Cause::Denied: calls.fail(FailedCalls::Call::Open, EACCES); break;
                default: break;
                }
                if (c.cause == Cause::NoFile)
                    std::filesystem::remove(red);
                else if (c.cause == Cause::Damaged)
                    writeRedAs(pictest::Bytes(grey40.begin(), grey40.begin() + std::ptrdiff_t(grey40.size() / 2)));
                else if (c.cause == Cause::NoPicture)
                    writeRedAs(pictest::Bytes(grey40.size(), 'x'));
                else if (c.cause == Cause::TooLarge)
                    writeRedAs(framedAs(grey40, 49157, 27397));
                else
                    writeRedAs(grey40);

                // The picture the page asks for. The image's page shows its own, which a
                // registration parts from the test's: the failed object leaves the cache, and the
                // page's ask makes a new one, whose read may not even have begun when the test's
                // has long settled. The project's page reads through the assembly, which busy()
                // follows.
                const auto asked = [&]() -> const picGuiImagePtr& {
                    const picGuiImagePtr* preview = projectAsks ? nullptr : image->GetPreviewPicture();
                    return preview ? *preview : redPicture;
                };
                // Each time the page is shown, its look has ended and whatever it asked with it.
                // The assembly that the page's read brings about, as the picture comes, starts
                // only once that read has ended: however late it runs, the read answered it.
                const auto ask = [&] {
                    d.showNode(filter);
                    pump();
                    d.showNode(asker);
                    if (!pictest::awaitPicture(asked()))
                        return false;
                    // The pass that makes the project again as the picture came.
                    pump();
                    return pumpUntil([&] {
                        return !busy() && pictest::pictureSettled(asked()) && pictest::pictureSettled(redPicture);
                    }, kAssemblyWait);
                };
                const auto failed = [&] {
                    ULONG hr = 0;
                    vbString failure;
                    return asked().GetError(hr, failure) || !asked().Get()->GetDamage().IsEmpty();
                };
                const int beforeFirst = calls.opens();
                ASSERT_TRUE(ask());
                ASSERT_TRUE(failed()) << "the first read did not fail";
                // The page's read, and the assembly that hears the picture is coming, read once.
                if (c.cause == Cause::EioOnOpen) {
                    EXPECT_EQ(calls.opens(), beforeFirst + 1) << "the first ask read more than once";
                }
                EXPECT_FALSE(project->GetWorkFailure().IsEmpty()) << "made from a read that failed";

                // Left alone, the file is looked at while it is shown, and not read: whatever the
                // cause, only a change of the file brings a read without an ask.
                const int opens = calls.opens();
                {
                    vnt::test::ManualClock clock;
                    const LONG done = g_vbDnCenter.GetOpDoneCount();
                    EXPECT_TRUE(vnt::test::advanceUntil(clock, [&] {
                        pump();
                        return g_vbDnCenter.GetOpDoneCount() >= done + 3;
                    })) << "the path is not looked at";
                }
                EXPECT_EQ(calls.opens(), opens) << "read again though nobody asked and the file stands";
                ASSERT_TRUE(ask());
                if (!c.outside) {
                    ASSERT_TRUE(ask());
                    EXPECT_EQ(calls.opens(), opens) << "read again though the file stands as it was read";
                    EXPECT_TRUE(failed());
                    return;
                }
                // The centre itself tries a load again that a plug-in failed just after the plug-ins
                // changed (a module being registered): the unregistered one may be read twice.
                const auto readOnce = [&](int before) {
                    return c.cause == Cause::PluginLate ? calls.opens() > before : calls.opens() == before + 1;
                };
                EXPECT_TRUE(readOnce(opens)) << "read " << calls.opens() - opens << " times when asked again";
                EXPECT_TRUE(failed()) << "the cause has not gone";

                calls.answer();
                // The centre may itself read again, as the plug-in comes, what failed for want of
                // one: that read is the ask's.
                const int whileFailing = calls.opens();
                if (c.cause == Cause::PluginLate) {
                    pictest::registerJpegPlugin();
                    ASSERT_TRUE(pumpUntil([] { return g_picCompressPlugType.GetSupportedType(nullptr) > 0; }, kAssemblyWait));
                }
                ASSERT_TRUE(ask());
                EXPECT_TRUE(readOnce(whileFailing)) << "read " << calls.opens() - whileFailing << " times when asked again";
                ASSERT_NO_FATAL_FAILURE(expectResult(want, before));
                if (projectAsks) {
                    EXPECT_TRUE(previewShows(d, want)) << "the project's page shows no result";
                }
            });
            if (c.cause == Cause::PluginLate)
                pictest::registerJpegPlugin();
        }
    }
}

// One ask reads a file that fails for a cause outside it once. A page's first ask makes the
// picture's object, whose load may have failed before the look that the ask sends after it runs:
// that load answered the ask, and the look reads nothing. The next ask reads the file again, once.
TEST_F(PicResultFollows, AnAskReadsAFileFailingForACauseOutsideItOnce)
{
    for (const int error : {EIO, EMFILE}) {
        SCOPED_TRACE(error);
        const std::string path = pictest::writeFile("first-ask-" + std::to_string(error) + ".jpg", greyOf(40));
        FailedCalls calls(path);
        calls.fail(FailedCalls::Call::Open, error);
        script([&](ScriptedMain&) {
            picGuiImagePtr picture;
            picture.SetUrlKey(path.c_str(), 0);
            // AskPicture's two steps, the object's load ended before the look is asked.
            vbDnAsk(static_cast<sIvbDnPtr*>(&picture), vbDnLoad, vbDnPriorityFast3, false, true);
            ASSERT_TRUE(pumpUntil([&] { return pictest::pictureSettled(picture); }, kAssemblyWait));
            picture.Get()->LookAnew(vbDnPriorityFast3);
            ASSERT_TRUE(pumpUntil([&] { return pictest::pictureSettled(picture); }, kAssemblyWait));
            EXPECT_EQ(calls.opens(), 1) << "the first ask read more than once";
            picture.AskPicture(vbDnPriorityFast3, true);
            ASSERT_TRUE(pumpUntil([&] { return pictest::pictureSettled(picture); }, kAssemblyWait));
            EXPECT_EQ(calls.opens(), 2) << "the next ask did not read once";
        });
    }
}

// A picture plug-in whose load failed for a cause outside its module's file (no file handle or
// memory left) is loaded again at the next ask, once, whoever asks (the image's page, the
// project's page, a new image of the file, an edit that makes the project again), and the picture
// then shows. A cause the file explains (no module, no file) costs no load over two asks, nor a
// read of the picture's file, nor a line of the log, and the page keeps its refusal's text. The test's own pointer asks nothing: each ask is the asker's.
// The strip tells the failure in red until the load is done, then that it ended well and no
// failure: its rows stay until their work tells otherwise, however long the test takes.
TEST_F(PicResultFollows, APluginLoadFailedForACauseOutsideItsFileIsLoadedAgainWhenAsked)
{
    const std::string module = VNT_BIN_DIR "/Vt05pcST.so";
    const struct {
        const char* name;
        DWORD error;
        bool outside;
        const char* words; // the system's, which the page and the strip's tool tip give
    } causes[] = {
        {"no file handle left", ERROR_TOO_MANY_OPEN_FILES, true, "The process has too many files open."},
        {"no memory left", ERROR_NOT_ENOUGH_MEMORY, true, "Not enough memory is available to process this command."},
        {"a module file that is no module", ERROR_BAD_EXE_FORMAT, false,
            "The file is not a valid shared object for this machine. It stays refused until the plug-in is "
            "registered again."},
        {"the module file missing", ERROR_MOD_NOT_FOUND, false,
            "The specified module could not be found. It stays refused until the plug-in is registered again."},
    };
    enum class Asker { ImagePage, ProjectPage, NewImage, Edit };
    const std::pair<Asker, const char*> askers[] = {{Asker::ImagePage, "the image's page"},
        {Asker::ProjectPage, "the project's page"}, {Asker::NewImage, "a new image"}, {Asker::Edit, "an edit"}};
    const std::vector<uint8_t> want = greyResult(3);
    const pictest::Bytes grey40 = greyOf(40);
    int made = 0;
    for (const auto& [asker, askerName] : askers) {
        for (const auto& c : causes) {
            SCOPED_TRACE(std::string(c.name) + ", " + askerName);
            const std::string red = writeRed("plugin-" + std::to_string(made++) + ".jpg");
            FailedCalls calls(red);
            script([&](ScriptedMain& d) {
                d.getProgress()->SetDisplayTimeOut(ULONG_MAX);
                d.getProgress()->SetDisplayTimeOutOk(ULONG_MAX);
                // Read where the strip shows all its rows: the filter's page, which an edit
                // leaves shown, keeps the strip's height.
                const auto stripTellsNoFailure = [&] {
                    if (asker == Asker::Edit) {
                        d.showNode(image);
                        pump();
                    }
                    return pumpUntil([&] { return redOnStrip(d) == 0 && greenOnStrip(d) > 0; }, kAssemblyWait);
                };
                const std::vector<uint8_t> before = makeGreyProject(d, red);
                ASSERT_FALSE(HasFatalFailure());
                // The picture the assembly read, linked without an ask.
                picGuiImagePtr redPicture;
                redPicture.SetUrlKey(red.c_str(), 0);
                vbDnAsk(static_cast<sIvbDnPtr*>(&redPicture), vbDnLoad, vbDnPriorityFast3, false, true);
                ASSERT_TRUE(pumpUntil([&] { return pictest::pictureSettled(redPicture); }, kAssemblyWait));
                // The module goes and is registered again: its record's next load is its first.
                const auto registerAgain = [&](DWORD error) {
                    vntTestFailLibraryLoadWith(module.c_str(), 0);
                    pictest::unregisterJpegPlugin();
                    ASSERT_TRUE(pumpUntil([] { return g_picCompressPlugType.GetSupportedType(nullptr) == 0; }, kAssemblyWait));
                    pictest::registerJpegPlugin();
                    if (error)
                        vntTestFailLibraryLoadWith(module.c_str(), error);
                    ASSERT_TRUE(pumpUntil([] { return g_picCompressPlugType.GetSupportedType(nullptr) > 0; }, kAssemblyWait));
                };
                ASSERT_NO_FATAL_FAILURE(registerAgain(c.error));
                std::ofstream(red, std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(grey40.data()), std::streamsize(grey40.size()));

                picNodePtr added;
                const auto ask = [&] {
                    d.showNode(filter);
                    pump();
                    if (asker == Asker::NewImage) {
                        added = addImage(red, picImageHolder::kMonochrome, {kGreyBands[0]});
                        d.showNode(added.Get());
                    } else if (asker == Asker::Edit) {
                        // As the image's page does once one of its slots changed.
                        image->TouchWork(nullptr, false);
                    } else {
                        d.showNode(asker == Asker::ProjectPage ? static_cast<picNode*>(project) : static_cast<picNode*>(image));
                    }
                    // Then the pass that makes the project again, and the assembly it asks.
                    const auto settled = [&] { return !busy() && pictest::pictureSettled(redPicture); };
                    if (!pumpUntil(settled, kAssemblyWait))
                        return false;
                    pump();
                    return pumpUntil(settled, kAssemblyWait);
                };
                // What the asker's page tells: the image's of its picture, the project's of its
                // assembly.
                const auto refusal = [&] {
                    if (asker == Asker::ProjectPage || asker == Asker::Edit)
                        return project->GetWorkFailure();
                    return static_cast<picImageHolder*>(asker == Asker::NewImage ? added.Get() : image)->WhyNoPicture();
                };
                const DWORD first = vntTestFailLibraryLoadWith(module.c_str(), c.error);
                ASSERT_TRUE(ask());
                const vbString text = refusal();
                EXPECT_GT(text.Find("Can't load plugin"), 0) << text.c_str();
                const std::string words = std::string(" ! (") + c.words + ")";
                EXPECT_NE(std::string(text.c_str()).find(words), std::string::npos) << text.c_str();
                EXPECT_TRUE(pumpUntil([&] { return redOnStrip(d) > 0; }, kAssemblyWait)) << "no failure on the strip";
                if (asker == Asker::ImagePage) {
                    // As the window shows them: the page's status row and the tool tip of the
                    // strip's row, whose text is longer than the row.
                    guiMsEdit* status = pageControl<guiMsEdit>(d, "Image status");
                    ASSERT_NE(status, nullptr);
                    EXPECT_EQ(std::string(status->tcGetText()), std::string(text));
                    char code[16];
                    std::snprintf(code, sizeof code, "%08X : ", unsigned(0x80070000u | c.error));
                    const std::string load = code + std::string("Can't load plugin file '") + module + "' (id=";
                    const std::vector<std::string> tips = failureToolTips(d);
                    EXPECT_NE(std::find_if(tips.begin(), tips.end(),
                                  [&](const std::string& tip) {
                                      return tip.rfind(load, 0) == 0 && tip.size() > words.size()
                                          && tip.compare(tip.size() - words.size(), words.size(), words) == 0;
                                  }),
                        tips.end())
                        << ::testing::PrintToString(tips);
                }
                const DWORD loads = vntTestFailLibraryLoadWith(module.c_str(), c.error);
                EXPECT_EQ(loads, first + 1) << "loads at the first ask";
                const int opens = calls.opens();
                const uintmax_t logged = logSize();
                ASSERT_TRUE(ask());
                ASSERT_TRUE(ask());
                const DWORD again = vntTestFailLibraryLoadWith(module.c_str(), c.error);
                if (!c.outside) {
                    EXPECT_EQ(again, loads) << "loaded again though its file stands as it was";
                    EXPECT_EQ(calls.opens(), opens) << "the picture read again though its plug-in stays refused";
                    // An edit makes the project anew, whose failure the log tells.
                    if (asker != Asker::Edit) {
                        EXPECT_EQ(logSize(), logged) << "the log tells the refusal again";
                    }
                    EXPECT_EQ(refusal(), text);
                    // Registered again, the module is loaded at the next ask.
                    ASSERT_NO_FATAL_FAILURE(registerAgain(0));
                    ASSERT_TRUE(ask());
                    EXPECT_EQ(refusal(), vbString());
                    EXPECT_TRUE(stripTellsNoFailure()) << "a failure stays on the strip";
                    return;
                }
                EXPECT_EQ(again, loads + 2) << "not loaded once per ask";
                EXPECT_GT(redOnStrip(d), 0) << "the failure is gone while the cause stays";
                vntTestFailLibraryLoadWith(module.c_str(), 0);
                ASSERT_TRUE(ask());
                EXPECT_EQ(refusal(), vbString());
                EXPECT_TRUE(stripTellsNoFailure()) << "a failure stays on the strip";
                if (asker != Asker::NewImage) {
                    ASSERT_NO_FATAL_FAILURE(expectResult(want, before));
                }
            });
            vntTestFailLibraryLoadWith(module.c_str(), 0);
        }
    }
}

} // namespace
