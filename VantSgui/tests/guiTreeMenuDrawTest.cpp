/*
 * Tests for the menu drawing engine, run through the MenuTest fixture. Each test loads markup into
 * a root node, shows it in the menu, pumps the host window's messages and then checks two things:
 * the calls the engine made to the fake host (host.calls, host.log) and the rows, sizes, status
 * and styles the engine reports. Tests clear host.log just before the step they check, so only
 * that step's calls count. Some tests run worker threads against the engine while the test's
 * thread pumps messages. These check that update requests are merged and that texts changed during
 * layout are read whole.
 */
#include "MenuTestKit.h"

#include "vbIcon.h"
#include "vbIconTestUtil.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using gui::test::FakeContainer;
using gui::test::MenuTest;
using gui::test::MessageCounter;
using Lines = std::vector<std::string>;

// Fixture alias: the tests below share MenuTest's host window, engine (menu) and fake host under
// one suite name.
class MenuModel : public MenuTest {};

TEST_F(MenuModel, RequestsShareOneMessageAndOnePass)
{
    guiTreeNodePtr root = load("<item name=a text=a/>");
    show(root.Get());
    // The counter starts after show, so only the requests made below are counted.
    MessageCounter counter(hostWindow->GetSafeHwnd());
    host.log.clear();
    menu->UpdateTree(false);
    menu->Redraw(false);
    // Together with the update and redraw above, 200 more requests come from 4 threads, all before
    // any pump. They must merge into one posted message and one root-update pass.
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([this] {
            for (int i = 0; i < 50; ++i)
                menu->UpdateTree(false);
        });
    for (std::thread& w : workers)
        w.join();
    // Pumping only after join means every request is already pending when the queue is handled.
    pump();
    EXPECT_EQ(counter.count(guiTreeMsgPostedUpdate), 1);
    EXPECT_EQ(host.calls("onTreeRootUpdate").size(), 1u);
}

TEST_F(MenuModel, CommandsSelectTheLastOnlyAndCountZeroActsOnNothing)
{
    guiTreeNodePtr root = load("<item name=a text=a/><item name=b text=b/><item name=c text=c/>");
    show(root.Get());
    guiTreeNodePtr a, c;
    // Child positions start at 1: position 1 is a and position 3 is c.
    root->GetChild(1, &a);
    root->GetChild(3, &c);
    host.log.clear();
    IguiTreeNode* pathA[] = {a.Get()};
    IguiTreeNode* pathC[] = {c.Get()};
    // A count of 0 is refused even though the path array holds a valid node.
    EXPECT_FALSE(menu->PostCmdNodes(guiTreeCmd_Select, pathA, 0));
    EXPECT_TRUE(menu->PostCmdNodes(guiTreeCmd_Select, pathA, 1));
    // Two selections are posted before one pump. Only the last one, c, reaches the host, and
    // GetSelection gives c's position, 3.
    EXPECT_TRUE(menu->PostCmdNodes(guiTreeCmd_Select, pathC, 1));
    pump();
    EXPECT_EQ(host.calls("onItemSelected"), Lines{"onItemSelected c 0 0"});
    EXPECT_EQ(menu->GetSelection(), 3);
    EXPECT_TRUE(menu->IsSelected(c.Get()));
    EXPECT_FALSE(menu->IsSelected(a.Get()));

    // A node outside the level is never selected, also with the selection on a help part.
    guiTreeNodePtr stranger = gui::test::makeNode("x");
    EXPECT_FALSE(menu->IsSelected(stranger.Get()));
    // A negative value is stored in the root. After an update it is reported unchanged, not
    // clamped like the value 7 in the next test.
    root->MemorizeSelected(-3);
    menu->UpdateTree(false);
    pump();
    EXPECT_EQ(menu->GetSelection(), -3);
    EXPECT_FALSE(menu->IsSelected(stranger.Get()));
}

TEST_F(MenuModel, AnExpandCommandWithoutPopupEndsAfterFewMessages)
{
    guiTreeNodePtr root = load("<item name=a text=a><item name=b text=b><item name=c/></item></item>");
    show(root.Get());
    guiTreeNodePtr a, b, c;
    root->GetChild(1, &a);
    a->GetChild(1, &b);
    b->GetChild(1, &c);
    MessageCounter counter(hostWindow->GetSafeHwnd());
    // The path lists the deepest node first: c, then its parent b, then a.
    IguiTreeNode* path[] = {c.Get(), b.Get(), a.Get()};
    menu->PostCmdNodes(guiTreeCmd_Expand, path, 3);
    // Twenty pumps give any follow-up messages time to appear. The expand must still settle at no
    // more than 3 posted updates.
    for (int i = 0; i < 20; ++i)
        pump();
    EXPECT_LE(counter.count(guiTreeMsgPostedUpdate), 3);
    EXPECT_GE(host.calls("createPopupCtrl").size(), 1u);
}

TEST_F(MenuModel, SelectionKeptInTheRootIsClampedAndReported)
{
    FakeContainer owner;
    guiTreeNodePtr root = load("<item name=a text=a/><item name=b text=b/><item name=c text=c/>");
    root->SetContainer(&owner, false);
    // The root remembers position 7, but only 3 items exist. At show the selection is clamped to
    // the last item, c, at position 3.
    root->MemorizeSelected(7);
    show(root.Get());
    EXPECT_EQ(menu->GetSelection(), 3);
    EXPECT_EQ(host.calls("onItemSelected"), Lines{"onItemSelected c 0 1"});
    const std::vector<std::string> asked = owner.Calls();
    // The owner container is told of the selection too. The leading space in the expected line is
    // part of the match.
    EXPECT_NE(std::find(asked.begin(), asked.end(), " onSelect c 0"), asked.end());
    EXPECT_EQ(host.calls("onItemExpanded"), Lines{"onItemExpanded root 1"});

    // The old root is reported collapsed once, the new one expanded at its first layout.
    guiTreeNodePtr other = load("<item name=z text=z/>");
    other->SetName("other");
    host.log.clear();
    // SetRoot gives true for a new root and false when the same root is set again.
    EXPECT_TRUE(menu->SetRoot(other.Get()));
    EXPECT_FALSE(menu->SetRoot(other.Get()));
    pump();
    // A second update after the swap triggers the new root's first layout, where its expand report
    // comes.
    menu->UpdateTree(false);
    pump();
    EXPECT_EQ(host.calls("onItemCollapsed"), Lines{"onItemCollapsed root 1"});
    EXPECT_EQ(host.calls("onItemExpanded"), Lines{"onItemExpanded other 0"});
    // Detaches the stack-allocated owner from the root before the test ends, so the root keeps no
    // pointer to it.
    root->SetContainer(nullptr, false);
}

// One layout case: host width limit, host filter mask, the expected item rectangles in item order,
// and the expected content size.
struct LayoutCase {
    const char* name;
    const char* markup;
    int widthMax;
    LONG mask;
    std::vector<CRect> rows;
    CSize size;
};

// Worked numbers: "abc" is 3 x 7 + 6 = 27 wide and 13 + 2 = 15 high. A check or radio row adds 20
// width and 1 height. A submenu item adds 7 to the content width but not to its row. A separator
// row is 0 wide and 8 + 2 = 10 high. With limit 6, measuring at 20 wraps "a a" onto two 13 px
// lines (28 high). With mask 2 only b, with filtermask 3 and text "a" (13 wide), remains.
TEST_F(MenuModel, LayoutGivesRowsAndContentSize)
{
    // Test font: 7 px a character, 13 high; default spacing 2, separator 8, width limit 200.
    const LayoutCase cases[] = {
        {"plain", "<item name=a text=abc/>", 0, 0, {{0, 0, 27, 15}}, {27, 15}},
        {"check and radio", "<check name=a text=abc/><radio name=b text=ab/>", 0, 0, {{0, 0, 47, 16}, {0, 16, 40, 32}},
            {47, 32}},
        {"submenu", "<item name=a text=abc><item name=x/></item><item name=b text=a/>", 0, 0,
            {{0, 0, 27, 15}, {0, 15, 13, 30}}, {34, 30}},
        {"separator", "<item name=a text=abc/><sep/><item name=b text=a/>", 0, 0,
            {{0, 0, 27, 15}, {0, 15, 0, 25}, {0, 25, 13, 40}}, {27, 40}},
        {"host limit raises the width", "<item name=a text=abc/>", 150, 0, {{0, 0, 27, 15}}, {150, 15}},
        {"a limit under 20 measures with 20", "<item name=a text='a a'/>", 6, 0, {{0, 0, 13, 28}}, {13, 28}},
        {"sorted", "<itemcfg sortedchildren=1/><item name=b text=bb/><item name=a text=A/><item name=c text=cccc/>",
            0, 0, {{0, 0, 13, 15}, {0, 15, 20, 30}, {0, 30, 34, 45}}, {34, 45}},
        {"filter", "<item name=a text=abc filtermask=1/><item name=b text=a filtermask=3/>", 0, 2,
            {{0, 0, 13, 15}}, {13, 15}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case makes the host's width limit and filter mask, set next, apply at
        // the first layout.
        destroyEngine();
        makeEngine(false);
        host.widthMax = c.widthMax;
        host.filterMask = c.mask;
        guiTreeNodePtr root = load(c.markup);
        show(root.Get());
        // ASSERT stops the case before rows are indexed when the count is wrong.
        ASSERT_EQ(menu->GetItemCount(), static_cast<int>(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(menu->GetItemRect(static_cast<int>(i) + 1), c.rows[i]) << i;
        EXPECT_EQ(menu->GetSize(), c.size);
    }
}

TEST_F(MenuModel, IconsWidenEveryRow)
{
    gui::test::loadHourglass();
    const std::string icon = vbIconHOURGLASS;
    guiTreeNodePtr root =
        load("<item name=a text=abc icon='" + icon + "' helpicon='" + icon + "'/><item name=b text=abc/>");
    show(root.Get());
    menu->UpdateTree(false);
    pump();
    // Row 1 carries both icons and is 18 high. Row 2 has no icon but is still wider than the plain
    // 27 of the layout cases, so the icons widen every row.
    EXPECT_EQ(menu->GetItemRect(1), CRect(0, 0, 44 + 21, 18));
    EXPECT_EQ(menu->GetItemRect(2), CRect(0, 18, 25 + 21, 33));
}

// Icons still on their way at the first layout have their room already: the menu keeps its size
// whenever they arrive.
TEST_F(MenuModel, IconsOnTheirWayHaveTheirRoomFromTheFirstLayout)
{
    // The icon is a local file that the loader has not read when the menu is first laid out.
    const std::string icon = vbicontest::writeFile("menu-late.ico", vbicontest::stillIcon());
    guiTreeNodePtr root =
        load("<item name=a text=abc icon='" + icon + "' helpicon='" + icon + "'/><item name=b text=abc/>");
    show(root.Get());
    EXPECT_EQ(menu->GetItemRect(1), CRect(0, 0, 44 + 21, 18));
    EXPECT_EQ(menu->GetItemRect(2), CRect(0, 18, 25 + 21, 33));
    // A separate vbIcon loads the same URL and waits up to 10 s. After the next pump the rows must
    // be exactly as they were before the icon arrived.
    vbIcon arrived(nullptr, CSize(16, 16));
    arrived.SetUrl(icon.c_str(), CSize(16, 16), vbDnPriority1);
    ASSERT_TRUE(arrived.WaitLoad(10000, vbDnPriority1).IsValid());
    pump();
    EXPECT_EQ(menu->GetItemRect(1), CRect(0, 0, 44 + 21, 18));
    EXPECT_EQ(menu->GetItemRect(2), CRect(0, 18, 25 + 21, 33));
}

TEST_F(MenuModel, LoadingRootKeepsTheMenuAndALoadedEmptyOneAsksToClose)
{
    guiTreeNodePtr root = gui::test::makeNode("root");
    show(root.Get());
    // A root that is not loaded and has no children shows the loading status. It does not ask the
    // host to close and still gets one root-update pass.
    EXPECT_EQ(std::string(menu->GetStatusText()), "Loading...");
    EXPECT_TRUE(host.calls("askCloseCtrl").empty());
    EXPECT_EQ(host.calls("onTreeRootUpdate").size(), 1u);

    // Once the root is marked loaded with no children, the status clears and the host is asked to
    // close.
    root->SetLoadState(true, true);
    menu->UpdateTree(false);
    pump();
    EXPECT_EQ(std::string(menu->GetStatusText()), "");
    EXPECT_EQ(host.calls("askCloseCtrl"), Lines{"askCloseCtrl 0"});

    host.log.clear();
    // Forcing has-children keeps a loaded empty root from asking to close.
    root->SetForceHasChildren(true);
    menu->UpdateTree(false);
    pump();
    EXPECT_TRUE(host.calls("askCloseCtrl").empty());

    struct Case {
        ULONG code;
        const char* status;
    };
    // With the first code the status reads "Error during download :", a newline, then the error
    // text. With the second code the status stays empty.
    for (Case c : {Case{0x80004005, "Error during download :\nno such menu"}, Case{0x80004004, ""}}) {
        root->SetDnError(c.code, "no such menu");
        menu->UpdateTree(false);
        // The load state is set after the update request but before the pump, so the pass sees
        // both the error and the loaded state.
        root->SetLoadState(true, true);
        pump();
        EXPECT_EQ(std::string(menu->GetStatusText()), c.status);
    }
}

TEST_F(MenuModel, RowsScrollIntoViewByTheirDistance)
{
    std::string markup;
    for (int i = 0; i < 40; ++i)
        markup += "<item name=i" + std::to_string(i) + " text=abcdef/>";
    guiTreeNodePtr root = load(markup);
    hostWindow->treeRect = CRect(0, 0, 100, 62);
    host.treeRectGiven = RECT{0, 0, 100, 62};
    show(root.Get());
    // Forty rows of 15: row 10 spans 135 to 150, and 48 = 6 x 7 + 6 for "abcdef".
    ASSERT_EQ(menu->GetItemRect(10), CRect(0, 135, 48, 150));
    guiTreeNodePtr child;

    struct Case {
        int pos;
        const char* ask;
    };
    // Rows of 15: row 10 ends at 150, the tree shows 60 rows of pixels below its top line.
    const Case cases[] = {
        {10, "askOffsetChange 0 90 100 60"},
        {9, ""},
        {2, "askOffsetChange 0 15 100 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        root->GetChild(c.pos, &child);
        IguiTreeNode* path[] = {child.Get()};
        host.log.clear();
        menu->PostCmdNodes(guiTreeCmd_MakeVisible, path, 1);
        pump();
        const Lines asked = host.calls("askOffsetChange");
        // An empty ask string means no askOffsetChange call is expected.
        EXPECT_EQ(asked, *c.ask ? Lines{c.ask} : Lines{});
    }
}

TEST_F(MenuModel, StylesResolveThroughDefaultHostAndNames)
{
    guiTreeNodePtr root = load("<item name=a text=a/>");
    show(root.Get());
    const guiTreeAspectEngine& e = menu->GetAspectEngine();
    EXPECT_EQ(e.GetTextColor(), 0x80000012u);
    EXPECT_EQ(e.GetSelTextColor(), 0x8000000Eu);
    EXPECT_EQ(e.GetOverTextColor(), static_cast<DWORD>(RGB(138, 43, 226)));
    EXPECT_EQ(e.GetCaptionColor(), 0x80000009u);
    EXPECT_EQ(e.GetCaptionShadowColor(), 0x80000011u);
    EXPECT_EQ(e.GetBack().GetNoGradColor(), 0x8000000Fu);
    EXPECT_EQ(e.GetSelBack().GetNoGradColor(), 0x8000000Du);
    EXPECT_EQ(e.GetFont().GetSize(), -12);
    EXPECT_TRUE(e.GetSelFont().GetBold());
    EXPECT_EQ(e.GetCaptionFont().GetSize(), -14);
    EXPECT_TRUE(e.GetCaptionBack().GetGradVert());
    EXPECT_EQ(e.GetCaptionBack().GetGradStart(), 0x80000002u);
    EXPECT_EQ(e.GetCaptionBack().GetGradEnd(), 0u);
    EXPECT_EQ(e.GetBtnRectColor(), 0x80000010u);
    EXPECT_EQ(e.GetBtnTextColor(), 0x80000008u);
    EXPECT_EQ(e.GetCheckBtnRectColor(), 0x80000008u);
    EXPECT_EQ(e.GetCheckBtnTextColor(), 0x80000008u);
    EXPECT_EQ(e.GetSepHeight(), 8);
    EXPECT_EQ(e.GetSpacingHeight(), 2);
    EXPECT_EQ(e.GetSzIcon(), CSize(16, 16));
    EXPECT_EQ(e.GetWidthMax(), 200);
    EXPECT_EQ(std::string(e.GetLoadingIcon()), vbIconHOURGLASS);

    // With both names the lookup succeeds through "treemenu.default". Limited to the first name
    // "x", it fails.
    vbString names[] = {"x", "treemenu.default"};
    guiTreeAspectRef found;
    EXPECT_TRUE(e.GetAspect(names, 2, &found, true));
    EXPECT_FALSE(e.GetAspect(names, 1, nullptr, true));
}

// A root that records the style names it is asked for.
class NamesNode : public guiTreeNode {
public:
    // Records each name asked and then defers to the base lookup, so the engine sees normal
    // results.
    bool GetAspect(const char* name, guiTreeAspectRef* out) const override
    {
        asked.emplace_back(name);
        return guiTreeNode::GetAspect(name, out);
    }
    // Mutable because the recording GetAspect is const.
    mutable Lines asked;
};

vbRefPtr<NamesNode, &CLSID_guiTreeNode> namesRoot(const char* childClass)
{
    auto* node = new NamesNode();
    vbRefPtr<NamesNode, &CLSID_guiTreeNode> held(node);
    // The Release pairs with the reference taken at construction, leaving held as the owner.
    node->Release();
    node->Create();
    node->SetName("root");
    // The children class "R" and the engine's aspect name "N", set in the test, are the parts the
    // name cascade combines.
    node->SetChildrenClass("R");
    node->SetLoadState(true, false);
    guiTreeNodePtr child = gui::test::makeNode("a");
    child->SetVisible(true);
    child->SetText("a");
    // The child's class is "K" in one case and empty in the others.
    child->SetClass(childClass);
    node->AddChild(child.Get(), 1);
    return held;
}

// Answers one style record, with a font, for every engine.
struct OneRecord : sIguiTreeAspectGet {
    OneRecord()
    {
        guiFont font(nullptr, false);
        font.SetSize(-12, false);
        aspect->SetFont(font, false);
    }
    // Hands every engine the same record, whatever engine asks.
    IguiTreeAspect* GetAspect(guiTreeAspectEngine*) override { return aspect.Get(); }
    // Lookup by name always fails, so only the default record comes from here.
    bool GetAspect(guiTreeAspectEngine*, const vbString*, int, guiTreeAspectRef*) override { return false; }
    vbRefPtr<guiTreeAspect, &CLSID_guiTreeAspect> aspect = gui::test::makeAspect("host");
};

TEST_F(MenuModel, StyleNamesFollowTheCascade)
{
    OneRecord hostRecord;
    guiTreeAspectEngine hostEngine(&hostRecord, nullptr, nullptr);
    struct Case {
        const char* name;
        bool popup;
        bool withHostEngine;
        const char* childClass;
        Lines names;
    };
    // Names are tried most specific first. Each prefix ("popup.treemenu.", "popup.", "treemenu.",
    // "") is tried on "N.R", then "R", then "N", then alone. Without a popup only the two prefixes
    // without "popup" remain.
    const Case cases[] = {
        {"popup", true, false, "",
            {"popup.treemenu.N.R", "popup.N.R", "treemenu.N.R", "N.R", "popup.treemenu.R", "popup.R", "treemenu.R", "R",
                "popup.treemenu.N", "popup.N", "treemenu.N", "N", "popup.treemenu", "popup", "treemenu", ""}},
        {"no popup", false, false, "", {"treemenu.N.R", "N.R", "treemenu.R", "R", "treemenu.N", "N", "treemenu", ""}},
        {"host engine", false, true, "", {"treemenu.N.R", "N.R", "treemenu.R", "R"}},
        {"item class", false, true, "K",
            {"treemenu.N.R", "N.R", "treemenu.R", "R", "treemenu.N.K", "N.K", "treemenu.K", "K"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destroyEngine();
        makeEngine(c.popup, c.withHostEngine ? &hostEngine : nullptr);
        menu->SetAspectName("N");
        auto root = namesRoot(c.childClass);
        show(root.Get());
        // Only the first names asked are compared, so any lookups that follow are not checked.
        ASSERT_GE(root->asked.size(), c.names.size());
        EXPECT_EQ(Lines(root->asked.begin(), root->asked.begin() + static_cast<long>(c.names.size())), c.names);
    }

    // What the host's engine sets wins over the default record.
    hostRecord.aspect->SetTextColor(vbColor(RGB(1, 2, 3)), false);
    // After the host record's colour changes, the host engine is reset and a full update
    // requested. The last case's engine must then report that colour.
    hostEngine.Reset();
    menu->UpdateTree(true);
    pump();
    EXPECT_EQ(static_cast<DWORD>(menu->GetAspectEngine().GetTextColor()), static_cast<DWORD>(RGB(1, 2, 3)));
}

TEST_F(MenuModel, DestroyedByTheHostDuringThePassIsDeletedOnceAfterIt)
{
    guiTreeNodePtr root = load("<item name=a text=a/><item name=b text=b/>");
    root->MemorizeSelected(1);
    // The callback runs for each host call. On the selection report it clears the window's and the
    // fixture's pointers before Destroy, so nothing later reaches the dying engine through them.
    host.during = [this](const std::string& line) {
        if (line.rfind("onItemSelected", 0) == 0 && menu) {
            hostWindow->engine = nullptr;
            guiTreeMenuDraw* dying = menu;
            menu = nullptr;
            dying->Destroy();
        }
    };
    menu->SetTreeRect(hostWindow->treeRect, false);
    menu->SetRoot(root.Get());
    pump();
    ASSERT_EQ(menu, nullptr);
    // The selection report must be the last host call: the pass makes no call after the engine is
    // destroyed.
    EXPECT_EQ(host.log.back(), "onItemSelected a 0 0") << "no host call after the destruction";
    // The root no longer knows the engine.
    root->AspectListChange();
    root->UpdateChildren();
    pump();
    EXPECT_EQ(host.log.back(), "onItemSelected a 0 0");
}

// Download workers replace an item's texts while the host's thread sorts, lays out and paints the
// menu: the engine must never read a text that is being replaced (with the sanitizer such a read is
// a use of freed memory), and the row ends as wide as the wider of the last texts.
TEST_F(MenuModel, AWorkerChangingTextsWhileTheMenuIsLaidOutIsReadWhole)
{
    hostWindow->drawing = true;
    guiTreeNodePtr root = load("<itemcfg sortedchildren=1/><item name=a text=a/><item name=z text=0/>");
    show(root.Get());
    guiTreeNodePtr changing;
    // The watched node is child 1, while the width check reads row 2.
    ASSERT_TRUE(root->GetChild(1, &changing));
    std::atomic<bool> running;
    std::thread worker = gui::test::changeTexts(changing, running);
    std::vector<LONG> odd;
    while (running) {
        hostWindow->Invalidate(FALSE);
        pump();
        // The test font gives a text of n letters a row 7 n + 6 wide.
        const LONG width = menu->GetItemRect(2).Width();
        // A one-letter text gives 13. Anything narrower, or not 6 more than a multiple of 7, means
        // a text was read while it was being replaced.
        if (width < 13 || (width - 6) % 7 != 0)
            odd.push_back(width);
    }
    worker.join();
    pump();
    // The streamed value is built only when the expectation fails, so front() is never called on
    // an empty vector.
    EXPECT_TRUE(odd.empty()) << odd.front();
    // The final width comes from the text the helper gives for the last change index, at 7 per
    // letter plus 6.
    EXPECT_EQ(menu->GetItemRect(2).Width(), LONG(7 * gui::test::changingText(gui::test::kTextChanges + 6).size() + 6));
}

} // namespace
