/*
 * Tests for how commands and queries on a node reach the views that show it, for guiTreePtr
 * loading, and for lock order between a worker's commands and a tree control swapping its root.
 * FakeView with its ViewFacePart faces stands in for an engine. Each face attaches to one node and
 * records every command posted through it as a line made of the code and the path names. It
 * answers selection, mouse-over and expansion queries from the view's sets. Tree builds a small
 * graph in which c has two parents. WorkerOwner counts its references and lets a test block until
 * a download worker reports a change.
 */
#include "GuiTestBed.h"
#include "TreeTestKit.h"
#include "guiTreeCtrl.h"
#include "guiTreeDraw.h"
#include "guiTreePtr.h"

#include "vbDnItf.h"

#include "testsupport/TimeFactor.h"
#include "testsupport/Watchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using gui::test::FakeContainer;
using gui::test::makeNode;
using gui::test::TreeTest;

// Fixture aliases that group the command tests and the pointer tests under separate suite names.
class NodeCommands : public TreeTest {};
class TreePointers : public TreeTest {};

using gui::test::face;

// A view: what it was sent, one line per command ("<code> <names of the path>"), and the state
// its faces answer from. Like the engines, it takes a command only when the path names an item.
class FakeView : public sIguiTreeDraw {
public:
    // Every command line received through this view's faces, in the order they came.
    std::vector<std::string> sent;
    // Nodes that the faces report as selected or under the mouse; tests fill them directly.
    std::set<IguiTreeNode*> selected, over;
};

// The view's face on one node it shows.
class ViewFacePart : public vbObsPtrOwned<IvbObject, &IID_IvbObject>, public sIguiTreeNodeDraw {
public:
    // Attaches this face to the node's face, so the node's commands and queries reach this view.
    ViewFacePart(vbWholeKey key, FakeView& view, const guiTreeNodePtr& node) : vbObsPtrOwned(key), m_view(view)
    {
        attachWhenWhole(face(node), true);
    }

    bool GetInterface(const GUID& iid, void** ppv) override
    {
        // Only the draw-face interface is answered here; every other ID goes to the base.
        if (iid == IID_sIguiTreeNodeDraw) {
            *ppv = static_cast<sIguiTreeNodeDraw*>(this);
            return true;
        }
        return vbObsPtrOwned::GetInterface(iid, ppv);
    }
    bool PostCmdNodes(guiTree_Cmd cmd, IguiTreeNode* const* path, int count) override
    {
        std::string line = std::to_string(cmd);
        for (int i = 0; i < count; ++i)
            line += " " + std::string(path[i]->GetName());
        m_view.sent.push_back(line);
        // A zero count is refused, which makes a node's walk go on to the next level up.
        return count > 0;
    }
    sIguiTreeDraw* GetDraw() override { return &m_view; }
    bool IsSelected(IguiTreeNode* node) override { return m_view.selected.count(node) > 0; }
    bool IsOver(IguiTreeNode* node) override { return m_view.over.count(node) > 0; }
    bool IsExpanded() override { return expanded; }

    // Set directly by tests and returned by IsExpanded.
    bool expanded = false;

private:
    // Held by reference: each test declares its views before its faces, so the faces are destroyed
    // first.
    FakeView& m_view;
};
typedef vbWhole<ViewFacePart> ViewFace;

// a > b > c, and d a second parent of c.
struct Tree {
    // c sits under both b and d, so walks from c reach two parent chains.
    guiTreeNodePtr a = makeNode("a"), b = makeNode("b"), c = makeNode("c"), d = makeNode("d");
    Tree()
    {
        a->AddChild(face(b), -1);
        b->AddChild(face(c), -1);
        d->AddChild(face(c), -1);
    }
};

TEST_F(NodeCommands, WalkCommandsReachEachViewOnceAtTheNearestLevel)
{
    const struct {
        bool (guiTreeNode::*command)();
        guiTree_Cmd code;
    } cases[] = {{&guiTreeNode::Select, guiTreeCmd_Select}, {&guiTreeNode::MouseOver, guiTreeCmd_Over},
        {&guiTreeNode::Expand, guiTreeCmd_Expand}};
    for (const auto& k : cases) {
        const std::string code = std::to_string(k.code);
        Tree t;
        // Before any view exists, every command returns false.
        EXPECT_FALSE((t.c.Get()->*k.command)()) << "no view shows the node or an ancestor";

        FakeView near, top, other;
        ViewFace nearOnC(near, t.c), nearOnB(near, t.b), nearOnA(near, t.a);
        ViewFace topOnA(top, t.a);
        ViewFace otherOnD(other, t.d);
        // Worked walk from c. near's face on c gets the bare code (count 0) and refuses. near's
        // face on b takes "code c". near's face on a is skipped because near already took the
        // command. top on a gets "code c b", and other on d gets "code c".
        EXPECT_TRUE((t.c.Get()->*k.command)());
        EXPECT_EQ(near.sent, (std::vector<std::string>{code, code + " c"}))
            << "refused on the node itself (no item), taken one level up, not asked again above";
        EXPECT_EQ(top.sent, std::vector<std::string>{code + " c b"});
        EXPECT_EQ(other.sent, std::vector<std::string>{code + " c"}) << "the second parent's view";
    }
}

TEST_F(NodeCommands, WalksEndOnCycles)
{
    guiTreeNodePtr a = makeNode("a"), b = makeNode("b");
    a->AddChild(face(b), -1);
    b->AddChild(face(a), -1);
    FakeView view;
    ViewFace onA(view, a);
    // b has no face of its own. Its parent a's view takes "0 b", and the walk up from a, which
    // meets b again, ends instead of looping.
    EXPECT_TRUE(b->Select());
    EXPECT_EQ(view.sent, std::vector<std::string>{"0 b"});
    b->RemoveChild(face(a));
}

TEST_F(NodeCommands, UnselectAndUnMouseOverGoToEveryParentsViews)
{
    Tree t;
    // Before any view exists, both commands return false.
    EXPECT_FALSE(t.c->Unselect());
    EXPECT_FALSE(t.c->UnMouseOver());
    FakeView first, second;
    ViewFace onB(first, t.b), onD(second, t.d), onC(second, t.c);
    // Both go to the views on each parent, b and d. second's face on c itself receives nothing.
    EXPECT_TRUE(t.c->Unselect());
    EXPECT_TRUE(t.c->UnMouseOver());
    EXPECT_EQ(first.sent, (std::vector<std::string>{"1 c", "3 c"}));
    EXPECT_EQ(second.sent, (std::vector<std::string>{"1 c", "3 c"})) << "not the faces on the node itself";
}

TEST_F(NodeCommands, CollapseOnlyReachesTheNodesOwnViews)
{
    Tree t;
    FakeView view;
    ViewFace onB(view, t.b);
    // c is shown only through its parent b, so Collapse on c returns false and sends nothing.
    EXPECT_FALSE(t.c->Collapse()) << "shown only through a parent";
    EXPECT_TRUE(view.sent.empty());
    EXPECT_TRUE(t.b->Collapse());
    // Collapse on b reaches b's own face with an empty path, so the line holds the code alone.
    EXPECT_EQ(view.sent, std::vector<std::string>{"5"});
}

TEST_F(NodeCommands, QueriesAskTheViewsOfTheParents)
{
    Tree t;
    FakeView view;
    ViewFace onD(view, t.d);
    EXPECT_FALSE(t.c->IsSelected());
    EXPECT_FALSE(t.c->IsMouseOver());
    EXPECT_FALSE(t.d->IsExpanded());
    // The sets hold c's face, which is the pointer the faces look up when asked about c.
    view.selected.insert(face(t.c));
    view.over.insert(face(t.c));
    onD.expanded = true;
    EXPECT_TRUE(t.c->IsSelected()) << "the second parent's view answers";
    EXPECT_TRUE(t.c->IsMouseOver());
    // Asking a parent about a child: d has a view that knows c, while b has no view and answers
    // false.
    EXPECT_TRUE(t.d->IsSelected(face(t.c)));
    EXPECT_FALSE(t.b->IsSelected(face(t.c)));
    EXPECT_TRUE(t.d->IsExpanded());
    // IsExpanded asks the node's own faces; c has none.
    EXPECT_FALSE(t.c->IsExpanded());
}

// --- tree pointers ---

// An owner that download workers report to: a test can wait until the load has been reported. A
// worker still holds the owner for a moment after it reported, so the owner, which lives on the
// test's stack, waits for that hold to end before it goes.
class WorkerOwner : public FakeContainer {
public:
    ~WorkerOwner()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waits up to a scaled 20 s for every worker reference to be dropped before the stack
        // object goes.
        m_released.wait_for(lock, testsupport::scaled(std::chrono::seconds(20)), [&] { return m_held == 0; });
    }
    // Counts references here instead of in the base, so the destructor can wait for them.
    ULONG AddRef() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<ULONG>(++m_held);
    }
    ULONG Release() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_held;
        // Wakes the destructor's wait on each drop.
        m_released.notify_all();
        return static_cast<ULONG>(m_held);
    }
    void onNodeChange(guiTreeNode* n, bool destroyed) override
    {
        // Takes the same mutex as callsAfterAChange, so a waiter sees a reported change together
        // with its notify.
        std::lock_guard<std::mutex> lock(m_mutex);
        FakeContainer::onNodeChange(n, destroyed);
        m_changed.notify_all();
    }
    // The calls once a change has been reported (or what there is after a long wait).
    std::vector<std::string> callsAfterAChange()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::vector<std::string> calls;
        // The predicate copies the calls on each wake and is satisfied once any line starts with
        // "change". On timeout the last copy is returned.
        m_changed.wait_for(lock, testsupport::scaled(std::chrono::seconds(20)), [&] {
            calls = Calls();
            return std::any_of(
                calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("change", 0) == 0; });
        });
        return calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_released;
    long m_held = 0;
};

TEST_F(TreePointers, LoadMakesTheNodeForTheOwnerAndReadsTheDocument)
{
    // Runs once with a strong owner and once with a weak one; the first owner call names which.
    for (bool strong : {true, false}) {
        WorkerOwner owner;
        guiTreePtr ptr(&owner, strong);
        ptr.Load("data:<item name=x/><item name=y/>");
        ASSERT_NE(ptr.Get(), nullptr) << "the node is made when the load is asked";
        // Waits up to 10 s for the data URL's load to finish.
        ASSERT_TRUE(vbDnWait(static_cast<IvbDnObject*>(ptr.Get()), vbDnLoad, 10000, false));
        const std::vector<std::string> calls = owner.callsAfterAChange();
        ASSERT_GE(calls.size(), 2u);
        // The expected line has two spaces, exactly as the owner records it.
        EXPECT_EQ(calls.front(), strong ? "set  strong" : "set  weak") << "before the load reports to it";
        EXPECT_EQ(ptr->GetChildCount(), 2);
        EXPECT_FALSE(ptr.IsCacheable());
        guiTreeNode* node = ptr.Get();
        ptr.Load("data:<item name=x/><item name=y/>");
        // Loading the same URL again leaves the pointer on the node it already had.
        EXPECT_EQ(ptr.Get(), node) << "the same URL keeps the node";
        // Detaches the node from the stack owner before the next iteration destroys that owner.
        ptr->SetContainer(nullptr, false);
    }
}

TEST_F(TreePointers, ACopyLoadsWhatItNamesWithoutTheOwner)
{
    WorkerOwner owner;
    guiTreePtr named(&owner, true);
    // Only the URL key is set, so no node exists yet.
    named.SetUrlKey("data:<item name=x/>", 0);
    ASSERT_EQ(named.Get(), nullptr);
    guiTreePtr copy(named);
    // The copy loads its own node at once but without the owner: it has no container, and the
    // owner hears nothing.
    ASSERT_NE(copy.Get(), nullptr) << "a URL without a node is loaded at once";
    EXPECT_EQ(named.Get(), nullptr);
    guiTreeContainerRef held;
    EXPECT_FALSE(copy->GetContainer(&held));
    EXPECT_TRUE(owner.Calls().empty());
    ASSERT_TRUE(vbDnWait(static_cast<IvbDnObject*>(copy.Get()), vbDnLoad, 10000, false));

    guiTreePtr assigned(&owner, true);
    // Assignment loads another node from the source's URL while keeping the target's own owner.
    assigned = named;
    EXPECT_NE(assigned.Get(), nullptr);
    EXPECT_NE(assigned.Get(), copy.Get()) << "nodes are not shared through the centre's cache";
    // The assigned node's load reports to the owner from a download worker.
    const std::vector<std::string> calls = owner.callsAfterAChange();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "set  strong") << "an assigned pointer keeps its own owner";
    // Detaches and lets the load finish before the stack owner's destructor runs.
    assigned->SetContainer(nullptr, false);
    vbDnWait(static_cast<IvbDnObject*>(assigned.Get()), vbDnLoad, 10000, false);
}

using gui::test::childNames;

TEST_F(TreePointers, ItemsWithASourceReadTheirOwnDocument)
{
    guiTreeNodePtr root = makeNode("root");
    // The item "sub" has its own src, so it loads a second document into itself after the root's
    // load.
    root->Load("data:<item name=a/><item name=sub src=\"data:<item name=x/>\"/>", vbDnPriority3);
    ASSERT_TRUE(vbDnWait(static_cast<IvbDnObject*>(root.Get()), vbDnLoad, 10000, false));
    guiTreeNodePtr sub;
    ASSERT_TRUE(root->GetChild(2, &sub));
    ASSERT_TRUE(vbDnWait(static_cast<IvbDnObject*>(sub.Get()), vbDnLoad, 10000, false));
    EXPECT_EQ(childNames(sub.Get()), "x");
    EXPECT_EQ(std::string(sub->GetUrl()), "data:<item name=x/>");

    // An update pass names only "sub", with a new src. The matched child object is kept and
    // reloaded with y, and a is dropped from the root.
    root->PartialLoad("data:<itemcfg update=1/><item name=sub src=\"data:<item name=y/>\"/>", vbDnPriority3);
    ASSERT_TRUE(vbDnWait(static_cast<IvbDnObject*>(root.Get()), vbDnLoad, 10000, false));
    guiTreeNodePtr again;
    ASSERT_TRUE(root->GetChild(1, &again));
    EXPECT_EQ(again.Get(), sub.Get()) << "an update pass keeps the matched child";
    ASSERT_TRUE(vbDnWait(static_cast<IvbDnObject*>(sub.Get()), vbDnLoad, 10000, false));
    EXPECT_EQ(childNames(sub.Get()), "y");
    EXPECT_EQ(childNames(root.Get()), "sub");
}

} // namespace

namespace {

class NodeLockOrder : public gui::test::GuiTestBed {};

TEST_F(NodeLockOrder, CommandsFromAWorkerWhileTheTreeControlSwapsItsRoot)
{
    // item is a child of first and is also added under second, so it is shown by whichever root
    // the control has.
    guiTreeNodePtr first = gui::test::loadMarkup("<item name=a/><item name=b/>");
    guiTreeNodePtr second = gui::test::loadMarkup("<item name=c/>");
    guiTreeNodePtr item;
    ASSERT_TRUE(first->GetChild(1, &item));
    second->AddChild(face(item), -1);
    auto tree = std::make_unique<guiTreeCtrl>();
    tree->Create(&window->container, CRect(10, 10, 210, 160), true, true);
    tree->SetRoot(face(first));
    pump();

    // Guards the loop against the two threads blocking each other.
    testsupport::Watchdog watchdog(std::chrono::seconds(60), "node commands against root swaps");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The worker's commands walk up item's parents to whatever engine is currently attached.
        for (int i = 0; i < 2000; ++i) {
            item->Select();
            item->Expand();
        }
        done = true;
    });
    // Both engines take their turn: a new draw type makes a new one.
    while (!done) {
        // Alternating the draw type makes the control build a new engine on each call while the
        // worker's commands are in flight.
        tree->SetRoot(guiTreeDraw_TreeView, face(second));
        tree->SetRoot(guiTreeDraw_Menu, face(first));
        pump();
    }
    worker.join();
    pump();
    // Destroyed only after the worker has joined and the queue is pumped.
    tree.reset();
}

} // namespace
