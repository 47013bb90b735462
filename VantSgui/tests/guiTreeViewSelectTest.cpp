/*
 * Drives the tree view engine with mouse, keyboard and context-menu messages sent to the headless
 * host window. It checks where the selected, over and help positions land, which events node
 * containers and the host hear, and how expand buttons and checks toggle. Listener is a node
 * container that logs each event as "tag event text" and answers a set value. This shows an event
 * climbing from the item's node through its ancestors' containers until one answers true.
 * TreeViewInput turns a level and row index into host client points from the level's placement,
 * its indent and the engine's toClient origin, and finds rows by text. The later tests edit nodes
 * while positions are held, checking that positions follow their nodes or are cleared and
 * reported.
 */
#include "TreeViewTestBed.h"

#include "plat/headless.h"
#include "plat/sysmetrics.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace gui::test;
using Lines = std::vector<std::string>;

// Hears the events of the nodes it is the container of: "<tag> <event> <item>"; answers `answer`.
class Listener : public IguiTreeNodeContainer {
public:
    // log is held by reference, so the vector given must outlive the listener.
    Listener(const char* tag, Lines& log) : tag(tag), log(log) { }
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // Fixed counts: the listener lives in the test's scope, and these stubs do not count
    // references.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    vbString GetUrlRootForProtocol(const vbString&) override { return vbString(); }
    bool LoadNodeFromRes(vbDnData*, guiTreeNode*, const char*) override { return false; }
    bool onClick(guiTreeNode* n, bool) override { return hear("click", n); }
    bool onDClick(guiTreeNode* n, bool) override { return hear("dclick", n); }
    bool onContextMenu(guiTreeNode* n, bool) override { return hear("menu", n); }
    bool onSelect(guiTreeNode* n, bool) override { return hear("select", n); }
    // Moves of the mouse are not what these tests follow.
    bool onOver(guiTreeNode*, bool) override { return answer; }
    // Logs the check before it may throw, so a test can see the handler was reached even when it
    // fails.
    bool onCheck(guiTreeNode* n, bool*) override
    {
        hear("check", n);
        if (throwOnCheck)
            throw std::runtime_error("check refused");
        return answer;
    }
    bool onExpand(guiTreeNode* n) override { return hear("expand", n); }
    bool onCollapse(guiTreeNode* n) override { return hear("collapse", n); }
    bool onExpandParent(guiTreeNode* n) override { return hear("expandParent", n); }
    bool onCollapseParent(guiTreeNode* n) override { return hear("collapseParent", n); }
    void onNodeChange(guiTreeNode*, bool) override { }
    void onSetContainer(guiTreeNode*, bool) override { }

    std::string tag;
    Lines& log;
    // What every handled event answers. True stops the event from climbing to the containers
    // above.
    bool answer = false;
    // When set, onCheck throws after logging instead of answering.
    bool throwOnCheck = false;

private:
    // Appends the line with the node's text and returns answer, so each event method's result is
    // the listener's answer.
    bool hear(const char* what, guiTreeNode* n)
    {
        log.push_back(tag + " " + what + " " + std::string(n->GetText().c_str()));
        return answer;
    }
};

class TreeViewInput : public TreeViewBed {
protected:
    // The window is shown so that paints and mouse input reach the engine.
    void SetUp() override
    {
        TreeViewBed::SetUp();
        host.ShowWindow(SW_SHOW);
    }
    // Lays the tree out and paints it, so that rows know their buttons.
    void show(const guiTreeNodePtr& root)
    {
        draw().SetRoot(root);
        pump();
        host.Invalidate(FALSE);
        pump();
    }
    // The host client point dx right of the row column's left, in the row's middle.
    CPoint rowPoint(guiTreeViewLevel& level, int index, int dx)
    {
        const guiTreeViewItem& item = level.Item(index);
        const CPoint origin = draw().toClient();
        // For the root level at 0 with indent 13 and dx 10 the point is 23 to the right of the
        // origin, at the row's middle.
        return CPoint(level.Placed().left + level.Indent() + dx + origin.x, item.top + item.height / 2 + origin.y);
    }
    void clickAt(const CPoint& p)
    {
        plat::headless::click(p.x, p.y);
        pump();
    }
    void doubleClickAt(const CPoint& p)
    {
        host.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(p.x, p.y));
        pump();
    }
    void moveTo(const CPoint& p)
    {
        plat::headless::mouseMove(p.x, p.y);
        pump();
    }
    // The item showing the node whose text is text, from level down; none when there is none.
    static guiTreeViewPos find(guiTreeViewLevel& level, const std::string& text)
    {
        // Depth first: a row is compared before its child level, so the first match in display
        // order is returned.
        for (int i = 1; i <= level.ItemCount(); ++i) {
            guiTreeViewItem& item = level.Item(i);
            if (text == item.text.c_str())
                return {&level, i};
            // Collapsed child levels are searched as well, though they may hold no items.
            if (item.ChildLevel())
                if (const guiTreeViewPos below = find(*item.ChildLevel(), text))
                    return below;
        }
        return {};
    }
    guiTreeViewPos find(const std::string& text) { return find(draw().Root(), text); }
    // The host client point in the middle of the row's expand button.
    CPoint buttonPoint(const guiTreeViewPos& pos)
    {
        // The 9-wide button is centred in the level's indent, and +4 reaches its middle pixel.
        const guiTreeViewItem& item = pos.level->Item(pos.index);
        const CPoint origin = draw().toClient();
        return CPoint(pos.level->Placed().left + (pos.level->Indent() - 9) / 2 + 4 + origin.x,
            item.top + (item.height - 9) / 2 + 4 + origin.y);
    }
    // Gives "-" when no row is under the pointer, so the step tables can name that case.
    std::string overText() { return draw().Over() ? draw().Over().level->Item(draw().Over().index).text.c_str() : "-"; }
};

TEST_F(TreeViewInput, ItemEventsGoUpTheLevelsUntilOneTakesThemThenToTheHost)
{
    Lines log;
    // One listener for each level, all writing to the same log, so the order in which containers
    // are asked shows in one list.
    Listener rootHears("root", log), aHears("A", log), a1Hears("A1", log);
    guiTreeNodePtr a1 = node("A1 leaf");
    guiTreeNodePtr a = node("A", {a1});
    guiTreeNodePtr root = node("root", {a});
    root->SetContainer(&rootHears, false);
    a->SetContainer(&aHears, false);
    a1->SetContainer(&a1Hears, false);
    show(root);
    guiTreeViewLevel& underA = *draw().Root().Item(1).ChildLevel();
    log.clear();
    host.events.clear();

    // dx 10 lands on A1's row text, as A1 has no check box.
    clickAt(rowPoint(underA, 1, 10));
    EXPECT_TRUE(draw().Selected().Is(&underA, 1));
    // Each event goes first to the item's own node, then up through A to the root. Selection comes
    // before the click.
    EXPECT_EQ(log, (Lines{"A1 select A1 leaf", "A select A1 leaf", "root select A1 leaf", "A1 click A1 leaf",
                       "A click A1 leaf", "root click A1 leaf"}));
    EXPECT_EQ(host.eventsOf({"select", "click"}), (Lines{"select A1 leaf", "click A1 leaf"}));

    // The level's node takes it: the root is not asked, the host learns it was handled.
    aHears.answer = true;
    // A answers true from here, so the double click stops at A and never reaches the root.
    log.clear();
    host.events.clear();
    doubleClickAt(rowPoint(underA, 1, 10));
    EXPECT_EQ(log, (Lines{"A1 dclick A1 leaf", "A dclick A1 leaf"}));
    // The host hears the event with "handled" because a container took it.
    EXPECT_EQ(host.eventsOf({"dclick"}), (Lines{"dclick A1 leaf handled"}));
    draw().SetRoot(nullptr);
    pump();
}

TEST_F(TreeViewInput, TheExpandButtonTogglesWithTheLeftButtonOnlyAndReportsAlternately)
{
    guiTreeNodePtr a1 = node("A1 leaf");
    // With these flags set, A1 itself reports when its parent expands or collapses.
    a1->SetExpandParentEvent(true);
    a1->SetCollapseParentEvent(true);
    guiTreeNodePtr a = node("A", {a1});
    show(node("root", {a, node("B")}));
    // The first layout already reports the expansions of the root and A.
    EXPECT_EQ(host.eventsOf({"expanded", "parentExpanded"}),
        (Lines{"expanded root", "expanded A", "parentExpanded A1 leaf"}));
    guiTreeViewItem& itemA = draw().Root().Item(1);
    ASSERT_TRUE(itemA.hasExpandButton);
    guiTreeViewLevel& root = draw().Root();
    // In content coordinates, with +1 from content y to client y as in the other tests. The row's
    // middle falls inside the 9-high button.
    const CPoint button(root.Placed().left + (root.Indent() - 9) / 2 + 4, itemA.top + itemA.height / 2 + 1);
    host.events.clear();

    // With buttonsAct false the host does not let the left button act on the button, so the level
    // stays expanded.
    host.buttonsAct = false;
    clickAt(button);
    EXPECT_TRUE(itemA.ChildLevel()->IsExpanded()) << "without the left button flag nothing happens";
    host.buttonsAct = true;
    // Even with the flag, a double click on the button neither toggles nor produces select, click
    // or double click events.
    doubleClickAt(button);
    EXPECT_TRUE(itemA.ChildLevel()->IsExpanded()) << "a double click on the button does nothing";
    EXPECT_TRUE(host.eventsOf({"expanded", "collapsed", "select", "click", "dclick"}).empty());

    clickAt(button);
    EXPECT_FALSE(itemA.ChildLevel()->IsExpanded());
    // A repaint between the two clicks, so the second click meets the button as last drawn.
    host.Invalidate(FALSE);
    pump();
    clickAt(button);
    EXPECT_TRUE(itemA.ChildLevel()->IsExpanded());
    EXPECT_EQ(host.eventsOf({"expanded", "collapsed", "parentExpanded", "parentCollapsed"}),
        (Lines{"collapsed A", "parentCollapsed A1 leaf", "expanded A", "parentExpanded A1 leaf"}));
    EXPECT_FALSE(draw().Selected()) << "the button does not select";
}

// Each collapse or expand repaints from its row down; the rows above keep the buttons they show.
TEST_F(TreeViewInput, EveryClickOnAButtonTogglesItsRowWhereverTheRowsHaveMoved)
{
    // kDelete removes the named row through the parent recorded in parentOf. kAddFirst inserts a
    // new row at position 1 under the named node.
    enum Act { kClick, kDelete, kAddFirst };
    struct Step {
        Act act;
        const char* target; // kAddFirst: the parent
        const char* open;   // the expandable rows with + (expanded) or - (collapsed)
        const char* over;
    };
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    };
    const Sequence sequences[] = {
        {"two levels, the second project's collapse first",
            {{kClick, "A", "A- a1+ B+", "A"}, {kClick, "B", "A- a1+ B-", "B"}, {kClick, "A", "A+ a1+ B-", "A"},
                {kClick, "A", "A- a1+ B-", "A"}, {kClick, "B", "A- a1+ B+", "B"}, {kClick, "A", "A+ a1+ B+", "A"}}},
        {"three levels",
            {{kClick, "a1", "A+ a1- B+", "a1"}, {kClick, "A", "A- a1- B+", "A"}, {kClick, "B", "A- a1- B-", "B"},
                {kClick, "A", "A+ a1- B-", "A"}, {kClick, "a1", "A+ a1+ B-", "a1"}, {kClick, "B", "A+ a1+ B+", "B"}}},
        {"rows added and deleted above the clicked row",
            {{kClick, "a1", "A+ a1- B+", "a1"}, {kAddFirst, "A", "A+ a1- B+", "a1"}, {kDelete, "a2", "A+ a1- B+", "a1"},
                {kClick, "B", "A+ a1- B-", "B"}, {kAddFirst, "Projects", "A+ a1- B-", "B"},
                {kClick, "A", "A- a1- B-", "A"}, {kClick, "B", "A- a1- B+", "B"}, {kDelete, "new 2", "A- a1- B+", "B"},
                {kClick, "A", "A+ a1- B+", "A"}, {kClick, "a1", "A+ a1+ B+", "a1"},
                {kDelete, "new 1", "A+ a1+ B+", "a1"}, {kClick, "B", "A+ a1+ B-", "B"}}},
    };
    // Level 3 opens Projects, A, a1 and B at the start of every sequence, so every open string
    // begins as "A+ a1+ B+".
    draw().SetExpandedLevel(3);
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        std::map<std::string, guiTreeNodePtr> nodes;
        // Records every node by its text, so steps can name their targets and added rows can later
        // be deleted.
        auto named = [&](const char* text, std::initializer_list<guiTreeNodePtr> children = {}) {
            return nodes[text] = node(text, children);
        };
        named("Projects", {named("A", {named("a1", {named("a1 first"), named("a1 second")}), named("a2")}),
                              named("B", {named("b1"), named("b2")})});
        show(node("root", {nodes["Projects"]}));
        // Only rows a step deletes need a parent here. Each added row is recorded when it is
        // added.
        std::map<std::string, std::string> parentOf{{"A", "Projects"}, {"a2", "A"}};
        int added = 0;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE(std::string(step.target) + " " + std::to_string(int(step.act)));
            if (step.act == kClick) {
                const CPoint button = buttonPoint(find(step.target));
                // The pointer is moved first, so the over position must follow the button wherever
                // the rows have moved.
                moveTo(button);
                clickAt(button);
            } else if (step.act == kDelete) {
                ASSERT_TRUE(nodes[parentOf[step.target]]->RemoveChild(nodes[step.target].Get()));
                pump();
            } else {
                const std::string text = "new " + std::to_string(++added);
                // Inserted at position 1, so the new row comes above the others and shifts them
                // down.
                nodes[step.target]->AddChild(named(text.c_str()), 1);
                parentOf[text] = step.target;
                pump();
            }
            std::string open;
            // Builds the state string, for example "A+ a1- B+", from the three expandable rows
            // found by text after the step.
            for (const char* text : {"A", "a1", "B"}) {
                const guiTreeViewPos at = find(text);
                const bool expanded = at.level->Item(at.index).ChildLevel()->IsExpanded();
                open += std::string(open.empty() ? "" : " ") + text + (expanded ? "+" : "-");
            }
            EXPECT_EQ(open, step.open);
            EXPECT_EQ(overText(), step.over);
        }
        draw().SetRoot(nullptr);
        pump();
    }
}

TEST_F(TreeViewInput, ClickingTogglesChecksByTheApplicableCheckMode)
{
    enum How { kClick, kDouble, kButton };
    struct Case {
        bool engineBoxes;
        guiNodeCheckMode mode;
        How how;
        bool toggles;
    };
    std::vector<Case> cases;
    // Each mode and way of clicking is run twice: once with engine-held boxes, once with a check
    // node of that mode.
    for (bool boxes : {false, true}) {
        cases.push_back({boxes, guiNodeCheck_Manual, kClick, false});
        cases.push_back({boxes, guiNodeCheck_Manual, kDouble, false});
        cases.push_back({boxes, guiNodeCheck_Manual, kButton, false});
        cases.push_back({boxes, guiNodeCheck_Auto, kClick, true});
        cases.push_back({boxes, guiNodeCheck_Auto, kDouble, true});
        cases.push_back({boxes, guiNodeCheck_Auto, kButton, true});
        cases.push_back({boxes, guiNodeCheck_Btn, kClick, false});
        cases.push_back({boxes, guiNodeCheck_Btn, kDouble, true});
        cases.push_back({boxes, guiNodeCheck_Btn, kButton, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.engineBoxes) + " mode " + std::to_string(c.mode) + " how " + std::to_string(c.how));
        guiTreeNodePtr item = node("Checked item");
        // Without engine boxes the node itself is the check row and carries the mode.
        if (!c.engineBoxes) {
            item->SetType(guiNodeType_Check);
            item->SetCheckMode(c.mode);
        }
        draw().SetCheckBoxes(c.engineBoxes);
        draw().SetCheckMode(c.mode);
        show(node("root", {item}));
        guiTreeViewLevel& root = draw().Root();
        // By the hit rows in HitPartsFollowTheRowsLayout, dx 10 falls on the check box and dx 30
        // on the text. Manual never toggles, Auto always does, and Btn does not toggle on a single
        // click on the text.
        const CPoint where = rowPoint(root, 1, c.how == kButton ? 10 : 30);
        if (c.how == kDouble)
            doubleClickAt(where);
        else
            clickAt(where);
        // Engine-held checks live on the item, others on the node.
        const bool now = c.engineBoxes ? root.Item(1).engineChecked : item->IsChecked();
        EXPECT_EQ(now, c.toggles);
        EXPECT_EQ(host.eventsOf({"checked"}).size(), c.toggles ? 1u : 0u);
        host.events.clear();
        draw().SetRoot(nullptr);
        pump();
    }
}

TEST_F(TreeViewInput, AFailingCheckHandlerIsShownAndTheCheckStillChanges)
{
    Lines log;
    Listener hears("item", log);
    // The handler throws, yet the check still changes and the host still hears "checked on".
    hears.throwOnCheck = true;
    guiTreeNodePtr item = node("Checked item");
    item->SetType(guiNodeType_Check);
    item->SetCheckMode(guiNodeCheck_Btn);
    item->SetContainer(&hears, false);
    show(node("root", {item}));
    clickAt(rowPoint(draw().Root(), 1, 10));
    EXPECT_TRUE(item->IsChecked());
    EXPECT_EQ(log, (Lines{"item check Checked item"}));
    EXPECT_EQ(host.eventsOf({"checked"}), (Lines{"checked on Checked item"}));

    // The host's answer decides the engine-held state.
    draw().SetCheckBoxes(true);
    pump();
    // With engine boxes the host's answer sets the item's state: a zero answer leaves
    // engineChecked false.
    host.checkAnswer = 0;
    clickAt(rowPoint(draw().Root(), 1, 10));
    EXPECT_FALSE(draw().Root().Item(1).engineChecked);
    EXPECT_EQ(host.eventsOf({"checked"}).back(), "checked on engine Checked item");
    draw().SetRoot(nullptr);
    pump();
}

TEST_F(TreeViewInput, HitPartsFollowTheRowsLayout)
{
    guiTreeNodePtr check = node("Check item");
    check->SetType(guiNodeType_Check);
    guiTreeNodePtr text = node("Just text");
    text->SetType(guiNodeType_Text);
    show(node("root", {node("A", {node("A1")}), check, text}));
    guiTreeViewLevel& root = draw().Root();
    const guiTreeViewItem& a = root.Item(1);
    const guiTreeViewItem& c = root.Item(2);
    // (13 - 9) / 2 = 2 for the root level at 0, so the button spans x 2 to 10.
    const int buttonLeft = root.Placed().left + (root.Indent() - 9) / 2;
    const int rowLeft = root.Placed().left + root.Indent();
    struct Case {
        CPoint at;
        bool hits;
        guiTreeHit part;
        int index;
    };
    // The check row's box is hit from rowLeft + 3 up to, but not including, rowLeft + 17, with a
    // gap before the text, which is hit at rowLeft + 20. A Text-type row is not hit at rowLeft +
    // 5, nor is any point below the content.
    const Case cases[] = {
        {CPoint(buttonLeft + 4, a.top + a.height / 2 + 1), true, guiTreeHit_Expand, 1},
        {CPoint(buttonLeft - 1, a.top + a.height / 2 + 1), false, guiTreeHit_Expand, 0},
        {CPoint(rowLeft + 2, a.top + a.height / 2 + 1), true, guiTreeHit_Item, 1},
        {CPoint(rowLeft + 3, c.top + c.height / 2 + 1), true, guiTreeHit_Check, 2},
        {CPoint(rowLeft + 2, c.top + c.height / 2 + 1), false, guiTreeHit_Check, 0},
        {CPoint(rowLeft + 17, c.top + c.height / 2 + 1), false, guiTreeHit_Check, 0},
        {CPoint(rowLeft + 20, c.top + c.height / 2 + 1), true, guiTreeHit_Item, 2},
        {CPoint(rowLeft + 5, root.Item(3).top + 2), false, guiTreeHit_Item, 0},
        {CPoint(rowLeft + 5, draw().GetSize().cy + 5), false, guiTreeHit_Item, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.at.x) + "," + std::to_string(k.at.y));
        guiTreeViewPos pos;
        guiTreeHit part = guiTreeHit_Item;
        // hitTest returns false where no part is hit; pos and part are only checked when it
        // returns true.
        ASSERT_EQ(draw().hitTest(k.at, pos, part), k.hits);
        if (k.hits) {
            EXPECT_EQ(part, k.part);
            EXPECT_TRUE(pos.Is(&root, k.index));
        }
    }
}

TEST_F(TreeViewInput, MovingOverRowsSetsTheOverPositionAndTellsTheHostHitTwo)
{
    show(node("root", {node("First"), node("Second")}));
    guiTreeViewLevel& root = draw().Root();
    // Moving over a row sets the over position but leaves nothing selected.
    moveTo(rowPoint(root, 2, 5));
    EXPECT_TRUE(draw().Over().Is(&root, 2));
    EXPECT_FALSE(draw().Selected());
    // A point off every row leaves the over position where it was.
    moveTo(CPoint(250, 190));
    EXPECT_TRUE(draw().Over().Is(&root, 2)) << "off the items the over position stays";
    // The host hears each move as the row's text, or "-" for none, followed by hit 2. The over
    // event comes only once, for "Second".
    EXPECT_EQ(host.moves, (Lines{"Second 2", "- 2"}));
    EXPECT_EQ(host.eventsOf({"over"}), (Lines{"over Second"}));
    EXPECT_GT(host.scrollCancels, 0);

    // With select tracking, moving over a row selects it, and no over position is kept.
    draw().SetMouseTrack(guiMouseTrack_Select);
    moveTo(rowPoint(root, 1, 5));
    EXPECT_TRUE(draw().Selected().Is(&root, 1)) << "tracking by selection";
    EXPECT_FALSE(draw().Over());
}

TEST_F(TreeViewInput, SelectingScrollsTheRowIntoViewAndAnUnplacedRowAfterTheUpdate)
{
    // The host hands each offset the engine asks for back to it, so GetOffset follows the
    // scrolling.
    host.followOffsets = true;
    std::vector<guiTreeNodePtr> leaves;
    guiTreeNodePtr root = node("root");
    for (int i = 1; i <= 40; ++i) {
        leaves.push_back(node(("Row " + std::to_string(i)).c_str()));
        root->AddChild(leaves.back(), 0);
    }
    show(root);
    guiTreeViewLevel& level = draw().Root();
    const guiTreeViewItem& last = level.Item(40);
    ASSERT_GT(draw().GetSize().cy, 198);
    EXPECT_TRUE(draw().select(&level, 40, 0, 0, 0));
    // Scrolled so that the row's bottom meets the visible height of 198. A row with top 600 and
    // height 16 gives 418.
    EXPECT_EQ(draw().GetOffset().y, last.top + last.height - 198) << "the row's bottom at the visible bottom";
    EXPECT_TRUE(draw().select(&level, 1, 0, 0, 0));
    EXPECT_EQ(draw().GetOffset().y, 0);
    // select answers false when the selection does not change and when the index has no item.
    EXPECT_FALSE(draw().select(&level, 1, 0, 0, 0)) << "unchanged";
    EXPECT_FALSE(draw().select(&level, 41, 0, 0, 0)) << "no such item";

    // A row added now has no place until the update lays it out: it is scrolled to at the end.
    root->AddChild(node("Row 41"), 0);
    // The select runs inside the root update, before the new row is placed, so the scroll is done
    // once the update has laid it out.
    host.onRootUpdate = [&] { EXPECT_TRUE(draw().select(&draw().Root(), 41, 0, 0, 0)); };
    pump();
    host.onRootUpdate = nullptr;
    const guiTreeViewItem& added = draw().Root().Item(41);
    EXPECT_EQ(draw().GetOffset().y, added.top + added.height - 198);
}

TEST_F(TreeViewInput, ChildrenShrinkingUnderTheSelectionMoveItToTheLastAndReportItOnce)
{
    guiTreeNodePtr a = node("A", {node("A1"), node("A2"), node("A3")});
    guiTreeNodePtr root = node("root", {a});
    show(root);
    guiTreeViewLevel& underA = *draw().Root().Item(1).ChildLevel();
    ASSERT_TRUE(draw().select(&underA, 3, 0, 0, 0));
    host.events.clear();
    // Removing the selected third row and then the second leaves only A1. The selection moves to
    // the last remaining row, and the host hears a single select.
    a->RemoveChild(3);
    a->RemoveChild(2);
    pump();
    EXPECT_TRUE(draw().Selected().Is(&underA, 1));
    EXPECT_EQ(host.eventsOf({"select"}), (Lines{"select A1"}));

    // The level going takes the positions with it.
    host.events.clear();
    // Removing A takes its level away, and the selection with it.
    root->RemoveChild(1);
    pump();
    EXPECT_FALSE(draw().Selected());
}

TEST_F(TreeViewInput, PositionsKeepTheirNodesWhileRowsComeAndGoInTheirLevel)
{
    guiTreeNodePtr a = node("A", {node("a1"), node("a2"), node("a3")});
    show(node("root", {a}));
    guiTreeViewLevel& underA = *draw().Root().Item(1).ChildLevel();
    // a3 is selected by the click, and the pointer then rests on a2.
    clickAt(rowPoint(underA, 3, 5));
    moveTo(rowPoint(underA, 2, 5));
    auto textAt = [](const guiTreeViewPos& pos) {
        return pos ? std::string(pos.level->Item(pos.index).text.c_str()) : std::string("-");
    };
    struct Step {
        const char* what;
        std::function<void()> edit;
        const char* selected;
        const char* over;
        Lines events;
    };
    // Both inserts go to position 1, so the rows become n2, n1, a1, a2, a3. Each RemoveChild(3)
    // then removes a1, a2 and a3 in turn. Only the last removal takes the selected row, so select
    // and over move back to n1 and are reported.
    const Step steps[] = {
        {"two rows added above", [&] { a->AddChild(node("n1"), 1), a->AddChild(node("n2"), 1); }, "a3", "a2", {}},
        {"a row deleted above", [&] { a->RemoveChild(3); }, "a3", "a2", {}},
        {"the over row deleted: the next takes its place", [&] { a->RemoveChild(3); }, "a3", "a3", {}},
        {"the last row deleted: the one before", [&] { a->RemoveChild(3); }, "n1", "n1", {"select n1", "over n1"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        host.events.clear();
        step.edit();
        pump();
        EXPECT_EQ(textAt(draw().Selected()), step.selected);
        EXPECT_EQ(textAt(draw().Over()), step.over);
        EXPECT_EQ(host.eventsOf({"select", "over"}), step.events);
        guiTreeNodeRef selected;
        bool help = true;
        // GetSelected gives the selected node itself, which must match the row text after every
        // step.
        ASSERT_TRUE(draw().GetSelected(&selected, &help));
        EXPECT_EQ(Host::name(selected.Get()), step.selected);
    }
}

// A collapsed level loses its rows when its node changes; they come back when it is expanded.
TEST_F(TreeViewInput, PositionsInACollapsedLevelWhoseRowsGoAreClearedAndReported)
{
    guiTreeNodePtr a = node("A", {node("a1"), node("a2")});
    show(node("root", {a, node("B")}));
    guiTreeViewLevel& root = draw().Root();
    guiTreeViewLevel& underA = *root.Item(1).ChildLevel();
    clickAt(rowPoint(underA, 2, 5));
    clickAt(buttonPoint({&root, 1}));
    ASSERT_FALSE(underA.IsExpanded());
    ASSERT_TRUE(draw().Selected().Is(&underA, 2)) << "the button does not select";
    host.events.clear();
    // A change to A's node while its level is collapsed drops the rows, so the selected a2 is
    // cleared and reported as "select -".
    a->AddChild(node("a3"), 0);
    pump();
    EXPECT_FALSE(draw().Selected());
    EXPECT_EQ(host.eventsOf({"select"}), (Lines{"select -"}));
    guiTreeNodeRef selected;
    bool help = false;
    // With nothing selected, GetSelected answers false.
    EXPECT_FALSE(draw().GetSelected(&selected, &help));
    // Down with no selection selects the first row of the root level.
    host.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_TRUE(draw().Selected().Is(&root, 1)) << "with none, the first";

    // The over row: the pointer rests on a1 while the selected A collapses by its key.
    clickAt(buttonPoint({&root, 1}));
    // The button click expands A again, so the pointer can rest on a1.
    moveTo(rowPoint(underA, 1, 5));
    ASSERT_TRUE(draw().Over().Is(&underA, 1));
    // The '-' character collapses the selected row A while the pointer stays on a1.
    host.SendMessage(WM_CHAR, '-', 0);
    pump();
    ASSERT_FALSE(underA.IsExpanded());
    host.events.clear();
    a->AddChild(node("a4"), 0);
    pump();
    EXPECT_FALSE(draw().Over());
    EXPECT_EQ(host.eventsOf({"over"}), (Lines{"over -"}));
}

TEST_F(TreeViewInput, TheSelectedRowIsAPillAsWideAsTheLevelsWidestItem)
{
    show(node("root", {node("Short"), node("A rather longer item")}));
    guiTreeViewLevel& root = draw().Root();
    ASSERT_TRUE(draw().select(&root, 1, 0, 0, 0));
    pump();
    const guiTreeViewItem& item = root.Item(1);
    // The pill runs from one pixel inside the row column's left to near the level's right, which
    // is set by the widest item.
    const int left = root.Placed().left + root.Indent();
    const int right = root.Placed().right;
    // Client y is content y + 1.
    const int top = item.top + 1;
    const int middle = top + item.height / 2;
    auto at = [&](int x, int y) { return plat::headless::windowPixel(host.GetSafeHwnd(), x, y); };
    const COLORREF sel = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF back = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(at(left, middle), back) << "the bar starts one pixel in";
    EXPECT_EQ(at(left + 1, top), sel);
    EXPECT_EQ(at(right - 3, middle), sel) << "as wide as the widest item, though this one is short";
    EXPECT_EQ(at(right - 2, top), back) << "the round end leaves the corner";
    EXPECT_EQ(at(right + 2, middle), back);
    EXPECT_TRUE(item.drawnSelected);
    EXPECT_EQ(at(left + 1, root.Item(2).top + 2), back) << "the other row is not selected";
}

TEST_F(TreeViewInput, OverTheHelpIconTheHelpOverPositionIsSetAndFramed)
{
    const vbicontest::Bytes bytes = vbicontest::stillIcon(0x0000FF);
    guiTreeNodePtr helped = node("Helped item");
    helped->SetHelpIcon(vbicontest::writeFile("help.ico", bytes).c_str());
    show(node("root", {helped, node("Other item")}));
    guiTreeViewLevel& root = draw().Root();
    // Loads the help icon's image directly, then asks for a layout and a paint so the row has room
    // for it.
    loadIcon(root.Item(1).helpIcon, bytes, "help.ico");
    draw().UpdateTree(true);
    pump();
    host.Invalidate(FALSE);
    pump();
    const guiTreeViewItem& item = root.Item(1);
    ASSERT_TRUE(item.hasHelpIcon);
    // The 16 by 16 help icon sits 5 from the level's right edge, centred in the row.
    const CRect icon(CPoint(root.Placed().right - 16 - 5, item.top + (item.height - 16) / 2 + 1), CSize(16, 16));

    moveTo(rowPoint(root, 1, 5));
    EXPECT_TRUE(draw().Over().Is(&root, 1));
    // Over the help icon the help-over position is set, and the over position is cleared.
    moveTo(icon.CenterPoint());
    EXPECT_TRUE(draw().HelpOver().Is(&root, 1));
    EXPECT_FALSE(draw().Over()) << "over and help-over exclude each other";
    // The host hears the move with the row's text and hit 2, just as for the row itself.
    EXPECT_EQ(host.moves.back(), "Helped item 2") << "the host hears hit 2 for any part";
    EXPECT_EQ(host.eventsOf({"over"}).back(), "over Helped item help");
    pump();
    // The frame is drawn one pixel outside the icon on both sides after the repaint.
    const COLORREF frame = RGB(138, 43, 226);
    EXPECT_EQ(plat::headless::windowPixel(host.GetSafeHwnd(), icon.left - 1, icon.top + 8), frame);
    EXPECT_EQ(plat::headless::windowPixel(host.GetSafeHwnd(), icon.right, icon.top + 8), frame);

    // A click on the help icon sets the help-selected position, and the click event carries
    // "help".
    clickAt(icon.CenterPoint());
    EXPECT_TRUE(draw().HelpSelected().Is(&root, 1));
    EXPECT_EQ(host.eventsOf({"click"}).back(), "click Helped item help");
}

TEST_F(TreeViewInput, AContextMenuSelectsTheRowAndReportsIt)
{
    show(node("root", {node("First"), node("Second")}));
    guiTreeViewLevel& root = draw().Root();
    const CPoint second = rowPoint(root, 2, 5);
    // A context menu over the second row selects it and reports select then menu; the host
    // receives true.
    host.SendMessage(WM_CONTEXTMENU, WPARAM(host.GetSafeHwnd()), MAKELPARAM(second.x, second.y));
    // A context menu off every row selects nothing, and the host receives false.
    host.SendMessage(WM_CONTEXTMENU, WPARAM(host.GetSafeHwnd()), MAKELPARAM(250, 190));
    EXPECT_EQ(host.contextAnswers, (std::vector<bool>{true, false}));
    EXPECT_TRUE(draw().Selected().Is(&root, 2));
    EXPECT_EQ(host.eventsOf({"select", "menu"}), (Lines{"select Second", "menu Second"}));
}

TEST_F(TreeViewInput, AHostDestroyingTheEngineFromAnItemEventEndsTheClickSafely)
{
    show(node("root", {node("First", {node("Inner")}), node("Second")}));
    host.events.clear();
    // Destroys the engine from within the select event, which comes before the click event.
    host.duringEvent = [&](const std::string& line) {
        if (line.rfind("select ", 0) == 0 && host.draw) {
            host.draw->Destroy();
            host.draw = nullptr;
        }
    };
    clickAt(rowPoint(draw().Root(), 1, 5));
    EXPECT_EQ(host.draw, nullptr);
    // After the engine is destroyed no click, expanded or collapsed event is sent.
    EXPECT_TRUE(host.eventsOf({"click", "expanded", "collapsed"}).empty()) << "the destroyed engine calls nobody";
}

// Bringing a rectangle into view, without painting (the tree rectangle stays as set).
TEST_F(TreeViewBed, ScrollingIntoViewFollowsTheVisibleShareOfTheRow)
{
    guiTreeNodePtr root = node("root");
    for (int i = 0; i < 12; ++i)
        root->AddChild(node("An item whose text runs far to the right of the tree"), 0);
    draw().SetRoot(root);
    pump();
    // A 100 by 60 tree rectangle, small enough that the 200-wide, 140-high content can be scrolled
    // either way.
    ASSERT_TRUE(draw().SetTreeRect(CRect(0, 0, 100, 60), false));
    pump();
    ASSERT_GE(draw().GetSize().cx, 200);
    ASSERT_GE(draw().GetSize().cy, 140);
    struct Case {
        int mode;
        CRect rect;
        bool scrolls;
        CPoint offset;
    };
    // Seen against the visible 100 by 58: mode 1 accepts a row cut sideways if part of it is seen,
    // while mode 0 scrolls when less than half is seen. A row below is brought up so that its
    // bottom meets the visible bottom: 116 - 58 = 58.
    const Case cases[] = {
        {0, CRect(0, 0, 50, 16), false, {}},        // inside
        {1, CRect(80, 0, 160, 16), false, {}},      // cut sideways, partly seen
        {0, CRect(60, 0, 100, 16), false, {}},      // 40 seen of 40: enough
        {0, CRect(80, 0, 160, 16), true, {80, 0}},  // 20 seen, less than half of 80
        {0, CRect(0, 100, 50, 116), true, {0, 58}}, // below: its bottom at the visible bottom
        {1, CRect(80, 100, 160, 116), true, {80, 58}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rect.left) + "," + std::to_string(c.rect.top) + " mode " + std::to_string(c.mode));
        host.offsets.clear();
        // scrollIntoView answers whether it scrolled, and each scroll hands the host one offset.
        EXPECT_EQ(draw().scrollIntoView(c.mode, c.rect), c.scrolls);
        if (c.scrolls) {
            ASSERT_EQ(host.offsets.size(), 1u);
            EXPECT_EQ(host.offsets.back(), c.offset);
        }
    }
}

} // namespace
