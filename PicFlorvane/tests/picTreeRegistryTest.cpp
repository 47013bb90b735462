// The project tree in the registry: a round trip of every kind of value, the two alternating
// keys, the load's edge cases, a failed save, and ids after a restart.

#include "PicPictureKit.h"
#include "PicTestKit.h"
#include "TreeTestKit.h"

#include "picFolder.h"
#include "picLightFilter.h"
#include "picProject.h"
#include "picSourceImage.h"
#include "picTreeAutoSave.h"
#include "picTreeRegistry.h"

#include "vbDnItf.h"
#include "vbExpectThrown.h"
#include "vbHelperProcess.h"
#include "vbRegKey.h"

#include "plat/registry.h"
#include "plat/resource.h"

#include "testsupport/HeldDatabase.h"
#include "testsupport/Immutable.h"
#include "testsupport/TestHome.h"
#include "testsupport/TimeFactor.h"

#include <atomic>
#include <bit>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace pic::test;

namespace {

vbRegKey treeKey(const char* name) { return vbRegKey(vbRegVantUser, vbString("PicFlorvane\\") + name); }

// The sub keys of the saved projects list.
DWORD savedFolders()
{
    DWORD subKeys = 0;
    EXPECT_EQ(RegQueryInfoKeyA(treeKey("Root-1").getHKey(false), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr),
        ERROR_SUCCESS);
    return subKeys;
}

picNodePtr childOf(guiTreeNode* parent, int pos)
{
    guiTreeNodePtr child;
    return parent->GetChild(pos, &child) ? picNodeOf(static_cast<IguiTreeNode*>(child.Get())) : picNodePtr();
}

picImageHolder* holder(const picNodePtr& node) { return static_cast<picImageHolder*>(node.Get()); }

// The names of a subtree, depth first, each with its text: "name=text/child=text..".
std::string outline(guiTreeNode* node)
{
    std::string text = std::string(node->GetName()) + "=" + std::string(node->GetText());
    guiTreeNodePtr child;
    for (int i = 1; node->GetChild(i, &child); ++i)
        text += (i == 1 ? "(" : ",") + outline(child.Get()) + (i == node->GetChildCount() ? ")" : "");
    return text;
}

uint64_t idNumber(const vbString& name)
{
    const std::string text(name);
    return std::stoull(text.substr(text.find('-') + 1));
}

class PicTreeRegistry : public PicTest {
protected:
    // The counters as a new process has them, whatever the tests before made: the registry gives
    // sub keys back in name order, which is the order the nodes were made only while their ids
    // have as many digits.
    void SetUp() override
    {
        PicTest::SetUp();
        picSetChangeCounts({});
    }
    void TearDown() override
    {
        treeRoot->ClearChildren();
        PicTest::TearDown();
    }

    picNode* projects() { return childOf(treeRoot.Get(), 1).Get(); }

    template <class Make>
    picNodePtr add(picNode* parent, Make make, const char* text)
    {
        picNodePtr node = make();
        node->SetText(text);
        attach(parent, node);
        return node;
    }

    // The tree as a new process finds it: no nodes, the counters from zero, then the load.
    void restartAndLoad()
    {
        picSetChangeCounts({});
        loadAgain();
    }

    // The saved tree loaded in place of the tree, the counters as they are.
    void loadAgain()
    {
        treeRoot->ClearChildren();
        ASSERT_TRUE(loadTreeFromRegistry(treeRoot.Get()));
        ASSERT_TRUE(projects());
        ASSERT_TRUE(vbDnWait(static_cast<IvbDnObject*>(projects()), vbDnLoad, testsupport::scaledMs(60000), true));
        ASSERT_TRUE(projects()->IsLoaded());
    }

    guiTreeNodePtr treeRoot = gui::test::makeNode("tree");
};

TEST_F(PicTreeRegistry, RoundTripOfEveryValue)
{
    picCreateDefaultTree(treeRoot.Get());
    picNode* root = projects();
    picNodePtr outer = add(root, picFolder::Make, "Nebulae");
    outer->SetImportPath("/data/in");
    outer->SetExportPath("/data/out.picf");
    picNodePtr inner = add(outer, picFolder::Make, "Orion");
    picNodePtr project = add(inner, picProject::Make, "M42");
    holder(project)->SetFilterType(picImageHolder::kRgb);
    holder(project)->SetPath("/data/m42.jpg");
    picChannelFilter red;
    red.SetKey("!Ha");
    picChannelFilter blue;
    blue.SetKey("root\\fld-2\\flt-7");
    blue.SetFactor(150.0);
    holder(project)->SetChannel(1, red);
    holder(project)->SetChannel(3, blue);
    picNodePtr shown = add(project, picSourceImage::Make, "red frame");
    holder(shown)->SetPath("/data/red.tif");
    picNodePtr hidden = add(project, picSourceImage::Make, "blue frame");
    hidden->SetChecked(false);
    picNodePtr filter;
    picLightFilter::New(&filter);
    filter->SetText("H-alpha");
    attach(outer, filter);
    picCurve& curve = static_cast<picLightFilter*>(filter.Get())->GetCurveEditor().GetCurve();
    curve.Edit([](picCurveData& d) {
        d.hasSizeRef = true;
        d.sizeRefX = 400;
        d.sizeRefY = 300;
        d.points = {{10, 20}, {55.5, 80.25}};
    });
    const picCurveData savedCurve = curve.Snapshot();
    const std::string before = outline(root);

    saveTreeToRegistry(treeRoot.Get());

    vbRegKey projectKey = treeKey("Root-1");
    for (const picNodePtr& node : {outer, inner, project})
        projectKey = vbRegKey(projectKey, node->GetName());
    EXPECT_EQ(std::string(projectKey.GetValue("Type").GetAsString()), "project");
    EXPECT_FALSE(projectKey.ValueExists("Checked"));
    EXPECT_FALSE(projectKey.ValueExists("FilterC2"));
    EXPECT_FALSE(projectKey.ValueExists("FactorC2H"));
    const uint64_t bits = std::bit_cast<uint64_t>(150.0);
    EXPECT_EQ(static_cast<uint32_t>(projectKey.GetValue("FactorC3H").GetAsLong()), static_cast<uint32_t>(bits >> 32));
    EXPECT_EQ(static_cast<uint32_t>(projectKey.GetValue("FactorC3L").GetAsLong()), static_cast<uint32_t>(bits));
    for (auto [node, checked] : {std::pair{shown, 1}, std::pair{hidden, 0}}) {
        vbVariant value = vbRegKey(projectKey, node->GetName()).GetValue("Checked");
        EXPECT_EQ(value.GetDeRefType(), VT_I4);
        EXPECT_EQ(value.GetAsLong(), checked);
    }

    restartAndLoad();
    EXPECT_EQ(outline(projects()), before);
    picNodePtr outerBack = childOf(projects(), 1);
    EXPECT_EQ(std::string(outerBack->GetImportPath()), "/data/in");
    EXPECT_EQ(std::string(outerBack->GetExportPath()), "/data/out.picf");
    picNodePtr projectBack = childOf(childOf(outerBack.Get(), 1).Get(), 1);
    picNodePtr filterBack = childOf(outerBack.Get(), 2);
    EXPECT_EQ(static_cast<picLightFilter*>(filterBack.Get())->GetCurveEditor().GetCurve().Snapshot(), savedCurve);
    EXPECT_EQ(holder(projectBack)->GetFilterType(), picImageHolder::kRgb);
    EXPECT_EQ(std::string(holder(projectBack)->GetFilePath()), "/data/m42.jpg");
    struct Channel {
        const char* key;
        double factor;
    };
    const Channel channels[] = {{"!Ha", 100.0}, {"", 100.0}, {"root\\fld-2\\flt-7", 150.0}};
    for (int c = 1; c <= 3; ++c) {
        const picChannelFilter back = holder(projectBack)->GetChannel(c);
        EXPECT_EQ(std::string(back.GetKey()), channels[c - 1].key) << c;
        EXPECT_EQ(back.GetFactor(), channels[c - 1].factor) << c;
    }
    EXPECT_TRUE(childOf(projectBack.Get(), 1)->IsChecked());
    EXPECT_FALSE(childOf(projectBack.Get(), 2)->IsChecked());
    EXPECT_EQ(std::string(holder(childOf(projectBack.Get(), 1))->GetFilePath()), "/data/red.tif");
    for (int i = 1; i <= 2; ++i)
        EXPECT_TRUE(childOf(projectBack.Get(), i)->IsLoaded());
}

// Each save writes the tree anew into the key that holds the last one: what changed is stored,
// what left the tree leaves the key, and the other key never appears.
TEST_F(PicTreeRegistry, EachSaveWritesTheTreeAnewInTheKeyOfTheLastOne)
{
    picCreateDefaultTree(treeRoot.Get());
    picNodePtr kept = add(projects(), picFolder::Make, "kept");
    picNodePtr gone = add(projects(), picFolder::Make, "gone");
    add(gone.Get(), picFolder::Make, "inside");
    const std::function<void()> edits[] = {
        [] {},
        [&] { kept->SetText("renamed"); },
        [&] { projects()->RemoveChild(static_cast<IguiTreeNode*>(gone.Get())); },
        [&] { add(kept.Get(), picFolder::Make, "later"); },
    };
    for (const auto& edit : edits) {
        edit();
        const std::string saved = outline(projects());
        SCOPED_TRACE(saved);
        saveTreeToRegistry(treeRoot.Get());
        EXPECT_TRUE(treeKey("Root-1").Exists());
        EXPECT_FALSE(treeKey("Root-2").Exists());
        restartAndLoad();
        EXPECT_EQ(outline(projects()), saved);
        kept = childOf(projects(), 1);
        gone = childOf(projects(), 2);
    }
}

// A save made inside a transaction of its caller joins it: the caller's commit stores the tree, and
// its rollback keeps the one before.
TEST_F(PicTreeRegistry, ASaveInsideATransactionIsStoredByItsCommit)
{
    picCreateDefaultTree(treeRoot.Get());
    add(projects(), picFolder::Make, "kept");
    saveTreeToRegistry(treeRoot.Get());
    add(projects(), picFolder::Make, "new");
    const std::string wanted = outline(projects());
    {
        plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
        saveTreeToRegistry(treeRoot.Get());
    }
    EXPECT_EQ(savedFolders(), 1u) << "rolled back with its caller's transaction";
    {
        plat::RegistryTransaction transaction(HKEY_CURRENT_USER);
        saveTreeToRegistry(treeRoot.Get());
        EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(savedFolders(), 2u);
    restartAndLoad();
    EXPECT_EQ(outline(projects()), wanted);
}

TEST_F(PicTreeRegistry, FirstRunGivesTheDefaultTree)
{
    EXPECT_FALSE(loadTreeFromRegistry(treeRoot.Get()));
    EXPECT_EQ(treeRoot->GetChildCount(), 0);
    picCreateDefaultTree(treeRoot.Get());
    picCreateDefaultTree(treeRoot.Get());
    ASSERT_EQ(treeRoot->GetChildCount(), 1);
    EXPECT_EQ(std::string(projects()->GetText()), "Projects");
    EXPECT_EQ(projects()->GetChildCount(), 0);
    EXPECT_TRUE(projects()->IsLoaded());
}

// What an earlier build, which wrote value by value, could leave: a key whose save stopped before
// its counters (written last) beside a whole one, or two whole ones, the older half deleted. The
// whole, newer copy is loaded, with its counters, and the next save keeps it.
TEST_F(PicTreeRegistry, WithBothKeysTheLastFinishedSaveIsLoadedAndKept)
{
    struct Left {
        uint64_t counts; // 0: stopped before its counters
    };
    struct Case {
        Left first, second;
        const char* loaded;
    };
    const Case cases[] = {
        {{0}, {5}, "Root-2"},
        {{5}, {0}, "Root-1"},
        {{5}, {7}, "Root-2"},
        {{7}, {5}, "Root-1"},
        {{0}, {0}, "Root-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.loaded) + " " + std::to_string(c.first.counts) + "/" + std::to_string(c.second.counts));
        for (auto [name, left] : {std::pair{"Root-1", c.first}, std::pair{"Root-2", c.second}}) {
            vbRegKey key = treeKey(name);
            key.SetDefaultValue(vbVariant("Projects"));
            vbRegKey folder(key, "fld-3");
            folder.SetDefaultValue(vbVariant(name));
            folder.SetValue("Type", vbVariant("folder"));
            for (const char* counter : {"MenuChgH", "MenuChgL", "DispChgH", "DispChgL", "WorkChgH", "WorkChgL"})
                if (left.counts) {
                    vbVariant half;
                    half.SetAsLong(counter[7] == 'L' ? static_cast<LONG>(left.counts) : 0);
                    key.SetValue(counter, half);
                }
        }
        restartAndLoad();
        const std::string wanted = std::string("root=Projects(fld-3=") + c.loaded + ")";
        EXPECT_EQ(outline(projects()), wanted);
        // The nodes made by the load count on from there.
        const uint64_t counts = std::string(c.loaded) == "Root-1" ? c.first.counts : c.second.counts;
        EXPECT_GE(picGetChangeCounts().menu, counts);

        saveTreeToRegistry(treeRoot.Get());
        EXPECT_NE(treeKey("Root-1").Exists(), treeKey("Root-2").Exists());
        restartAndLoad();
        EXPECT_EQ(outline(projects()), wanted);
        vbRegKey(vbRegVantUser, "PicFlorvane").DeleteKey(true, false);
    }
}

// The wait status of a process of the helper that loads the tree the registry of this test's home
// holds, edits it and saves it again, killed with SIGKILL right after the change killAt of its
// save (0: none); -1 for any other answer.
int runSaveInChild(vbtest::HelperProcess& saves, int killAt)
{
    const std::string answer = saves(std::to_string(killAt));
    char* end = nullptr;
    const long status = std::strtol(answer.c_str(), &end, 10);
    const bool number = !answer.empty() && !*end;
    EXPECT_TRUE(number) << answer;
    return number ? static_cast<int>(status) : -1;
}

// The registry file as it is now, put back in place of whatever a child left.
class StoredRegistry {
public:
    StoredRegistry() : m_file(plat::registryUserFile())
    {
        plat::registryClose();
        std::filesystem::copy_file(m_file, m_file + ".kept", std::filesystem::copy_options::overwrite_existing);
    }
    void putBack()
    {
        plat::registryClose();
        for (const char* log : {"-wal", "-shm"})
            std::filesystem::remove(m_file + log);
        std::filesystem::copy_file(m_file + ".kept", m_file, std::filesystem::copy_options::overwrite_existing);
    }

private:
    std::string m_file;
};

// A process killed right after any change that a save makes leaves the tree as it was before the
// save or as it is after it, in one key: never part of it, never both.
TEST_F(PicTreeRegistry, ASaveKilledAfterAnyOfItsChangesLeavesTheTreeBeforeOrAfter)
{
    // Ids of two digits, which the registry gives back in the order they were made.
    picSetChangeCounts({20, 20, 20});
    picCreateDefaultTree(treeRoot.Get());
    for (int i = 0; i < 4; ++i) {
        picNodePtr folder = add(projects(), picFolder::Make, "folder");
        add(folder.Get(), picProject::Make, "project");
    }
    saveTreeToRegistry(treeRoot.Get());
    const std::string before = outline(projects());
    StoredRegistry first;

    // Not killed, the child stores the tree after.
    vbtest::HelperProcess saves("pic_helper_treesave", "quit");
    int status = runSaveInChild(saves, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    restartAndLoad();
    const std::string after = outline(projects());
    ASSERT_NE(after, before);
    first.putBack();

    // Killed after each change in turn, until the tree after is stored: that is the save's last
    // change, its commit.
    int storedAt = 0;
    bool killedThen = false;
    for (int n = 1; !storedAt && n < 2000; ++n) {
        SCOPED_TRACE(n);
        status = runSaveInChild(saves, n);
        killedThen = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killedThen || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        EXPECT_NE(treeKey("Root-1").Exists(), treeKey("Root-2").Exists());
        restartAndLoad();
        const std::string stored = outline(projects());
        ASSERT_TRUE(stored == before || stored == after) << stored;
        if (stored == after)
            storedAt = n;
    }
    EXPECT_GT(storedAt, 50);
    EXPECT_TRUE(killedThen);
}

// The registry gives sub keys back in the order of their names, where "img-10" comes before
// "img-8": the tree comes back in the order it was saved at every level, whatever its ids, also
// where that order is not the order of the ids.
TEST_F(PicTreeRegistry, TheTreeComesBackInTheOrderItWasSaved)
{
    picCreateDefaultTree(treeRoot.Get());
    // A node made now takes the id number given.
    const auto withId = [](uint64_t id, const std::function<picNodePtr()>& make) {
        picChangeCounts counts = picGetChangeCounts();
        counts.display = id - 1;
        picSetChangeCounts(counts);
        return make();
    };
    const auto filter = [] {
        picNodePtr made;
        picLightFilter::New(&made);
        return made;
    };
    const auto addAll = [&](picNode* parent, std::initializer_list<uint64_t> ids, const std::function<picNodePtr()>& make) {
        for (uint64_t id : ids)
            attach(parent, withId(id, make));
    };
    picNodePtr first = withId(9, picProject::Make);
    attach(projects(), first);
    picNodePtr folder = withId(100, picFolder::Make);
    attach(projects(), folder);
    picNodePtr second = withId(11, picProject::Make);
    attach(projects(), second);
    addAll(first.Get(), {8, 10, 12}, picSourceImage::Make);
    addAll(second.Get(), {12, 8, 10}, picSourceImage::Make);
    addAll(folder.Get(), {99, 7}, filter);
    addAll(folder.Get(), {98, 1000}, picFolder::Make);
    const std::string saved = outline(projects());
    ASSERT_NE(saved.find("proj-9=New assembly project(img-8=New image,img-10=New image,img-12"), std::string::npos) << saved;

    saveTreeToRegistry(treeRoot.Get());
    restartAndLoad();
    EXPECT_EQ(outline(projects()), saved);
}

// Places that another version, an edit by hand or a damaged file left: a key whose place is
// missing or cannot be read as a number follows the placed ones, equal places keep the registry's
// order, and a place on the root's own key changes nothing. Every key loads whatever its place.
TEST_F(PicTreeRegistry, OddPlacesLoseNoKey)
{
    const vbVariant none;
    const struct {
        const char* what;
        vbVariant places[4]; // of fld-1 to fld-4; empty: none stored
        vbVariant rootPlace;
        const char* order;
    } cases[] = {
        {"missing", {none, vbVariant(2), vbVariant(1), none}, none, "fld-3,fld-2,fld-1,fld-4"},
        {"repeated", {vbVariant(2), vbVariant(1), vbVariant(2), vbVariant(1)}, none, "fld-2,fld-4,fld-1,fld-3"},
        {"negative", {vbVariant(-5), vbVariant(2), none, vbVariant(1)}, none, "fld-4,fld-2,fld-1,fld-3"},
        {"huge", {vbVariant(0x7FFFFFFF), vbVariant(1), vbVariant(2), none}, none, "fld-2,fld-3,fld-1,fld-4"},
        {"text", {vbVariant("two"), vbVariant(2), vbVariant(1), none}, none, "fld-3,fld-2,fld-1,fld-4"},
        {"on the root", {none, none, vbVariant(2), vbVariant(1)}, vbVariant(3), "fld-4,fld-3,fld-1,fld-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        treeKey("Root-1").DeleteKey(true, false);
        vbRegKey key = treeKey("Root-1");
        key.SetDefaultValue(vbVariant("Projects"));
        if (c.rootPlace.GetDeRefType() != VT_EMPTY)
            key.SetValue("Order", c.rootPlace);
        for (int i = 0; i < 4; ++i) {
            const vbString name = "fld-" + vbString(static_cast<long long>(i + 1));
            vbRegKey node(key, name);
            node.SetDefaultValue(vbVariant(name));
            node.SetValue("Type", vbVariant("folder"));
            if (c.places[i].GetDeRefType() != VT_EMPTY)
                node.SetValue("Order", c.places[i]);
        }
        restartAndLoad();
        std::string order;
        for (int i = 1; i <= projects()->GetChildCount(); ++i)
            order += (i > 1 ? "," : "") + std::string(childOf(projects(), i)->GetName());
        EXPECT_EQ(order, c.order);
    }
}

// A subtree that cannot be loaded is dropped; its siblings, and folders at any depth, load.
TEST_F(PicTreeRegistry, AnUnknownTypeDropsOnlyItsSubtree)
{
    vbRegKey key = treeKey("Root-1");
    key.SetDefaultValue(vbVariant("Projects"));
    struct Sub {
        const char *path, *type;
    };
    const Sub subs[] = {
        {"fld-10", "folder"}, {"fld-10\\fld-11", "folder"}, {"fld-10\\fld-11\\proj-12", "project"},
        {"fld-3", "bogus"}, {"fld-3\\fld-4", "folder"}, {"proj-2", "PROJECT"}, {"fld-6", nullptr},
    };
    for (const Sub& sub : subs) {
        vbRegKey node(key, sub.path);
        node.SetDefaultValue(vbVariant(sub.path));
        if (sub.type)
            node.SetValue("Type", vbVariant(sub.type));
    }
    restartAndLoad();
    EXPECT_EQ(outline(projects()),
        "root=Projects(fld-10=fld-10(fld-11=fld-10\\fld-11(proj-12=fld-10\\fld-11\\proj-12)),proj-2=proj-2)");
}

TEST_F(PicTreeRegistry, LoadcfgIsTheOnlyOperation)
{
    picNodePtr root = picRoot::Make();
    EXPECT_FALSE(root->LoadFromRes(nullptr, "loadcfg", "CFG", nullptr));
    EXPECT_FALSE(root->LoadFromRes(nullptr, MAKEINTRESOURCEA(7), nullptr, nullptr));
    EXPECT_FALSE(root->LoadFromRes(nullptr, "loadcfg2", nullptr, nullptr));
    EXPECT_FALSE(root->IsLoaded());
    EXPECT_TRUE(root->LoadFromRes(nullptr, "LoadCfg", nullptr, nullptr));
    EXPECT_TRUE(root->IsLoaded());
}

// A node that cannot write its values.
class FailingSave : public TestNode {
public:
    FailingSave() : TestNode("folder", "fld-") {}
    void SaveValues(vbRegKey& key) override
    {
        picNode::SaveValues(key);
        throw new vbEapp("disk full");
    }
};

TEST_F(PicTreeRegistry, AFailedSaveKeepsThePreviousTree)
{
    picCreateDefaultTree(treeRoot.Get());
    add(projects(), picFolder::Make, "good");
    saveTreeToRegistry(treeRoot.Get());
    const std::string good = outline(projects());

    picNodePtr bad(new FailingSave());
    bad->Release();
    bad->Create();
    picNodePtr holderFolder = add(projects(), picFolder::Make, "holder");
    attach(holderFolder, bad);
    const picChangeCounts counts = picGetChangeCounts();
    vbtest::expectThrown<vbEapp>([&] { saveTreeToRegistry(treeRoot.Get()); }, E_FAIL, "disk full");
    // Nothing was stored: the counters stay where they were.
    EXPECT_EQ(picGetChangeCounts().menu, counts.menu);
    EXPECT_EQ(picGetChangeCounts().work, counts.work);
    EXPECT_TRUE(treeKey("Root-1").Exists());
    EXPECT_FALSE(treeKey("Root-2").Exists());
    restartAndLoad();
    EXPECT_EQ(outline(projects()), good);
}

// A registry that refuses the tree: each failed save renews a red row on the strip that names the
// file and the reason, the stored tree stays as it was, saving goes on, and the first save that
// succeeds takes the row away and stores everything, in the other key.
class PicTreeAutoSave : public PicTreeRegistry {
protected:
    void SetUp() override
    {
        PicTreeRegistry::SetUp();
        wnd.progress = &strip;
    }
    void TearDown() override
    {
        plat::registrySetRefusingWrites(HKEY_CURRENT_USER, false);
        wnd.progress = nullptr;
        PicTreeRegistry::TearDown();
    }
    std::string storedOutline()
    {
        restartAndLoad();
        return outline(projects());
    }

    // A projects list of one folder, "good", stored by the ticks of the auto-save.
    void storeOneFolder()
    {
        picCreateDefaultTree(treeRoot.Get());
        add(projects(), picFolder::Make, "good");
        autoSave.Tick(treeRoot.Get(), true);
        autoSave.MarkChanged();
        autoSave.Tick(treeRoot.Get(), true);
        ASSERT_FALSE(autoSave.HasUnstoredChanges());
    }

    pictest::ProgressRows strip;
    picTreeAutoSave autoSave;
};

TEST_F(PicTreeAutoSave, ARefusedSaveIsToldOnTheStripUntilOneSucceeds)
{
    storeOneFolder();
    const std::string good = outline(projects());
    EXPECT_FALSE(strip.find(picTreeAutoSave::kRowLabel));

    plat::registrySetRefusingWrites(HKEY_CURRENT_USER, true);
    add(projects(), picFolder::Make, "new");
    const std::string wanted = outline(projects());
    const std::string text = "Not stored: the file is read-only (" + plat::registryUserFile() + ")";
    for (int tick = 1; tick <= 2; ++tick) {
        SCOPED_TRACE(tick);
        autoSave.Tick(treeRoot.Get(), true);
        const auto row = strip.find(picTreeAutoSave::kRowLabel);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->status, 3);
        EXPECT_EQ(std::string(row->message), text);
        EXPECT_TRUE(autoSave.HasUnstoredChanges());
        EXPECT_EQ(savedFolders(), 1u);
    }
    EXPECT_EQ(std::string(picTreeAutoSave::CloseText("the file is read-only")),
        "The project tree could not be stored in " + plat::registryUserFile()
            + ": the file is read-only.\nThe changes made since it was last stored are lost.");

    plat::registrySetRefusingWrites(HKEY_CURRENT_USER, false);
    autoSave.Tick(treeRoot.Get(), true);
    EXPECT_EQ(strip.find(picTreeAutoSave::kRowLabel)->status, -1);
    EXPECT_FALSE(autoSave.HasUnstoredChanges());
    EXPECT_FALSE(treeKey("Root-2").Exists());
    EXPECT_EQ(storedOutline(), wanted);
    EXPECT_NE(wanted, good);
}

// Another process that holds the registry file's write lock, as a sqlite3 shell in BEGIN IMMEDIATE
// does: the save gives up within about a second, the strip says that the file is in use, the
// ticks after it try without waiting, and the first tick after the lock is gone stores the tree.
TEST_F(PicTreeAutoSave, AFileHeldByAnotherProcessIsToldAndStoredOnceFree)
{
    storeOneFolder();
    vnt::test::HeldDatabase other(plat::registryUserFile());
    ASSERT_TRUE(other.holding());
    add(projects(), picFolder::Make, "new");
    const std::string wanted = outline(projects());
    const auto start = std::chrono::steady_clock::now();
    autoSave.Tick(treeRoot.Get(), true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(other.holding()) << "the save waited until the other process gave up";
    const auto row = strip.find(picTreeAutoSave::kRowLabel);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, 3);
    EXPECT_EQ(std::string(row->message),
        "Not stored: the file is in use by another process (" + plat::registryUserFile() + ")");
    EXPECT_TRUE(autoSave.HasUnstoredChanges());
    // The next ticks try without waiting, and leave the window's thread to the person.
    const auto again = std::chrono::steady_clock::now();
    autoSave.Tick(treeRoot.Get(), true);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
    EXPECT_EQ(strip.find(picTreeAutoSave::kRowLabel)->status, 3);

    other.release();
    autoSave.Tick(treeRoot.Get(), true);
    EXPECT_EQ(strip.find(picTreeAutoSave::kRowLabel)->status, -1);
    EXPECT_FALSE(autoSave.HasUnstoredChanges());
    EXPECT_EQ(storedOutline(), wanted);
}

// The last save, as the window closes, waits for another process that holds the file as long as a
// registry call does, also after the ticks gave up on it: a hold of two seconds loses nothing.
TEST_F(PicTreeAutoSave, TheLastSaveOutlastsAHoldOfSeconds)
{
    storeOneFolder();
    vnt::test::HeldDatabase other(plat::registryUserFile());
    ASSERT_TRUE(other.holding());
    add(projects(), picFolder::Make, "new");
    const std::string wanted = outline(projects());
    autoSave.Tick(treeRoot.Get(), true);
    ASSERT_TRUE(strip.find(picTreeAutoSave::kRowLabel));
    EXPECT_EQ(strip.find(picTreeAutoSave::kRowLabel)->status, 3);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        other.release();
    });
    EXPECT_EQ(std::string(autoSave.Save(treeRoot.Get(), plat::RegistryWait::full)), "");
    releaser.join();
    EXPECT_EQ(storedOutline(), wanted);
}

// A registry file made immutable while the program runs: the saves go on into the log beside it,
// and from the first one the row says that the file cannot take them in and where they wait; the
// first save after the file can be written again takes the row away.
TEST_F(PicTreeAutoSave, AnImmutableFileIsToldFromTheFirstSaveItCannotTakeIn)
{
    storeOneFolder();
    const std::string file = plat::registryUserFile();
    struct Writable {
        const std::string& file;
        ~Writable() { vnt::test::setImmutable(file, false); }
    } writable{file};
    if (!vnt::test::setImmutable(file, true))
        GTEST_SKIP() << vnt::test::kNoImmutableFiles;
    add(projects(), picFolder::Make, "new");
    autoSave.Tick(treeRoot.Get(), true);
    const auto row = strip.find(picTreeAutoSave::kRowLabel);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, 3);
    EXPECT_EQ(std::string(row->message),
        "Not taken in: the file cannot be written; the changes wait in the log beside it (" + file + "-wal)");
    EXPECT_FALSE(autoSave.HasUnstoredChanges()) << "the log holds them";

    ASSERT_TRUE(vnt::test::setImmutable(file, false));
    add(projects(), picFolder::Make, "later");
    autoSave.Tick(treeRoot.Get(), true);
    EXPECT_EQ(strip.find(picTreeAutoSave::kRowLabel)->status, -1);
    EXPECT_EQ(plat::registryUnmergedLog(HKEY_CURRENT_USER), "");
}

// The projects list shown before its loader has run: an add waits for the loader, so that the
// new id comes after the restored counters.
class HeldRoot : public picRoot {
public:
    bool LoadFromRes(vbDnData* data, const char* name, const char* type, HINSTANCE module) override
    {
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return picRoot::LoadFromRes(data, name, type, module);
    }
    std::atomic<bool> released{false};
};

TEST_F(PicTreeRegistry, NewIdsComeAfterEverySavedOne)
{
    picCreateDefaultTree(treeRoot.Get());
    for (int i = 0; i < 5; ++i)
        add(projects(), picFolder::Make, "folder");
    add(childOf(projects(), 2).Get(), picProject::Make, "project");
    saveTreeToRegistry(treeRoot.Get());
    std::set<uint64_t> saved;
    vbRegEnumKey subs;
    vbRegKey root1 = treeKey("Root-1");
    subs.Init(root1);
    vbString name;
    while (subs.Next(&name))
        saved.insert(idNumber(name));
    ASSERT_EQ(saved.size(), 5u);

    // A restart: the projects list asks for its loader, which waits until the add has begun.
    treeRoot->ClearChildren();
    picSetChangeCounts({});
    auto* held = new HeldRoot();
    picNodePtr root(held);
    held->Release();
    held->Create();
    treeRoot->AddChild(root, 0);
    vbDnAsk(static_cast<IvbDnObject*>(held), vbDnLoad, "res:loadcfg", vbDnPriorityFast3, true);
    held->released = true;
    held->OnMenuCommand(&wnd, "AddFolder");

    ASSERT_TRUE(held->IsLoaded());
    ASSERT_EQ(held->GetChildCount(), 6);
    picNodePtr added = childOf(held, 6);
    EXPECT_GT(idNumber(added->GetName()), *saved.rbegin());
    EXPECT_EQ(std::string(added->GetName()).rfind("fld-", 0), 0u);
}

// A tree loaded where nodes were made after the save (a window opened again in the same process)
// gives none of their stamps or ids again: a node whose done stamp a touch took again would take
// that touch for work done, and a project would not be assembled after its change.
TEST_F(PicTreeRegistry, ALoadGivesNoStampOrIdOfEarlierNodesAgain)
{
    picCreateDefaultTree(treeRoot.Get());
    add(projects(), picFolder::Make, "saved");
    saveTreeToRegistry(treeRoot.Get());
    std::vector<picNodePtr> earlier;
    std::set<std::string> earlierIds;
    for (int i = 0; i < 8; ++i) {
        earlier.push_back(picFolder::Make());
        earlierIds.insert(std::string(earlier.back()->GetName()));
    }

    ASSERT_NO_FATAL_FAILURE(loadAgain());
    picNode* last = earlier.back().Get();
    for (size_t touch = 0; touch < 2 * earlier.size(); ++touch) {
        last->TouchWork(nullptr, false);
        ASSERT_NE(last->GetWorkStamp(), last->GetDoneStamp()) << "touch " << touch << " is taken for work done";
    }
    for (size_t i = 0; i < earlier.size(); ++i) {
        const std::string id(picFolder::Make()->GetName());
        EXPECT_FALSE(earlierIds.count(id)) << id;
    }
}

} // namespace
