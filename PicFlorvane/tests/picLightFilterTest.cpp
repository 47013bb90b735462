/*
 * Tests of the light filter node and its property page: the wavelength and per-cent texts, the
 * node's defaults, listing, registry values, copies, menu and delete, then the page's edits,
 * status row, background loading and the remaking of work that uses a filter. Node tests run in
 * the kit's plain fixture, while page tests build the page into the test bed's container with a
 * recording main window as its owner. SetUp installs that window and the exception context before
 * making the filter, and TearDown undoes these in reverse. Page controls are found by their
 * tooltip text, so the hints here must match the page's own exactly.
 */
#include "picFileLooks.h"
#include "picLightFilter.h"
#include "picNumberText.h"
#include "picProject.h"
#include "picSourceImage.h"

#include "GuiTestBed.h"
#include "PicHeldLoads.h"
#include "PicHeldStats.h"
#include "PicPictureKit.h"
#include "PicTestKit.h"

#include "guiButton.h"
#include "plat/headless.h"

#include "vbDnCenter.h"
#include "vbRegEngine.h"

#include <functional>
#include <string>

using pic::test::RecordingMainWnd;

namespace {

// Node tests that need no window; they still get the kit's setup for each test.
class picLightFilterTest : public pic::test::PicTest {};

using FilterPtr = vbRefPtr<picLightFilter, &IID_IpicNode>;

// The static_cast holds only because New makes a picLightFilter; the returned pointer is built
// from the raw node while made still holds it.
FilterPtr newFilter()
{
    picNodePtr made;
    picLightFilter::New(&made);
    return FilterPtr(static_cast<picLightFilter*>(made.Get()));
}

// A copy of the curve's data taken now, so a test can compare bounds and points before and after
// an edit.
picCurveData curveOf(picLightFilter& f) { return f.GetCurveEditor().GetCurve().Snapshot(); }

// The filter's own registry values, without those of the node base.
struct ValuesFilter : picLightFilter {
    using picLightFilter::LoadFilterValues;
    using picLightFilter::SaveFilterValues;
};

// A filter's page in the test window, the recording main window as its owner.
class picLightFilterPageTest : public gui::test::GuiTestBed {
protected:
    // Message box policy is reset on both ends so an answer queued by one test never answers
    // another's question.
    void SetUp() override
    {
        GuiTestBed::SetUp();
        plat::resetMessageBoxPolicy();
        g_vbExceptionEngine.SetContext(&window->app);
        picSetMainWnd(&wnd);
        filter = newFilter();
    }
    void TearDown() override
    {
        // The page is dropped while the filter still lives, before the fixture lets go of it; a
        // test that released the filter itself skips this.
        if (filter)
            filter->DropPropertyPage();
        filter = FilterPtr();
        picSetMainWnd(nullptr);
        g_vbExceptionEngine.SetContext(nullptr);
        plat::resetMessageBoxPolicy();
        GuiTestBed::TearDown();
    }

    // The pump lets the new controls be made and laid out before a test looks them up.
    void buildPage(int width = 400)
    {
        CRect rect(0, 0, width, 300);
        filter->BuildPropertyPage(&wnd, &window->container, rect, false);
        pump();
    }
    // The page's edit with that hint.
    guiMsEdit* edit(const std::string& hint)
    {
        // Controls are numbered from 1 through GetLength inclusive; the first edit whose tooltip
        // equals the hint wins, and on none the test fails and gets null back.
        for (int i = 1; i <= window->container.GetLength(); ++i)
            if (auto* e = dynamic_cast<guiMsEdit*>(window->container.GetControl(i)))
                if (std::string(e->tcGetToolTip()) == hint)
                    return e;
        ADD_FAILURE() << "no edit " << hint;
        return nullptr;
    }
    guiMsEdit* bound(int i)
    {
        // In GetBound order: x minimum, x maximum, y minimum, y maximum, whose defaults are 400nm,
        // 750nm, 0% and 100%; the text must equal the page's tooltips character for character.
        static const char* const hints[4] = {"Light band pass minima or origin for graph (x axis)",
            "Light band pass maxmima for graph (x axis)", "Light transmittance minima or origin for graph (y axis)",
            "Light transmittance maxmima for graph (y axis)"};
        return edit(hints[i]);
    }
    std::string status() { return std::string(edit("Light filter status")->tcGetText()); }
    // The page built again once the looks at its files have ended, as the main window does when
    // told of them: a path typed is taken or refused then.
    void settle()
    {
        // Fails the test if the looks at files don't end within 30 s; only then is the page
        // rebuilt, so the typed path is decided before anything reads it.
        ASSERT_TRUE(picFileLooks::WaitIdle(30000));
        CRect rect(0, 0, 400, 300);
        filter->BuildPropertyPage(&wnd, &window->container, rect, true);
        pump();
    }
    void type(guiMsEdit* e, const char* text)
    {
        // The pump lets the page react to the new text before the test reads the filter.
        e->tcSetText(text);
        pump();
    }

    RecordingMainWnd wnd;
    FilterPtr filter;
};

TEST(picNumberText, WavelengthAndPerCentTexts)
{
    struct Case {
        const char* text;
        bool percent;
        bool accepted;
        const char* normal;
    };
    // The cases show the rules: a bare number gets its unit, "NM" is read as "nm", a leading space
    // passes but one before the unit doesn't, 1999.5 passes while 2000 and 0 fail, and per-cents
    // span at least -5 to 150 but not ±1000.
    const Case cases[] = {
        {"500", false, true, "500nm"},
        {"500nm", false, true, "500nm"},
        {"500NM", false, true, "500nm"},
        {" 1e3nm", false, true, "1000nm"},
        {"1999.5", false, true, "1999.5nm"},
        {"500 nm", false, false, ""},
        {"2000", false, false, ""},
        {"0", false, false, ""},
        {"0x10", false, false, ""},
        {"inf", false, false, ""},
        {"nan", false, false, ""},
        {"", false, false, ""},
        {"-inf", false, false, ""},
        {".5", false, true, "0.5nm"},
        {"500%", false, false, ""},
        {"-5", true, true, "-5%"},
        {"+150%", true, true, "150%"},
        {"0.00001", true, true, "1e-05%"},
        {"-1000", true, false, ""},
        {"1000", true, false, ""},
        {"150 %", true, false, ""},
        {"abc", true, false, ""},
    };
    for (const Case& c : cases) {
        double value = 0;
        const bool accepted = c.percent ? parsePercent(c.text, &value) : parseWavelength(c.text, &value);
        EXPECT_EQ(accepted, c.accepted) << c.text;
        if (accepted) {
            // The normal text is the parsed value formatted anew plus its unit, so "+150%" comes
            // back as "150%" and "0.00001" as "1e-05%".
            EXPECT_EQ(std::string(picFormatNumber(value) + (c.percent ? "%" : "nm")), c.normal) << c.text;
        }
    }
}

TEST_F(picLightFilterTest, LightFilterDefaultsAndChildren)
{
    FilterPtr f = newFilter();
    // rfind at position 0 tests a prefix: the made name starts with "flt-".
    EXPECT_EQ(std::string(f->GetName()).rfind("flt-", 0), 0u);
    EXPECT_EQ(std::string(f->GetText()), "New RGB filter");
    EXPECT_EQ(std::string(f->GetTypeName()), "filter");
    EXPECT_FALSE(f->CanHoldChildren());
    const char* bounds[] = {"400nm", "750nm", "0%", "100%"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(f->GetBound(i)), bounds[i]);
    picCurveData d = curveOf(*f);
    EXPECT_EQ(d.xmin, 400);
    EXPECT_EQ(d.xmax, 750);
    EXPECT_EQ(d.ymin, 0);
    EXPECT_EQ(d.ymax, 100);

    picNodePtr child;
    EXPECT_FALSE(f->CreateChildOfType("image", &child, false));
    // With its last argument true the same refusal throws a vbEapp pointer instead of returning
    // false; the catch must Delete it, and no throw at all fails the test.
    try {
        f->CreateChildOfType("image", &child, true);
        ADD_FAILURE() << "no exception";
    } catch (vbEapp* e) {
        EXPECT_STREQ(e->GetMsg(), "In RGB filter, can't create node of type: image, type is unknown or has no meaning here");
        e->Delete();
    }
}

TEST_F(picLightFilterTest, FiltersOfOneTextListByNameAsText)
{
    // Expected order: the filter with its own text first, then the two sharing the default text,
    // flt-10 before flt-9; collecting nine again adds nothing.
    FilterPtr nine = newFilter();
    FilterPtr ten = newFilter();
    FilterPtr other = newFilter();
    nine->SetName("flt-9");
    ten->SetName("flt-10");
    other->SetText("a filter");
    picFilterList list;
    nine->CollectFilters(list);
    ten->CollectFilters(list);
    other->CollectFilters(list);
    nine->CollectFilters(list);
    ASSERT_EQ(list.size(), 3u) << "never twice";
    EXPECT_EQ(list[0].Get(), other.Get());
    EXPECT_EQ(list[1].Get(), ten.Get());
    EXPECT_EQ(list[2].Get(), nine.Get());
}

TEST_F(picLightFilterTest, FilterValuesAndCopies)
{
    // ValuesFilter exposes the protected load and save; Release after wrapping leaves source as
    // the holder, and Create runs before any value is set.
    auto* made = new ValuesFilter;
    vbRefPtr<ValuesFilter, &IID_IpicNode> source(made);
    made->Release();
    made->Create();
    source->SetType(guiNodeType_Check);
    source->SetChecked(true);
    source->GetCurveEditor().GetCurve().Edit([](picCurveData& d) {
        d.hasSizeRef = true;
        d.sizeRefX = d.sizeRefY = 300;
        d.points = {{10, 20}};
    });
    vbRegKey key(vbRegVantUser, "PicFlorvane\\FilterTest");
    source->SaveFilterValues(key);
    EXPECT_EQ(key.GetValue("Checked").GetAsLong(), 1);
    EXPECT_EQ(std::string(key.GetValue("BandpassMax").GetAsString()), "750nm");
    EXPECT_TRUE(key.ValueExists("curve-PtCount"));

    // BandpassMax is overwritten before loading: the loaded curve's xmax of 900, not the saved
    // 750, shows the bounds are applied before the curve points.
    vbVariant wide("900nm");
    key.SetValue("BandpassMax", wide);
    vbVariant picture("/pics/bg.jpg");
    key.SetValue("Path", picture);
    auto* loadedMade = new ValuesFilter;
    vbRefPtr<ValuesFilter, &IID_IpicNode> loaded(loadedMade);
    loadedMade->Release();
    loadedMade->Create();
    loaded->LoadFilterValues(key);
    EXPECT_EQ(loaded->GetType(), guiNodeType_Check);
    EXPECT_TRUE(loaded->IsChecked());
    EXPECT_EQ(curveOf(*loaded).xmax, 900) << "bounds applied before the curve";
    EXPECT_EQ(curveOf(*loaded).points, curveOf(*source).points);
    EXPECT_EQ(std::string(loaded->GetFilePath()), "/pics/bg.jpg");
    // The filter has no parent here, so its tree path is just its name.
    EXPECT_EQ(std::string(loaded->GetPath()), std::string(loaded->GetName()))
        << "the tree path, which filter keys hold, is not the background picture's";

    FilterPtr copy = newFilter();
    copy->CopyValues(source.Get());
    // CopyValues adds " (COPY)" to the text and takes the check and the curve points.
    EXPECT_EQ(std::string(copy->GetText()), "New RGB filter (COPY)");
    EXPECT_TRUE(copy->IsChecked());
    EXPECT_EQ(curveOf(*copy).points, curveOf(*source).points);
}

TEST_F(picLightFilterTest, FilterMenuAndDelete)
{
    FilterPtr f = newFilter();
    // The filter needs a parent for Delete to remove it from.
    auto parent = pic::test::makeNode();
    pic::test::attach(parent.Get(), f.Get());
    vbString markup;
    f->GetMenuMarkup(&wnd, markup);
    const std::string text(markup);
    // An empty curve gives no editor items, so the markup opens with the Copy item and ends with
    // the separator and Delete item.
    EXPECT_EQ(text.rfind("\n<item name='Copy'", 0), 0u) << "no editor items for an empty curve";
    const std::string tail = "\n<sep/>\n<item name='Delete' icon='res:delete' icon='res:delete' text='Delete filter'/>";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Answering No to the question leaves the filter in place but still records the question's
    // text.
    plat::setMessageBoxAnswer(IDNO);
    f->OnMenuCommand(&wnd, "Delete");
    EXPECT_EQ(parent->GetChildCount(), 1);
    ASSERT_FALSE(plat::messageBoxRecords().empty());
    EXPECT_EQ(plat::messageBoxRecords().back().text, "Do you want to delete filter 'New RGB filter' ?");

    // Answering Yes removes the child, tells the window "deleted" with the parent's name and
    // invalidates it exactly once.
    plat::setMessageBoxAnswer(IDYES);
    const int before = wnd.invalidations;
    f->OnMenuCommand(&wnd, "Delete");
    EXPECT_EQ(parent->GetChildCount(), 0);
    EXPECT_EQ(wnd.calls().back(), "deleted " + std::string(parent->GetName()));
    EXPECT_EQ(wnd.invalidations, before + 1);
}

TEST_F(picLightFilterPageTest, BoundEditsStoreParsedValuesAndShowOrder)
{
    buildPage();
    ASSERT_NE(bound(0), nullptr);
    // 800 lies above the 750 maximum: it is stored anyway and painted 255, pure red as a COLORREF,
    // while the graph keeps xmin 400 until the bounds are in order again.
    type(bound(0), "800");
    EXPECT_EQ(std::string(filter->GetBound(0)), "800nm") << "stored at once";
    EXPECT_EQ(DWORD(bound(0)->tcGetTextColor()), 255u) << "above the maximum";
    EXPECT_EQ(curveOf(*filter).xmin, 400) << "the graph keeps its bounds";

    type(bound(0), "500 nm");
    EXPECT_EQ(std::string(filter->GetBound(0)), "800nm") << "not a wavelength: nothing stored";

    type(bound(0), "500");
    EXPECT_EQ(std::string(filter->GetBound(0)), "500nm");
    EXPECT_NE(DWORD(bound(0)->tcGetTextColor()), 255u) << "in order again";
    EXPECT_EQ(curveOf(*filter).xmin, 500);

    type(bound(2), "-5");
    EXPECT_EQ(std::string(filter->GetBound(2)), "-5%");
    EXPECT_EQ(curveOf(*filter).ymin, -5);
}

TEST_F(picLightFilterPageTest, RenamingInvalidatesTheFilterListAndStatusTexts)
{
    // With no page built there is no list to refill, so no invalidation; once built, each text
    // change invalidates once more.
    filter->OnTextChanged();
    EXPECT_EQ(wnd.invalidations, 0) << "no page, no list to refill";
    buildPage();
    type(edit("Light filter name"), "Long pass 590");
    EXPECT_EQ(std::string(filter->GetText()), "Long pass 590");
    EXPECT_GE(wnd.invalidations, 1);
    const int before = wnd.invalidations;
    filter->OnTextChanged();
    EXPECT_EQ(wnd.invalidations, before + 1);

    EXPECT_EQ(status(), "No background image...");
    // The mouse move comes first, then the graph's position report writes both numbers into the
    // status row in their normal texts.
    filter->GetCurveEditor().SendMessage(WM_MOUSEMOVE, 0, 0);
    picLightFilterGraph graph(*filter);
    graph.OnCurvePosition(&filter->GetCurveEditor(), 532.5, 1e-05);
    EXPECT_EQ(status(), "Position: 532.5nm, 1e-05%");

    type(edit("Light filter background image path"), "/no/such/picture.jpg");
    // A missing file is only found after settle: the edit turns red and no path is taken.
    settle();
    EXPECT_EQ(DWORD(edit("Light filter background image path")->tcGetTextColor()), 255u) << "a missing file";
    EXPECT_EQ(std::string(filter->GetFilePath()), "");
}

// The loading thread tells of the background while it holds the picture, which the page's status
// reads: it asks the window to refresh the page rather than set the status itself, which waited
// for the window's thread while that thread, reading the status, waited for the picture.
TEST_F(picLightFilterPageTest, AnArrivedBackgroundIsToldWithoutWaitingForTheWindowsThread)
{
    // HeldLoads keeps loads waiting until open(); the static counter gives each run in the process
    // its own file name.
    pic::test::HeldLoads held;
    static int runs = 0;
    const std::string file =
        pictest::writeFile("background-" + std::to_string(++runs) + ".hold", pic::test::HeldLoads::file(8192));
    buildPage();
    {
        // The worker's look waits as on a share that stopped answering, however fast it would be.
        pic::test::HeldStats share(file);
        type(edit("Light filter background image path"), file.c_str());
        EXPECT_TRUE(share.awaitWaiting()) << "no worker looks at the file";
        EXPECT_EQ(std::string(filter->GetFilePath()), "") << "not taken before a worker found the file";
        EXPECT_FALSE(share.holderLooked()) << "the window's thread looked at the file";
    }
    settle();
    EXPECT_EQ(status(), "Loading background image...");

    held.open();
    // This thread takes no message meanwhile.
    picGuiImageObject* picture = filter->GetCurveEditor().GetPicture().Get();
    ASSERT_NE(picture, nullptr);
    // This thread pumps no messages during the wait, so a load that needed the window's thread
    // would run into the 30 s limit.
    EXPECT_TRUE(vbDnWait(picture, vbDnLoad, 30000, false)) << "the load waits for the window's thread";
    // The pump delivers the loader's request; the window then records "changed" with the filter's
    // name and the rebuilt page reads the loaded size.
    pump();
    ASSERT_FALSE(wnd.calls().empty());
    EXPECT_EQ(wnd.calls().back(), "changed " + std::string(filter->GetName()));
    CRect rect(0, 0, 400, 300);
    filter->BuildPropertyPage(&wnd, &window->container, rect, true);
    EXPECT_EQ(status(), "Background image size: width=1 pixels, height=1");
}

// A background chosen through "..." is told on the status row at once, as a typed one is: the row
// kept "No background image..." while the picture loaded, and for good where no load was needed (a
// picture that another page had loaded already).
TEST_F(picLightFilterPageTest, AChosenBackgroundIsToldAtOnce)
{
    pic::test::HeldLoads held;
    static int runs = 0;
    const std::string file =
        pictest::writeFile("chosen-" + std::to_string(++runs) + ".hold", pic::test::HeldLoads::file(8192));
    buildPage();
    ASSERT_EQ(status(), "No background image...");

    guiButton* choose = nullptr;
    // The loop stops at the first button whose tooltip begins with the choose text.
    for (int i = 1; i <= window->container.GetLength() && !choose; ++i) {
        auto* button = dynamic_cast<guiButton*>(window->container.GetControl(i));
        if (button && std::string(button->tcGetToolTip()).rfind("Choose a background image", 0) == 0)
            choose = button;
    }
    ASSERT_NE(choose, nullptr);
    // The queued answer stands in for the file dialog's choice when the click opens it.
    wnd.fileAnswers.push_back(file);
    CRect r;
    choose->GetWindowRect(&r);
    plat::headless::click(r.CenterPoint().x, r.CenterPoint().y);
    pump();
    // Path and loading status show straight after the click, before the held load is let go; the
    // wait then lets the load end before TearDown.
    EXPECT_EQ(std::string(filter->GetFilePath()), file);
    EXPECT_EQ(status(), "Loading background image...");
    held.open();
    EXPECT_TRUE(filter->GetCurveEditor().GetPicture().WaitLoad(30000));
    pump();
}

// The projects and images that use a filter have their work made again, and their pages built
// anew, when the filter is renamed or deleted: their results and filter boxes followed neither.
// A project that uses another filter is left alone.
TEST_F(picLightFilterPageTest, RenamingOrDeletingAUsedFilterMakesTheWorkThatUsesItAgain)
{
    using namespace pic::test;
    // Tree: tree holds projects, which holds both filters, user, through (holding image) and
    // unrelated, so the filter's users are found from the directory's root.
    TestNodePtr tree = makeNode("tree", "tree-");
    TestNodePtr projects = makeNode("root", "root-");
    attach(tree, projects);
    attach(projects, filter.Get());
    FilterPtr other = newFilter();
    attach(projects, other.Get());
    wnd.directory.SetTreeRoot(tree);
    picNodePtr user = picProject::Make();
    picNodePtr through = picProject::Make();
    picNodePtr image = picSourceImage::Make();
    picNodePtr unrelated = picProject::Make();
    attach(projects, user);
    attach(projects, through);
    attach(through, image);
    attach(projects, unrelated);
    // Each node is cast to picImageHolder and one channel's key set to the filter's tree path;
    // user and image use this filter, unrelated the other.
    auto use = [](picNode* node, int channel, picLightFilter* f) {
        auto* holder = static_cast<picImageHolder*>(node);
        picChannelFilter slot = holder->GetChannel(channel);
        slot.SetKey(f->GetPath());
        holder->SetChannel(channel, slot);
    };
    use(user, 2, filter.Get());
    use(image, 1, filter.Get());
    use(unrelated, 2, other.Get());

    buildPage();
    const struct {
        const char* what;
        std::function<void()> act;
    } changes[] = {
        {"renamed", [&] { type(edit("Light filter name"), "Long pass 590"); }},
        {"deleted",
            [&] {
                plat::setMessageBoxAnswer(IDYES);
                filter->OnMenuCommand(&wnd, "Delete");
            }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // Stamps are read anew before each change, and rename runs before delete so the renamed
        // path is the one deletion must still find.
        const uint64_t work[] = {user->GetWorkStamp(), through->GetWorkStamp(), unrelated->GetWorkStamp()};
        const uint64_t display[] = {user->GetDisplayStamp(), image->GetDisplayStamp(), unrelated->GetDisplayStamp()};
        c.act();
        EXPECT_GT(user->GetWorkStamp(), work[0]);
        EXPECT_GT(through->GetWorkStamp(), work[1]) << "through its checked image";
        EXPECT_EQ(unrelated->GetWorkStamp(), work[2]);
        EXPECT_GT(user->GetDisplayStamp(), display[0]);
        EXPECT_GT(image->GetDisplayStamp(), display[1]);
        EXPECT_EQ(unrelated->GetDisplayStamp(), display[2]);
    }
    // After the delete four children remain: the other filter, user, through and unrelated.
    EXPECT_EQ(projects->GetChildCount(), 4) << "the filter is gone";
    // The fixture's filter is let go before the tree is destroyed, so TearDown finds none to drop
    // a page for.
    filter = FilterPtr();
    wnd.directory.SetTreeRoot(nullptr);
    tree->Destroy();
}

} // namespace
