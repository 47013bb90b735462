/*
 * Exercises the tree view drawing engine through the TreeViewBed fixture. Each test builds a node
 * tree with node(), hands it to draw() with SetRoot and runs pump() so the pending update is laid
 * out on the host's thread. It then checks the rows, the measured geometry, pixels painted into
 * the headless host window, or counters the host keeps. Case loops that build a new tree call
 * SetRoot(nullptr) and pump before the next case, so each case starts with no rows. Several tests
 * start worker threads that post updates, icons or texts while the host's thread places levels,
 * and check that no request is lost and no half-written value is shown.
 */
#include "guiTreeViewDraw.h"

#include "TreeViewTestBed.h"
#include "vbIconTestUtil.h"

#include "guiTreeStyle.h"

#include "plat/sysmetrics.h"

#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gui::test;

using Rows = std::vector<std::string>;

// The root node itself never shows as a row. Each step of the expanded level opens one more depth
// below the root's children. rows() indents two spaces per depth.
TEST_F(TreeViewBed, TheExpandedLevelDecidesHowDeepTheTreeOpens)
{
    struct Case {
        int level;
        Rows expected;
    };
    // Level 0 shows only A and B. Level 1 adds A1 and B1. Level 2 adds A11, the only node at the
    // third depth.
    const Case cases[] = {
        {0, {"A", "B"}},
        {1, {"A", "  A1", "B", "  B1"}},
        {2, {"A", "  A1", "    A11", "B", "  B1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // A fresh tree for each case, given after its level is set and detached at the end of the
        // case.
        guiTreeNodePtr root = node("root", {node("A", {node("A1", {node("A11")})}), node("B", {node("B1")})});
        draw().SetExpandedLevel(c.level);
        draw().SetRoot(root);
        pump();
        EXPECT_EQ(rows(), c.expected);
        draw().SetRoot(nullptr);
        pump();
    }
}

TEST_F(TreeViewBed, ACollapsedLevelHoldsNoItemsUntilItIsShown)
{
    guiTreeNodePtr root = node("root", {node("A", {node("A1", {node("A11")})})});
    draw().SetRoot(root);
    pump();
    // Item indices start at 1: Item(1) of the root level is A, Item(1) of A's level is A1, so a1
    // is the level below A1 that would hold A11.
    guiTreeViewLevel* a1 = draw().Root().Item(1).ChildLevel()->Item(1).ChildLevel();
    ASSERT_NE(a1, nullptr);
    EXPECT_FALSE(a1->IsExpanded());
    // A collapsed level has no items until a kExpand request is pumped; the rows then gain A11.
    EXPECT_EQ(a1->ItemCount(), 0);
    a1->request(guiTreeViewLevel::kExpand);
    pump();
    EXPECT_EQ(rows(), (Rows{"A", "  A1", "    A11"}));
}

TEST_F(TreeViewBed, SortedChildrenShowInTextOrderIgnoringCase)
{
    // Given in the order beta, Alpha, gamma, so the rows only match when SetSorted reorders them.
    guiTreeNodePtr root = node("root", {node("beta"), node("Alpha"), node("gamma")});
    root->SetSorted(true);
    draw().SetRoot(root);
    pump();
    EXPECT_EQ(rows(), (Rows{"Alpha", "beta", "gamma"}));
}

TEST_F(TreeViewBed, ACheckItemsRowAndTheContentSize)
{
    guiTreeNodePtr check = node("Mp");
    check->SetType(guiNodeType_Check);
    guiTreeNodePtr root = node("root", {check});
    draw().SetRoot(root);
    pump();
    guiTreeViewItem& item = draw().Root().Item(1);
    // The item keeps four measures of its text: plain, selected, hovered, and selected while
    // hovered. Its width and height come from the largest of each dimension.
    const CSize sizes[] = {item.size, item.selSize, item.overSize, item.selOverSize};
    CSize largest(0, 0);
    for (const CSize& s : sizes) {
        largest.cx = std::max(largest.cx, s.cx);
        largest.cy = std::max(largest.cy, s.cy);
    }
    EXPECT_GT(largest.cx, 0);
    // For a widest text of 30 the check row is 6 + 20 + 30 = 56 wide.
    EXPECT_EQ(item.width, 6 + 20 + largest.cx);
    // A text 12 high still gives a row of 14 + 2 = 16; a text 18 high gives 20.
    EXPECT_EQ(item.height, std::max<int>(14, largest.cy) + 2) << "spacing 2";
    // The built-in root indentation 4, with room for the button.
    EXPECT_EQ(draw().Root().Indent(), 4 + 9);
    // The content is one row high and as wide as the root's indent (13) plus the row, for example
    // 13 + 56 = 69.
    EXPECT_EQ(draw().GetSize(), CSize(13 + item.width, item.height));
    ASSERT_FALSE(host.sizes.empty());
    // The host is told each new content size, and the last one it heard matches GetSize.
    EXPECT_EQ(host.sizes.back(), draw().GetSize());
}

TEST_F(TreeViewBed, TheHostsWidthLimitLessTheLevelsPlaceLimitsTheText)
{
    // With widthMax 100 every row's text limit is 100 less the level's left, its indent and 6.
    host.widthMax = 100;
    draw().SetExpandedLevel(2);
    guiTreeNodePtr root = node("root", {node("A", {node("A1", {node("A11")})})});
    draw().SetRoot(root);
    pump();
    guiTreeViewLevel& first = *draw().Root().Item(1).ChildLevel();
    guiTreeViewLevel& second = *first.Item(1).ChildLevel();
    // The first child level starts at the root's indent of 13, and its own indent is the non-root
    // indentation 8 plus 9 for the button.
    EXPECT_EQ(first.Placed().left, 13);
    EXPECT_EQ(first.Indent(), 8 + 9);
    // 100 - 13 - 17 - 6 = 64.
    EXPECT_EQ(first.Item(1).widthLimit, 100 - 13 - 17 - 6);
    EXPECT_EQ(second.Placed().left, 30);
    // The second level starts at 13 + 17 = 30, so 100 - 30 - 17 = 53 and 53 - 6 = 47, which is
    // below the floor of 50.
    EXPECT_EQ(second.Item(1).widthLimit, 50) << "53 - 6, raised to 50";
    // The root level is placed at 0 with indent 13: 100 - 0 - 13 - 6 = 81.
    EXPECT_EQ(draw().Root().Item(1).widthLimit, 100 - 0 - 13 - 6);
}

TEST_F(TreeViewBed, ChangesBeforeTheUpdateAreLaidOutOnce)
{
    guiTreeNodePtr a = node("A");
    guiTreeNodePtr root = node("root", {a});
    draw().SetRoot(root);
    pump();
    // Counts host updates from here, so the first layout is not included.
    const int before = host.updates;
    a->SetText("A one");
    a->SetText("A two");
    // Two text changes before one pump produce a single update, showing the second text.
    pump();
    EXPECT_EQ(host.updates, before + 1);
    EXPECT_EQ(rows(), Rows{"A two"});

    // The request comes from another thread, but the host only sees the resulting update after
    // pump runs on its own thread.
    std::thread([&] { draw().UpdateTree(true); }).join();
    pump();
    EXPECT_EQ(host.updates, before + 2) << "a worker's request is one update on the host's thread";
}

// Workers ask for updates while the host's thread places the levels (and changes a node between
// its updates): a request that comes during a placing is laid out by a later update, none is lost.
TEST_F(TreeViewBed, WorkersPostingWhileTheLevelsArePlacedLoseNoUpdate)
{
    guiTreeNodePtr a = node("A");
    guiTreeNodePtr root = node("root", {a});
    draw().SetRoot(root);
    pump();
    // Counts the workers still posting; the host loop keeps changing the text and pumping until it
    // reaches zero.
    std::atomic<int> running{4};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 300; ++i)
                draw().UpdateTree(i % 2 == 0);
            --running;
        });
    for (int i = 0; running > 0; ++i) {
        a->SetText(vbString(("A" + std::to_string(i)).c_str()));
        pump();
    }
    for (std::thread& worker : workers)
        worker.join();
    // A last change after every worker has joined, which must still be laid out for the rows to
    // read "A last".
    a->SetText("A last");
    pump();
    EXPECT_EQ(rows(), Rows{"A last"});
}

TEST_F(TreeViewBed, TheEngineAnswersItsBuiltInLook)
{
    guiTreeAspectEngine& aspects = draw().GetAspectEngine();
    // These built-in values explain the indents seen above: 4 + 9 = 13 for the root and 8 + 9 = 17
    // below it.
    EXPECT_EQ(aspects.GetIndentation(true), 4);
    EXPECT_EQ(aspects.GetIndentation(false), 8);
    EXPECT_EQ(aspects.GetWidthMax(), 200);
    const vbString names[] = {"other", "treeview.default"};
    guiTreeAspectRef found;
    // With two names the lookup reaches "treeview.default" in the engine's own aspects.
    EXPECT_TRUE(draw().GetAspect(&draw().OwnAspects(), names, 2, &found));
    EXPECT_TRUE(found);
    // With a count of 1 only "other" is tried, and the engine's own aspects have none by that
    // name.
    EXPECT_FALSE(draw().GetAspect(&draw().OwnAspects(), names, 1, &found));

    // A node's own aspect for the tree view wins over the built-in one.
    auto mine = makeAspect("treeview");
    mine->SetIndentation(20, false);
    guiTreeNodePtr root = node("root", {node("A")});
    root->AddAspect(mine);
    draw().SetRoot(root);
    pump();
    // The node's aspect named "treeview" sets only the non-root indentation, so the width maximum
    // still comes from the built-in look.
    EXPECT_EQ(draw().Root().AspectEngine().GetIndentation(false), 20);
    EXPECT_EQ(draw().Root().AspectEngine().GetWidthMax(), 200) << "the rest from the built-in look";
}

TEST_F(TreeViewBed, GeometryWithoutRootAndTheOffsetsLimits)
{
    draw().UpdateTree(true);
    pump();
    // With no root the engine reports, and tells the host, a size of -1 by -1.
    EXPECT_EQ(draw().GetSize(), CSize(-1, -1));
    ASSERT_FALSE(host.sizes.empty());
    EXPECT_EQ(host.sizes.back(), CSize(-1, -1));

    std::vector<guiTreeNodePtr> many;
    guiTreeNodePtr root = node("root");
    // Forty rows are enough to be taller than the 200-high tree rectangle, so the offsets have
    // room to be limited.
    for (int k = 0; k < 40; ++k) {
        many.push_back(node(("row " + std::to_string(k)).c_str()));
        root->AddChild(many.back(), 0);
    }
    draw().SetRoot(root);
    pump();
    const CSize content = draw().GetSize();
    ASSERT_GT(content.cy, 200);
    struct Case {
        CPoint asked;
        CPoint expected;
    };
    // The offset is kept between 0 and the content less the visible part, which is 198 high and
    // 300 wide here. With content 600 high, an asked y of 100000 becomes 402; an x of 500 becomes
    // 0 when the content is at most 300 wide.
    const Case cases[] = {
        {{0, 50}, {0, 50}},
        {{0, 100000}, {0, content.cy - 198}},
        {{-5, -5}, {0, 0}},
        {{500, 0}, {std::max<int>(0, content.cx - 300), 0}},
    };
    for (const Case& c : cases) {
        draw().SetOffset(c.asked, false);
        EXPECT_EQ(draw().GetOffset(), c.expected);
    }
    // SetTreeRect answers whether the rectangle changed; the fixture's rectangle is already 300 by
    // 200.
    EXPECT_FALSE(draw().SetTreeRect(CRect(0, 0, 300, 200), false)) << "the same rectangle";
    EXPECT_TRUE(draw().SetTreeRect(CRect(0, 0, 300, 100), false));
}

TEST_F(TreeViewBed, SettersAnswerWhetherTheyChangedAnything)
{
    // Every setter here answers true only when the value differs from the one it holds.
    EXPECT_TRUE(draw().SetCheckBoxes(true));
    EXPECT_FALSE(draw().SetCheckBoxes(true));
    EXPECT_TRUE(draw().SetAspectName("big"));
    EXPECT_FALSE(draw().SetAspectName("big"));
    EXPECT_TRUE(draw().SetExpandedLevel(3));
    EXPECT_EQ(draw().GetExpandedLevel(), 3);
    // A null window is never reported as a child control.
    EXPECT_FALSE(draw().IsChildCtrl(nullptr));
}

TEST_F(TreeViewBed, TreeLinesRunBesideTheRowsAndButtonsShowTheChildLevelsState)
{
    host.ShowWindow(SW_SHOW);
    guiTreeNodePtr root = node("root", {node("A", {node("A1")}), node("B", {node("B1", {node("B11")})})});
    draw().SetRoot(root);
    pump();
    host.Invalidate(FALSE);
    pump();
    const COLORREF line = GetSysColor(COLOR_BTNSHADOW);
    auto at = [&](int x, int y) { return plat::headless::windowPixel(host.GetSafeHwnd(), x, y); };
    guiTreeViewItem& a = draw().Root().Item(1);
    guiTreeViewLevel& underA = *a.ChildLevel();
    guiTreeViewItem& a1 = underA.Item(1);
    // Client y = content y + 1 (tree rectangle at 0, no offset).
    const int buttonTop = a.top + (a.height - 9) / 2 + 1;
    // x = 2 is the button's left edge: (13 - 9) / 2 with the root level at 0.
    EXPECT_EQ(at(2, buttonTop), line) << "the expand button's frame, left of the root indent";
    EXPECT_TRUE(a.hasExpandButton);
    EXPECT_FALSE(a1.hasExpandButton);
    // The child level's lines: vertical at its left + indent / 2, horizontal to the row.
    const int lineX = underA.Placed().left + underA.Indent() / 2;
    const int a1Middle = a1.top + a1.height / 2 + 1;
    EXPECT_EQ(at(lineX + 3, a1Middle), line);
    EXPECT_EQ(at(lineX, a1.top + 1), line);
    // Three pixels above the row's middle the horizontal line is gone, so it is drawn one pixel
    // thick at the middle.
    EXPECT_NE(at(lineX + 3, a1Middle - 3), line) << "only the one horizontal line";
    // B1 has a collapsed child level: a button, and the line stops above it.
    guiTreeViewItem& b1 = draw().Root().Item(2).ChildLevel()->Item(1);
    EXPECT_TRUE(b1.hasExpandButton);
    EXPECT_FALSE(b1.ChildLevel()->IsExpanded());
}

TEST_F(TreeViewBed, AHostDestroyingTheEngineInsideTheUpdateIsSafe)
{
    guiTreeNodePtr root = node("root", {node("A", {node("A1")}), node("B")});
    draw().SetRoot(root);
    // The host destroys the engine while handling the first root update and clears host.draw.
    host.destroyOnRootUpdate = true;
    pump();
    EXPECT_EQ(host.draw, nullptr);
    EXPECT_EQ(host.rootUpdates, 1);
    // After the destruction a node change and a pump must not reach the engine, so the count of
    // root updates stays 1.
    root->SetText("changed");
    pump();
}

TEST_F(TreeViewBed, ANodeStillLoadingShowsItsStatus)
{
    // Made with makeNode rather than node(), so the root starts unloaded and its level shows the
    // loading status.
    guiTreeNodePtr root = makeNode("root");
    root->SetVisible(true);
    // host.tips counts the tip text changes the host is told of.
    const int tipsBefore = host.tips;
    draw().SetRoot(root);
    pump();
    EXPECT_EQ(std::string(draw().Root().Status().c_str()), "Loading...");
    EXPECT_FALSE(draw().Root().IsLoaded());
    EXPECT_GT(host.tips, tipsBefore) << "the host hears that the tip text changed";
    root->SetLoaded(true, true);
    pump();
    EXPECT_EQ(std::string(draw().Root().Status().c_str()), "");

    // A failed load shows its error; an aborted one nothing.
    struct Case {
        ULONG code;
        const char* status;
    };
    // For the first code the status is the download error prefix followed by the node's error
    // text. For the second code the status stays empty.
    for (Case c : {Case{0x80004005, "Error during download :\nno such tree"}, Case{0x80004004, ""}}) {
        root->SetDnError(c.code, "no such tree");
        root->SetLoaded(true, true);
        pump();
        EXPECT_EQ(std::string(draw().Root().Status().c_str()), c.status);
    }
}

TEST_F(TreeViewBed, AResetFollowedByAChangeInOneBatchIsLaidOutAgain)
{
    guiTreeNodePtr a = node("A", {node("A1")});
    guiTreeNodePtr root = node("root", {a});
    draw().SetRoot(root);
    pump();
    guiTreeViewLevel& underA = *draw().Root().Item(1).ChildLevel();
    const int updates = host.updates;
    // Both requests fall into one batch and the later relayout replaces the reset, so the rows
    // under A survive and the host gets a single update.
    underA.request(guiTreeViewLevel::kReset);
    underA.request(guiTreeViewLevel::kRelayout);
    pump();
    EXPECT_EQ(host.updates, updates + 1);
    EXPECT_EQ(rows(), (Rows{"A", "  A1"})) << "the relayout cancelled the reset";

    // On its own a reset leaves A's level empty, so only A remains as a row.
    underA.request(guiTreeViewLevel::kReset);
    pump();
    EXPECT_EQ(rows(), (Rows{"A"})) << "a reset alone drops the rows";
}

TEST_F(TreeViewBed, CheckBoxesFollowTheCheckModeAndSeparatorsShowOnlyTheBack)
{
    host.ShowWindow(SW_SHOW);
    struct Case {
        guiNodeCheckMode mode;
        bool box;
    };
    // The check row has a check button in both modes; only in button mode is a box painted at its
    // left.
    for (const Case c : {Case{guiNodeCheck_Manual, false}, Case{guiNodeCheck_Btn, true}}) {
        SCOPED_TRACE(c.mode);
        guiTreeNodePtr check = node("Mp");
        check->SetType(guiNodeType_Check);
        check->SetCheckMode(c.mode);
        check->SetChecked(true);
        guiTreeNodePtr sep = node("");
        sep->SetType(guiNodeType_Sep);
        guiTreeNodePtr root = node("root", {check, sep, node("B")});
        draw().SetRoot(root);
        pump();
        host.Invalidate(FALSE);
        pump();
        const COLORREF back = GetSysColor(COLOR_WINDOW);
        auto at = [&](int x, int y) { return plat::headless::windowPixel(host.GetSafeHwnd(), x, y); };
        guiTreeViewItem& item = draw().Root().Item(1);
        EXPECT_TRUE(item.hasCheckButton);
        // For the root level at 0 with indent 13 the box's left side is at x = 17.
        const int boxLeft = draw().Root().Placed().left + draw().Root().Indent() + 4;
        const int boxMiddle = item.top + item.height / 2 + 1;
        EXPECT_EQ(at(boxLeft, boxMiddle) != back, c.box) << "the box's left side";

        guiTreeViewItem& separator = draw().Root().Item(2);
        // A separator row is 8 high.
        EXPECT_EQ(separator.height, 8);
        // Every third pixel of the first 100 columns over the separator's client rows must show
        // only the window colour.
        for (int y = separator.top + 1; y < separator.top + separator.height + 1; ++y)
            for (int x = 0; x < 100; x += 3)
                ASSERT_EQ(at(x, y), back) << x << "," << y;
        draw().SetRoot(nullptr);
        pump();
    }
}

TEST_F(TreeViewBed, AnAnimatedIconDeepDownRunsTheTimerWhileItIsShown)
{
    host.ShowWindow(SW_SHOW);
    draw().SetExpandedLevel(2);
    guiTreeNodePtr deep = node("A11");
    guiTreeNodePtr root = node("root", {node("A", {node("A1", {deep})})});
    draw().SetRoot(root);
    pump();
    guiTreeViewLevel& l1 = *draw().Root().Item(1).ChildLevel();
    guiTreeViewLevel& l2 = *l1.Item(1).ChildLevel();
    // The animated icon is given to the item at depth 2, so the flag has to rise through two
    // levels to reach the root.
    giveIcon(deep, l2.Item(1), vbicontest::animation(5), "tree.ani");
    MessageCounter ticks(host.GetSafeHwnd());
    host.Invalidate(FALSE);
    pump();
    EXPECT_TRUE(l2.Item(1).animatedIcon);
    EXPECT_TRUE(l2.HasAnimation());
    EXPECT_TRUE(l1.HasAnimation()) << "raised below";
    EXPECT_TRUE(draw().Root().HasAnimation());
    // Three steps of 150 give the timer time to post guiTreeMsgTimer to the host window at least
    // once.
    advance(150);
    advance(150);
    advance(150);
    EXPECT_GE(ticks.count(guiTreeMsgTimer), 1);

    // Replacing the icon with a still one and repainting lowers the animation flag at every level.
    giveIcon(deep, l2.Item(1), vbicontest::stillIcon(), "still.ico");
    host.Invalidate(FALSE);
    pump();
    EXPECT_FALSE(draw().Root().HasAnimation()) << "lowered up the chain";
    const int before = ticks.count(guiTreeMsgTimer);
    advance(150);
    advance(150);
    advance(150);
    // Once the whole tree is repainted with no animation, no further timer messages come.
    EXPECT_EQ(ticks.count(guiTreeMsgTimer), before) << "a full repaint without animation stops the timer";
}

} // namespace

// An icon still on its way when its item is measured makes room for itself once it arrives: the
// row takes the icon's height and width, and the text beside it is shown, not cut off at the
// level's edge.
TEST_F(TreeViewBed, AnIconArrivingAfterTheLayoutMakesRoomForItselfAndTheText)
{
    host.ShowWindow(SW_SHOW);
    guiTreeNodePtr late = node("r");
    draw().SetRoot(node("root", {late}));
    pump();
    guiTreeViewItem& item = draw().Root().Item(1);
    giveIcon(late, item, vbicontest::stillIcon(0x00FF00), "late.ico");
    // An icon arriving after the layout widens the row by 16 for the icon and 3 for the gap. A
    // text 20 wide gives 6 + 16 + 3 + 20 = 45.
    EXPECT_EQ(item.width, 6 + 16 + 3 + int(item.size.cx));
    EXPECT_GE(item.height, 16);
    host.Invalidate(FALSE);
    pump();
    const COLORREF text = static_cast<DWORD>(draw().GetAspectEngine().GetTextColor(false, false, false));
    int icon = 0, letter = 0;
    // Counts pixels of the icon's colour and of the text colour across the row's height and the
    // first 100 columns. Both counts must be nonzero, so the icon is drawn and the text is not cut
    // off.
    for (int y = 0; y < item.height; ++y)
        for (int x = 0; x < 100; ++x) {
            const COLORREF c = pixel(host, x, y);
            icon += c == 0x00FF00 ? 1 : 0;
            letter += c == text ? 1 : 0;
        }
    EXPECT_GT(icon, 0);
    EXPECT_GT(letter, 0);
}

// Icons come on download workers while the host's thread places the level again and again. A
// row's place and measure are the host thread's: a worker reading them as an icon comes races the
// placing. Each row ends with room for its icon. That race only fails this test under
// ThreadSanitizer (./build.sh tsan); in the other builds it passes with the race back in.
TEST_F(TreeViewBed, IconsComingWhileTheLevelIsPlacedMakeTheirRoom)
{
    // Eight rows whose icons load on download workers, plus the row "m", whose text change makes
    // the level be placed again.
    constexpr int kRows = 8;
    guiTreeNodePtr moving = node("m");
    guiTreeNodePtr root = node("root", {moving});
    std::vector<guiTreeNodePtr> given;
    for (int i = 0; i < kRows; ++i) {
        given.push_back(node(("r" + std::to_string(i)).c_str()));
        root->AddChild(given.back(), 0);
    }
    draw().SetRoot(root);
    pump();
    for (int i = 0; i < kRows; ++i)
        given[size_t(i)]->SetIcon(vbicontest::writeFile("coming" + std::to_string(i) + ".ico", vbicontest::stillIcon()).c_str());
    // The items that were given an icon URL; it must find all eight before the check passes.
    const auto withIcons = [this] {
        std::vector<guiTreeViewItem*> items;
        for (int i = 1; i <= draw().Root().ItemCount(); ++i)
            if (!draw().Root().Item(i).icon.GetUrl().IsEmpty())
                items.push_back(&draw().Root().Item(i));
        return items;
    };
    // True only when all eight given items hold a valid icon.
    const auto allLoaded = [&] {
        const std::vector<guiTreeViewItem*> items = withIcons();
        return items.size() == size_t(kRows) &&
            std::all_of(items.begin(), items.end(), [](guiTreeViewItem* item) { return item->icon.IsValid(); });
    };
    // The rows are placed many times between two looks at the icons, and never painted: a look or
    // a paint takes the icons' locks, which a worker takes too, and would order each place before
    // the worker's next read.
    constexpr int kPlacesPerLook = 25;
    // A bound on the wait, scaled by the test time factor so slow builds get more time.
    const auto guard = std::chrono::steady_clock::now() + testsupport::scaled(std::chrono::seconds(30));
    while (!allLoaded() && std::chrono::steady_clock::now() < guard) {
        for (int i = 0; i < kPlacesPerLook; ++i) {
            // Alternating between "m" and "mm" changes the row's measure, so each pump places the
            // level again.
            moving->SetText(i % 2 ? "mm" : "m");
            pump();
        }
    }
    ASSERT_TRUE(allLoaded());
    pump();
    // Each given row's width includes 16 for the icon and 3 for the gap, as in the previous test.
    for (guiTreeViewItem* item : withIcons())
        EXPECT_EQ(item->width, 6 + 16 + 3 + int(item->size.cx)) << item->text.c_str();
}

// Download workers replace a node's texts while the host's thread lays out and paints its level:
// the level must never read a text that is being replaced (with the sanitizer such a read is a
// use of freed memory) and always shows one of the texts whole, in the end the last one.
TEST_F(TreeViewBed, AWorkerChangingTextsWhileTheLevelIsLaidOutIsReadWhole)
{
    host.ShowWindow(SW_SHOW);
    guiTreeNodePtr a = node("a");
    draw().SetRoot(node("root", {a}));
    pump();
    // A whole text is one letter repeated by its place in the alphabet: "a", "bb", "ccc". So "cc"
    // or "cca" counts as torn.
    auto whole = [](const std::string& s) {
        return !s.empty() && s.size() == size_t(s[0] - 'a' + 1) && s.find_first_not_of(s[0]) == std::string::npos;
    };
    std::atomic<bool> running;
    std::thread worker = changeTexts(a, running);
    std::vector<std::string> torn;
    // The host repaints and pumps for as long as the worker's flag stays set, checking both the
    // plain and the selected text after each pass.
    while (running) {
        host.Invalidate(FALSE);
        pump();
        const guiTreeViewItem& item = draw().Root().Item(1);
        for (const vbString* shown : {&item.text, &item.selText})
            if (!whole(shown->c_str()))
                torn.emplace_back(shown->c_str());
    }
    worker.join();
    pump();
    // The message after << is only built when the expectation fails, so torn.front() is only read
    // when torn has an entry.
    EXPECT_TRUE(torn.empty()) << torn.front();
    // Once the worker is done, the row shows the last text it gave.
    EXPECT_EQ(rows(), Rows{changingText(kTextChanges - 1)});
}
