/*
 * Checks export and import of project files against byte layouts built by hand: exportProjectFile
 * output is compared byte for byte with PicfBytes builds, and hand-built or damaged files are
 * imported through importProjectFile or a project's ImportFile. The fixture hangs a list node
 * under a top node and makes that top node the window directory's tree root. ListNode answers the
 * importer's child requests with real projects and nested lists. Images carried in a file are
 * extracted into "PicFlorvane Images" under the user's pictures folder, so tests check that
 * folder. Message-box answers are set before imports that can meet a name clash, and the export
 * hook lets a test act while the file is being written.
 */
#include "PicTestKit.h"

#include "picFolder.h"
#include "picLightFilter.h"
#include "picProject.h"
#include "picProjectFile.h"
#include "picSourceImage.h"

#include "file/picFileContext.h"

#include "vbFileTools.h"

#include "plat/shell.h"

#include <testsupport/TestHome.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <unistd.h>

namespace pic::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// A project file built by hand from the documented layout.
struct PicfBytes {
    // The bytes appended so far. Every builder method appends and returns *this, so calls chain in
    // file order.
    Bytes b;

    // Writes v little-endian, lowest byte first: 0x01020304 becomes 04 03 02 01.
    PicfBytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    // A string is its byte count as a u32 followed by its bytes, with no terminator, so embedded
    // NUL bytes are kept.
    PicfBytes& str(const std::string& s)
    {
        u32(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // The header is 64 bytes: 16 fixed bytes, then four u32 values (64, reserved, nodeOffset,
    // fileOffset) at offsets 16, 20, 24 and 28, then 32 zero bytes. With the defaults, the node
    // section starts right after the header and there is no file section.
    PicfBytes& header(uint32_t nodeOffset = 64, uint32_t fileOffset = 0, uint32_t reserved = 0)
    {
        // Copied verbatim. Tests that only check the header's fields rely on these 16 bytes being
        // accepted unchanged.
        const unsigned char cls[16] = {
            0x05, 0x2C, 0x2F, 0xA6, 0xBA, 0xF0, 0x92, 0x48, 0x9C, 0x34, 0xF1, 0xE3, 0x69, 0x48, 0xF2, 0xA1};
        b.insert(b.end(), cls, cls + 16);
        u32(64).u32(reserved).u32(nodeOffset).u32(fileOffset);
        b.insert(b.end(), 32, 0);
        return *this;
    }
    // A folder record with no children.
    PicfBytes& folder(const std::string& text) { return u32(0).str("folder").str(text).u32(0).u32(0xFFFFFFFF); }
    // The marker that closes a list of records, whether a node's children or the top level.
    PicfBytes& end() { return u32(0xFFFFFFFF); }
};

// Reads the whole file in binary; a missing file yields an empty vector.
Bytes readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A projects list or folder: projects are real project nodes, folders hold them too, the rest
// are test nodes.
class ListNode : public TestNode {
public:
    // Every instance uses the "root-" prefix; only the type differs between the projects list and
    // its nested folders.
    explicit ListNode(const char* type = "root") : TestNode(type, "root-") {}
    // The pointer takes hold before Release, so the node keeps a holder; Create runs on the held
    // node.
    static TestNodePtr Make(const char* type = "root")
    {
        auto* node = new ListNode(type);
        TestNodePtr held(node);
        node->Release();
        node->Create();
        return held;
    }
    // Lets the importer build the children a real projects list would accept, so imported trees
    // can be walked like exported ones.
    bool CreateChildOfType(const vbString& type, picNodePtr* out, bool bThrow) override
    {
        if (type == "project") {
            *out = picProject::Make();
            return true;
        }
        // A "folder" entry in refuses makes folders fall through to TestNode's handling, like any
        // other type.
        if (type == "folder" && std::find(refuses.begin(), refuses.end(), "folder") == refuses.end()) {
            *out = Make("folder");
            return true;
        }
        return TestNode::CreateChildOfType(type, out, bThrow);
    }
};

class PicProjectFileTest : public PicTest {
protected:
    // The window directory must see top as its tree root, because export and import resolve filter
    // paths and offered filters through it.
    void SetUp() override
    {
        PicTest::SetUp();
        top = makeNode("top", "top-");
        list = makeList();
        attach(top, list);
        wnd.directory.SetTreeRoot(top);
    }
    void TearDown() override
    {
        // Both are process-wide settings, so they are cleared to keep them from leaking into the
        // next test.
        wnd.directory.SetTreeRoot(nullptr);
        picSetExportFilesHook(nullptr);
        PicTest::TearDown();
    }

    static TestNodePtr makeList() { return ListNode::Make(); }
    fs::path file(const std::string& name) const { return vnt::test::testHome() / name; }
    fs::path images() const
    {
        // The folder into which imports extract image files; tests read and pre-fill it to drive
        // name reuse and suffixing.
        return fs::path(std::string(vbGetShellFolder(CSIDL_MYPICTURES, true))) / "PicFlorvane Images";
    }
    void import(picNode* target, const fs::path& path)
    {
        // The context carries the window and the file path, which the caption and error texts use.
        picFileContext context(&wnd, path.c_str());
        importProjectFile(context, target, path.c_str());
    }
    // The message of the vbException the call raises ("" when none).
    template <class F>
    std::string errorOf(F&& call, HRESULT* hr = nullptr)
    {
        // Import and export report failure by throwing a vbEbase pointer. The message is copied
        // before Delete frees the exception, and hr is filled only when asked for.
        try {
            call();
        } catch (vbEbase* e) {
            std::string text(e->GetMsg());
            if (hr)
                *hr = e->GetRealHR();
            e->Delete();
            return text;
        }
        return "";
    }
    picNodePtr child(picNode* parent, int pos)
    {
        guiTreeNodePtr node;
        // Positions are 1-based. A position with no child gives a null pointer, which the tests
        // check with ASSERT_TRUE.
        if (!parent->GetChild(pos, &node))
            return picNodePtr();
        return picNodeOf(static_cast<IguiTreeNode*>(node.Get()));
    }
    picNodePtr addProject(picNode* parent, const char* text)
    {
        picNodePtr project = picProject::Make();
        project->SetText(text);
        attach(parent, project);
        return project;
    }
    picNodePtr addImage(picNode* project, const fs::path& source, bool checked)
    {
        picNodePtr image = picSourceImage::Make();
        static_cast<picSourceImage*>(image.Get())->SetSourceFile(source.c_str());
        image->SetChecked(checked);
        attach(project, image);
        return image;
    }
    picImageHolder* holder(const picNodePtr& node) { return static_cast<picImageHolder*>(node.Get()); }
    // A project "P" whose first channel uses a filter "Red" after it, both written from the list to
    // path; then another tree, the window's, whose list (answered) holds a filter "Red" of its own.
    TestNodePtr exportFilterUserIntoAnotherTree(const fs::path& path, TestNodePtr& oldRed)
    {
        // P is attached before Red, so P's record comes first in the file and its link must be
        // resolved after Red is read.
        picNodePtr project = addProject(list, "P");
        TestNodePtr red = makeNode("filter", "flt-");
        red->SetText("Red");
        attach(list, red);
        picChannelFilter c1;
        c1.SetKey(red->GetPath());
        c1.Link(red);
        holder(project)->SetChannel(1, c1);
        // Passing true writes only the list's children (P and Red), not the list's own record.
        exportProjectFile(&wnd, list, path.c_str(), true);

        // The second tree replaces the first as the window's tree root, so imported paths and the
        // offered filters refer to it.
        TestNodePtr other = makeNode("top", "top-");
        TestNodePtr root = makeList();
        attach(other, root);
        oldRed = makeNode("filter", "flt-");
        oldRed->SetText("Red");
        attach(root, oldRed);
        wnd.directory.SetTreeRoot(other);
        // Keeps the new top alive for the rest of the test; the caller only gets root and oldRed
        // back.
        m_otherTop = other;
        return root;
    }

    TestNodePtr top;
    TestNodePtr list;

private:
    // Owns the second tree's top node until the fixture is destroyed.
    TestNodePtr m_otherTop;
};

TEST_F(PicProjectFileTest, EmptyFolderExportsItsRecordOrOnlyTheEndMarker)
{
    TestNodePtr folder = makeNode();
    folder->SetText("Empty");
    attach(list, folder);

    // false writes the folder's own record; its empty child list shows up as a single end marker
    // inside it, then the top-level end marker.
    exportProjectFile(&wnd, folder, file("a.picf").c_str(), false);
    EXPECT_EQ(readAll(file("a.picf")), PicfBytes().header().folder("Empty").end().b);

    // true skips the folder's own record, and with no children only the top-level end marker
    // remains.
    exportProjectFile(&wnd, folder, file("b.picf").c_str(), true);
    EXPECT_EQ(readAll(file("b.picf")), PicfBytes().header().end().b);
}

TEST_F(PicProjectFileTest, ProjectRecordsAndOneEntryPerDistinctFile)
{
    // Two source files of different sizes; the image using x.jpg twice must produce one file
    // entry, not two.
    writeAll(file("x.jpg"), Bytes{1, 2, 3});
    writeAll(file("y.jpg"), Bytes{4});
    picNodePtr project = addProject(list, "P");
    addImage(project, file("x.jpg"), true);
    addImage(project, file("x.jpg"), false);
    addImage(project, file("y.jpg"), true);
    holder(project)->SetPath("/out/r.jpg");

    exportProjectFile(&wnd, project, file("p.picf").c_str(), false);

    // The holders start with empty keys at factor 100.
    auto holderPart = [](PicfBytes& p, const picNodePtr& node) {
        // Flag bit 2 is the checked state and bit 1 marks a node of check type.
        const uint32_t flags = uint32_t(node->IsChecked() ? 2 : 0) | (node->GetType() == guiNodeType_Check ? 1 : 0);
        p.u32(0).u32(flags).u32(uint32_t(static_cast<picImageHolder*>(node.Get())->GetFilterType()));
        for (int c = 0; c < 3; ++c)
            p.u32(0).b.insert(p.b.end(), {0, 0, 0, 0, 0, 0, 0x59, 0x40}), p.str("");
    };
    PicfBytes expected;
    // fileOffset starts as 0 and is patched below, once the node section's size is known.
    expected.header(64, 0).u32(0).str("project").str("P").u32(0);
    holderPart(expected, project);
    expected.u32(0).str("/out/r.jpg");
    // File indexes are 1-based and shared by images with the same source, so both x images point
    // to entry 1 and y to entry 2.
    const std::pair<const char*, uint32_t> images[] = {{"x", 1}, {"x", 1}, {"y", 2}};
    int pos = 1;
    for (auto [text, index] : images) {
        picNodePtr image = child(project, pos++);
        expected.u32(0).str("image").str(text).u32(0);
        holderPart(expected, image);
        // After each image's holder part come two zero u32 values, its file index, and the end
        // marker of its empty child list.
        expected.u32(0).u32(0).u32(index).end();
    }
    // The first marker closes P's children and the second closes the top level.
    expected.end().end();
    // The file section starts right after the last end marker.
    const uint32_t fileOffset = uint32_t(expected.b.size());
    // The file section: a count, then for each file its name, its length and its content (3 bytes
    // for x.jpg, 1 for y.jpg).
    expected.u32(2).str("x.jpg").u32(3).b.insert(expected.b.end(), {1, 2, 3});
    expected.str("y.jpg").u32(1).b.push_back(4);
    // Byte 28 holds fileOffset in the header; see PicfBytes::header.
    std::memcpy(&expected.b[28], &fileOffset, 4);
    EXPECT_EQ(readAll(file("p.picf")), expected.b);
}

TEST_F(PicProjectFileTest, RoundTripKeepsValuesLinksAndExtractsTheImages)
{
    writeAll(file("src.jpg"), Bytes{9, 8, 7});
    TestNodePtr folder = makeNode();
    folder->SetText("Trip");
    attach(list, folder);
    picNodePtr project = addProject(folder, "P");
    TestNodePtr red = makeNode("filter", "flt-");
    red->SetText("Red");
    attach(folder, red);
    // The filter type, a factor other than 150 and a key with no link all have to survive the
    // round trip.
    holder(project)->SetFilterType(picImageHolder::kRgb);
    picChannelFilter c1;
    c1.SetKey(red->GetPath());
    c1.Link(red);
    c1.SetFactor(150);
    holder(project)->SetChannel(1, c1);
    picChannelFilter c2;
    // This key has no linked node, so the import must keep the text as it is and leave the factor
    // at 100.
    c2.SetKey("!green");
    holder(project)->SetChannel(2, c2);
    addImage(project, file("src.jpg"), true);
    addImage(project, file("src.jpg"), false);
    // The folder's own record is written, so the import recreates "Trip" itself and not just its
    // contents.
    exportProjectFile(&wnd, folder, file("t.picf").c_str(), false);

    // The import goes into a fresh tree that becomes the window's root, so the link on channel 1
    // can only resolve to the Red imported with the file.
    TestNodePtr other = makeNode("top", "top-");
    TestNodePtr root = makeList();
    attach(other, root);
    wnd.directory.SetTreeRoot(other);
    import(root, file("t.picf"));

    picNodePtr trip = child(root, 1);
    ASSERT_TRUE(trip);
    EXPECT_EQ(std::string(trip->GetText()), "Trip");
    picNodePtr p = child(trip, 1);
    picNodePtr r = child(trip, 2);
    ASSERT_TRUE(p && r);
    EXPECT_EQ(std::string(p->GetTypeName()), "project");
    EXPECT_EQ(holder(p)->GetFilterType(), picImageHolder::kRgb);
    // The imported project's key is rewritten to the imported filter's path in the new tree, not
    // the path it had in the first tree.
    EXPECT_EQ(std::string(holder(p)->GetChannel(1).GetKey()), std::string(r->GetPath()));
    EXPECT_TRUE(holder(p)->GetChannel(1).IsLinkedTo(r));
    EXPECT_EQ(holder(p)->GetChannel(1).GetFactor(), 150);
    EXPECT_EQ(std::string(holder(p)->GetChannel(2).GetKey()), "!green");
    EXPECT_EQ(holder(p)->GetChannel(2).GetFactor(), 100);
    EXPECT_EQ(std::string(holder(p)->GetChannel(3).GetKey()), "");
    const bool checked[] = {true, false};
    for (int i = 0; i < 2; ++i) {
        picNodePtr image = child(p, i + 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->IsChecked(), checked[i]);
        // Both images share one file entry, so they point to the same extracted file.
        EXPECT_EQ(fs::path(std::string(holder(image)->GetFilePath())), images() / "src.jpg");
    }
    EXPECT_EQ(readAll(images() / "src.jpg"), (Bytes{9, 8, 7}));
}

TEST_F(PicProjectFileTest, ExtractionReusesIdenticalFilesAndKeepsDifferentOnes)
{
    writeAll(file("x.jpg"), Bytes{1, 2, 3});
    picNodePtr project = addProject(list, "P");
    addImage(project, file("x.jpg"), true);
    exportProjectFile(&wnd, project, file("p.picf").c_str(), false);
    // No to a name clash adds the repeated project under another name, so each import adds one
    // more project to target.
    plat::setMessageBoxAnswer(IDNO);

    TestNodePtr target = makeList();
    import(target, file("p.picf"));
    import(target, file("p.picf"));
    // The second import finds x.jpg already there with the same bytes and reuses it instead of
    // writing x-1.jpg.
    EXPECT_TRUE(fs::exists(images() / "x.jpg"));
    EXPECT_FALSE(fs::exists(images() / "x-1.jpg"));
    // child(target, 2) is the project added by the second import.
    EXPECT_EQ(fs::path(std::string(holder(child(child(target, 2), 1))->GetFilePath())), images() / "x.jpg");

    // Once the existing x.jpg holds other bytes, the next import must pick the first free suffix,
    // x-1.jpg.
    writeAll(images() / "x.jpg", Bytes{5});
    import(target, file("p.picf"));
    EXPECT_EQ(readAll(images() / "x-1.jpg"), (Bytes{1, 2, 3}));
    EXPECT_EQ(fs::path(std::string(holder(child(child(target, 3), 1))->GetFilePath())), images() / "x-1.jpg");

    // Together with x.jpg holding {5}, this fills x-1 through x-100 with content different from
    // {1, 2, 3}, so no name can be reused or chosen and the import must fail with this message.
    for (int k = 2; k <= 100; ++k)
        writeAll(images() / ("x-" + std::to_string(k) + ".jpg"), Bytes{6});
    writeAll(images() / "x-1.jpg", Bytes{6});
    EXPECT_EQ(errorOf([&] { import(target, file("p.picf")); }),
        "Can't create image file 'x.jpg', too many files with the same name in folder '" + images().string() + "/' !");
}

TEST_F(PicProjectFileTest, DamagedHeadersAndSectionsAreRefused)
{
    // The error messages quote the full path, so it is built once for all the cases.
    const std::string path = file("d.picf").string();
    const std::string notPicf = "File '" + path + "' is not a PicFlorvane file";
    struct Case {
        Bytes bytes;
        std::string message;
    } cases[] = {
        {PicfBytes().header(64, 0, 1).folder("F").end().b, notPicf},
        {PicfBytes().header(32).folder("F").end().b, notPicf},
        {PicfBytes().header(64, 64).folder("F").end().b, notPicf + " (2)"},
        // A huge file count with a few bytes left fails before any allocation.
        {PicfBytes().header(64, 68).end().u32(0x7FFFFFFF).u32(0).u32(0).u32(0).u32(0).u32(0).b, notPicf + " (2)"},
        // Names that would leave the images folder, or hold a NUL byte.
        {PicfBytes().header(64, 68).end().u32(1).str("..").u32(0).b, notPicf + " (2)"},
        {PicfBytes().header(64, 68).end().u32(1).str(std::string("a\0b", 3)).u32(0).b, notPicf + " (2)"},
        // A negative content length, and a string longer than the file.
        {PicfBytes().header(64, 68).end().u32(1).str("n.jpg").u32(0xFFFFFFF0).b, notPicf + " (2)"},
        {PicfBytes().header().u32(0).u32(1000).b, notPicf + " (2)"},
    };
    // Each case imports into a fresh target, and every case must leave it without children. The
    // messages without "(2)" come from header checks, and those with "(2)" from the sections.
    for (const Case& c : cases) {
        writeAll(path, c.bytes);
        TestNodePtr target = makeList();
        EXPECT_EQ(errorOf([&] { import(target, path); }), c.message);
        EXPECT_EQ(target->GetChildCount(), 0);
    }
    // The negative-length entry fails before its name is ever created in the images folder.
    EXPECT_FALSE(fs::exists(images() / "n.jpg"));
}

TEST_F(PicProjectFileTest, ExtractionKeepsOnlyTheLastComponentAndCompleteEntries)
{
    const std::string path = file("e.picf").string();
    PicfBytes bytes;
    // header(64, 68): the node section at 64 holds only the 4-byte end marker, so the file section
    // starts at 64 + 4 = 68.
    bytes.header(64, 68).end().u32(3).str("../x.jpg").u32(2).b.insert(bytes.b.end(), {1, 2});
    bytes.str("..\\y.jpg").u32(1).b.push_back(7);
    // This entry claims 100 bytes but only 10 follow, so it is incomplete.
    bytes.str("z.jpg").u32(100).b.insert(bytes.b.end(), 10, 1);
    writeAll(path, bytes.b);

    TestNodePtr target = makeList();
    // The incomplete last entry makes the import fail. The entries extracted before it stay on
    // disk, under their last path component only.
    EXPECT_NE(errorOf([&] { import(target, path); }), "");
    EXPECT_EQ(readAll(images() / "x.jpg"), (Bytes{1, 2}));
    EXPECT_EQ(readAll(images() / "y.jpg"), (Bytes{7}));
    EXPECT_FALSE(fs::exists(images() / "z.jpg"));
    // Nothing may be written beside the images folder, which is where "../x.jpg" would point.
    EXPECT_FALSE(fs::exists(images().parent_path() / "x.jpg"));
}

TEST_F(PicProjectFileTest, DeepNestingFailsCleanly)
{
    PicfBytes bytes;
    bytes.header();
    // No record is ever closed with an end marker, so each folder opens inside the one before,
    // 10000 levels deep, and the file ends mid-tree.
    for (int i = 0; i < 10000; ++i)
        bytes.u32(0).str("folder").str("F").u32(0);
    writeAll(file("n.picf"), bytes.b);
    TestNodePtr target = makeList();
    // The expected result is the ordinary damaged-file message, the same as for a short file.
    EXPECT_EQ(errorOf([&] { import(target, file("n.picf")); }),
        "File '" + file("n.picf").string() + "' is not a PicFlorvane file (2)");
}

TEST_F(PicProjectFileTest, UnsupportedTypesAreRefusedWithTheirMessages)
{
    writeAll(file("i.picf"), PicfBytes().header().u32(0).str("image").str("I").b);
    TestNodePtr target = makeList();
    target->SetText("Projects");
    // The target declines images, so the importer reports the type and text of the record together
    // with the target's type and text.
    target->refuses = {"image"};
    EXPECT_EQ(errorOf([&] { import(target, file("i.picf")); }),
        "You can't import image 'I' in root 'Projects' !\nThis object type is not supported here, images should be "
        "imported in projects, folders in project list, projects in folders and project list, ...");
    EXPECT_EQ(target->GetChildCount(), 0);

    // Nested: the project's own refusal.
    PicfBytes nested;
    // A project record with a zero holder part: a leading zero, flags 0 and filter type 0. Each
    // channel below writes an index and the 8 factor bytes as three zero u32 values, then an empty
    // key.
    nested.header().u32(0).str("project").str("P").u32(0).u32(0).u32(0).u32(0);
    for (int c = 0; c < 3; ++c)
        nested.u32(0).u32(0).u32(0).str("");
    // After the project's empty path comes a child record of type folder, which the project itself
    // must turn down.
    nested.u32(0).str("").u32(0).str("folder").str("F");
    writeAll(file("j.picf"), nested.b);
    const std::string refused = errorOf([&] { import(target, file("j.picf")); });
    EXPECT_NE(refused, "");
    // The project's refusal carries its own message, not the text the list uses in the first case.
    EXPECT_EQ(refused.find("You can't import"), std::string::npos);
}

TEST_F(PicProjectFileTest, ClashQuestionReplacesAddsOrAborts)
{
    const std::string path = file("a.picf").string();
    // "mars" clashes with the existing "Mars", so names compare without regard to case; "New" has
    // no clash and is imported first.
    writeAll(path, PicfBytes().header().folder("New").folder("mars").end().b);
    // Every answer gets its own identical target: "Mars" and "Mars - 1", each holding one child,
    // so the effect on the children is visible.
    auto prepared = [&] {
        TestNodePtr target = makeList();
        for (const char* text : {"Mars", "Mars - 1"}) {
            TestNodePtr folder = makeNode();
            folder->SetText(text);
            attach(target, folder);
            attach(folder, makeNode("folder"));
        }
        return target;
    };

    // Clears the recorded boxes, so exactly the one box from this import is counted.
    plat::resetMessageBoxPolicy();
    plat::setMessageBoxAnswer(IDYES);
    TestNodePtr yes = prepared();
    import(yes, path);
    auto boxes = plat::messageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption.rfind("Import of a.picf...", 0), 0u) << boxes[0].caption;
    EXPECT_EQ(boxes[0].type, UINT(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(boxes[0].text,
        "Do you want to replace existing Test folder 'Mars' by imported folder ?\n"
        "Yes    -> Replace with imported Test folder.\n"
        "No     -> Add imported Test folder with another name (mars - 2).\n"
        "Cancel -> Abort import operation.\n");
    // Yes replaces Mars in place with the imported empty folder and keeps the existing text, so
    // the count is 2 + New = 3.
    EXPECT_EQ(yes->GetChildCount(), 3);
    EXPECT_EQ(std::string(child(yes, 1)->GetText()), "Mars");
    EXPECT_EQ(child(yes, 1)->GetChildCount(), 0);

    plat::setMessageBoxAnswer(IDNO);
    TestNodePtr no = prepared();
    import(no, path);
    EXPECT_EQ(no->GetChildCount(), 4);
    // "Mars - 1" is taken, so the imported folder gets the next suffix, 2, on its own text "mars".
    EXPECT_EQ(std::string(child(no, 4)->GetText()), "mars - 2");
    EXPECT_EQ(child(no, 1)->GetChildCount(), 1);

    plat::setMessageBoxAnswer(IDCANCEL);
    TestNodePtr cancel = prepared();
    HRESULT hr = S_OK;
    // Cancel throws with E_ABORT. "New", imported before the clash, stays, which gives 3 children
    // with New last.
    EXPECT_EQ(errorOf([&] { import(cancel, path); }, &hr), "Import of a.picf aborted");
    EXPECT_EQ(hr, E_ABORT);
    EXPECT_EQ(cancel->GetChildCount(), 3);
    EXPECT_EQ(std::string(child(cancel, 3)->GetText()), "New");
}

// Yes to the clash question, for a project made by the import of a good file, then the same file
// damaged: cut short at every byte, or four bytes inverted at every place (a length, a count, a
// marker, a type or a value). Each variant that is refused leaves the tree as it was: the same
// project, loaded, with its image, and every value the registry stores of them. The good file
// replaces the project's content in place.
TEST_F(PicProjectFileTest, AReplacementFromADamagedFileLeavesTheTreeAsItWas)
{
    // A project with one image and a path, so the file holds a project record, an image record and
    // one file entry.
    writeAll(file("x.jpg"), Bytes{1, 2, 3});
    picNodePtr source = addProject(list, "P");
    addImage(source, file("x.jpg"), true);
    holder(source)->SetPath("/out/r.jpg");
    exportProjectFile(&wnd, source, file("good.picf").c_str(), false);
    const Bytes good = readAll(file("good.picf"));
    plat::setMessageBoxAnswer(IDYES);
    // Each call builds a separate picRoot loaded from the good file, so every damaged variant
    // starts from the same tree.
    auto madeByImport = [&] {
        picNodePtr target = picRoot::Make();
        import(target, file("good.picf"));
        return target;
    };

    picNodePtr target = madeByImport();
    picNodePtr p = child(target, 1);
    const picNodePtr image = child(p, 1);
    import(target, file("good.picf"));
    ASSERT_EQ(target->GetChildCount(), 1);
    EXPECT_EQ(child(target, 1), p);
    ASSERT_EQ(p->GetChildCount(), 1);
    EXPECT_NE(child(p, 1), image);
    EXPECT_EQ(fs::path(std::string(holder(child(p, 1))->GetFilePath())), images() / "x.jpg");
    EXPECT_EQ(std::string(holder(p)->GetFilePath()), "/out/r.jpg");
    EXPECT_TRUE(p->IsLoaded());

    std::vector<std::pair<std::string, Bytes>> damaged;
    // Every length from 0 to size - 1 is tried, and every 4-byte window is inverted, which covers
    // each length, count, marker, type and value field.
    for (size_t size = 0; size < good.size(); ++size)
        damaged.emplace_back("cut to " + std::to_string(size) + " bytes", Bytes(good.begin(), good.begin() + long(size)));
    for (size_t at = 0; at + 4 <= good.size(); ++at) {
        Bytes bytes = good;
        for (size_t i = at; i < at + 4; ++i)
            bytes[i] = static_cast<unsigned char>(~bytes[i]);
        damaged.emplace_back("4 bytes inverted at " + std::to_string(at), std::move(bytes));
    }
    std::set<std::string> refused;
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        writeAll(file("bad.picf"), bytes);
        target = madeByImport();
        p = child(target, 1);
        const std::string before = wouldStore(target);
        // Some variants still import without error and are skipped. Only refused ones must leave
        // the tree unchanged.
        if (errorOf([&] { import(target, file("bad.picf")); }).empty())
            continue;
        refused.insert(name);
        ASSERT_EQ(target->GetChildCount(), 1);
        EXPECT_EQ(child(target, 1), p);
        EXPECT_TRUE(p->IsLoaded());
        // wouldStore is the value text the registry would hold, so this compares all stored
        // values, not only the structure.
        EXPECT_EQ(wouldStore(target), before);
    }
    const std::string path = "/out/r.jpg";
    // The offset of the u32 length prefix of "/out/r.jpg", 4 bytes before its text. Inverting it
    // gives a huge length, which must be refused.
    const size_t pathLength = size_t(std::search(good.begin(), good.end(), path.begin(), path.end()) - good.begin()) - 4;
    EXPECT_EQ(refused.count("4 bytes inverted at " + std::to_string(pathLength)), 1u);
    // Losing just the last byte has to be refused as well.
    EXPECT_EQ(refused.count("cut to " + std::to_string(good.size() - 1) + " bytes"), 1u);
}

// A record that would replace a filter is dropped with the damaged file: a project that the
// same file added before the damage is linked to the filter that stays in the tree.
TEST_F(PicProjectFileTest, ProjectsOfADamagedFileLinkToTheFilterThatStays)
{
    TestNodePtr oldRed;
    TestNodePtr root = exportFilterUserIntoAnotherTree(file("f.picf"), oldRed);
    Bytes bytes = readAll(file("f.picf"));
    // Drops the final top-level end marker so more records can be added after P and Red.
    bytes.resize(bytes.size() - 4);
    PicfBytes damaged{bytes};
    // A folder record cut off after its type name makes the file fail only after P and Red have
    // been read.
    writeAll(file("f.picf"), damaged.u32(0).str("folder").b);
    plat::setMessageBoxAnswer(IDYES);
    EXPECT_NE(errorOf([&] { import(root, file("f.picf")); }), "");

    // Red would replace oldRed under Yes, but that replacement is dropped with the damaged file.
    // P, with no clash, is added after oldRed.
    ASSERT_EQ(root->GetChildCount(), 2);
    const picNodePtr kept = child(root, 2);
    EXPECT_EQ(std::string(kept->GetText()), "P");
    // The link is remade to point at oldRed, the filter that stayed.
    EXPECT_EQ(std::string(holder(kept)->GetChannel(1).GetKey()), std::string(oldRed->GetPath()));
    EXPECT_TRUE(holder(kept)->GetChannel(1).IsLinkedTo(oldRed));
}

// Texts compare up to their first NUL byte, so a file's "A\0B" and "A\0C" clash, and the free
// name found must not carry the part that never counts.
TEST_F(PicProjectFileTest, TextsWithANulByteClashAndFindAFreeName)
{
    writeAll(file("n.picf"),
        PicfBytes().header().folder(std::string("A\0B", 3)).folder(std::string("A\0C", 3)).end().b);
    plat::setMessageBoxAnswer(IDNO);
    TestNodePtr target = makeList();
    import(target, file("n.picf"));
    ASSERT_EQ(target->GetChildCount(), 2);
    // The second text clashes with the first as "A". With No, the free name is built from "A"
    // alone, not from the part after the NUL byte.
    EXPECT_EQ(std::string(child(target, 2)->GetText()), "A - 1");
}

TEST_F(PicProjectFileTest, SameTextOfAnotherTypeIsNoClash)
{
    picNodePtr project = addProject(list, "Mars");
    exportProjectFile(&wnd, project, file("m.picf").c_str(), false);
    TestNodePtr target = makeList();
    TestNodePtr folder = makeNode();
    folder->SetText("Mars");
    attach(target, folder);
    attach(folder, makeNode("folder"));

    import(target, file("m.picf"));
    // A folder and a project of the same text raise no question.
    EXPECT_TRUE(plat::messageBoxRecords().empty());
    EXPECT_EQ(folder->GetChildCount(), 1);
    ASSERT_EQ(target->GetChildCount(), 2);
    // The import still avoids the taken text by giving the project a suffix without asking.
    EXPECT_EQ(std::string(child(target, 2)->GetText()), "Mars - 1");
    EXPECT_EQ(std::string(child(target, 2)->GetTypeName()), "project");
}

TEST_F(PicProjectFileTest, FilterLinksFindTheFiltersImportedWithThem)
{
    // The project comes before its filter in the file, and the target already has a "Red".
    TestNodePtr oldRed;
    TestNodePtr root = exportFilterUserIntoAnotherTree(file("u.picf"), oldRed);
    // Before the import, only oldRed is offered.
    ASSERT_EQ(wnd.directory.GetFilters().size(), 1u) << "the list the window's boxes offer";
    // No to the Red clash gives the imported filter a new name instead of replacing oldRed.
    plat::setMessageBoxAnswer(IDNO);
    import(root, file("u.picf"));

    // oldRed, the imported P and the imported Red - 1, in file order.
    ASSERT_EQ(root->GetChildCount(), 3);
    picNodePtr newRed = child(root, 3);
    EXPECT_EQ(std::string(newRed->GetText()), "Red - 1");
    // P was read before its filter, yet its key is the new filter's path, not oldRed's.
    EXPECT_EQ(std::string(holder(child(root, 2))->GetChannel(1).GetKey()), std::string(newRed->GetPath()));
    // Every filter box made from now on offers the imported filter, which the project's uses.
    const picFilterList offered = wnd.directory.GetFilters();
    EXPECT_NE(std::find(offered.begin(), offered.end(), newRed), offered.end());
}

TEST_F(PicProjectFileTest, ImportFileAddsImagesUnderAProjectAndKeepsThemOnAFailure)
{
    writeAll(file("x.jpg"), Bytes{3});
    picNodePtr source = addProject(list, "S");
    addImage(source, file("x.jpg"), true);
    // true exports only S's children, so the file's node section holds just the image record.
    exportProjectFile(&wnd, source, file("i.picf").c_str(), true);

    picNodePtr target = addProject(list, "T");
    // ImportFile on a project adds the file's records as its children; the image is extracted like
    // any other.
    target->ImportFile(&wnd, file("i.picf").c_str());
    ASSERT_EQ(target->GetChildCount(), 1);
    EXPECT_EQ(fs::path(std::string(holder(child(target, 1))->GetFilePath())), images() / "x.jpg");

    // Files first, then the record and a second copy of it cut short: the first image stays and
    // the error reaches the caller.
    const Bytes whole = readAll(file("i.picf"));
    // The file section is a 4-byte count plus a 4-byte name length, 5 name bytes for "x.jpg", a
    // 4-byte content length and 1 content byte, 18 bytes in all. One more 4 back is the top-level
    // end marker after the image record.
    const size_t marker = whole.size() - (4 + 4 + 5 + 4 + 1) - 4;
    // The image record alone, from the end of the header to that marker.
    const Bytes record(whole.begin() + 64, whole.begin() + long(marker));
    const Bytes files(whole.begin() + long(marker) + 4, whole.end());
    PicfBytes cut;
    // Four filler bytes put the file section at 68, and the node section starts right after it.
    cut.header(uint32_t(68 + files.size()), 68).u32(0);
    cut.b.insert(cut.b.end(), files.begin(), files.end());
    cut.b.insert(cut.b.end(), record.begin(), record.end());
    // A second copy of the record cut at 20 bytes, inside its fields, so the import fails after
    // the first image.
    cut.b.insert(cut.b.end(), record.begin(), record.begin() + 20);
    writeAll(file("j.picf"), cut.b);
    picNodePtr other = addProject(list, "U");
    plat::setMessageBoxAnswer(IDNO);
    // The error is not caught inside ImportFile and reaches the caller.
    EXPECT_NE(errorOf([&] { other->ImportFile(&wnd, file("j.picf").c_str()); }), "");
    ASSERT_EQ(other->GetChildCount(), 2);
    EXPECT_EQ(fs::path(std::string(holder(child(other, 1))->GetFilePath())), images() / "x.jpg");
}

TEST_F(PicProjectFileTest, FailedExportLeavesThePreviousFile)
{
    writeAll(file("x.jpg"), Bytes{1});
    picNodePtr project = addProject(list, "P");
    addImage(project, file("x.jpg"), true);
    const Bytes old{'o', 'l', 'd'};
    writeAll(file("p.picf"), old);
    // Deleting the source during the export makes the export fail while its new file is being
    // written.
    picSetExportFilesHook([&] { fs::remove(file("x.jpg")); });
    EXPECT_NE(errorOf([&] { exportProjectFile(&wnd, project, file("p.picf").c_str(), false); }), "");
    // The old bytes must still be there: the new file replaces the target only after a complete
    // write.
    EXPECT_EQ(readAll(file("p.picf")), old);
    // No half-written file is left beside it.
    for (const fs::directory_entry& entry : fs::directory_iterator(vnt::test::testHome()))
        EXPECT_FALSE(entry.is_regular_file() && entry.path().filename().string().rfind("pic", 0) == 0) << entry.path();
}

// The new files that this process has open for writing, as the export writes them.
std::vector<fs::path> newFilesOpen()
{
    // Each open descriptor is a link in /proc/self/fd to the file it refers to.
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        // Descriptors that close during the scan, or whose link cannot be read, are skipped
        // through the error code instead of throwing.
        std::error_code gone;
        const fs::path file = fs::read_symlink(entry.path(), gone);
        const std::string name = file.filename().string();
        // Only names like the export's temporary file are kept: starting with "pic" and ending
        // with ".TMP".
        if (!gone && name.rfind("pic", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".TMP")
            found.push_back(file);
    }
    return found;
}

// A file saved into the root folder is written there first, whatever folder the program started
// in: the new file is renamed over the saved one, which fails across file systems (a separate
// /home, a /tmp in memory).
TEST_F(PicProjectFileTest, AnExportIntoTheRootFolderWritesItsNewFileThere)
{
    if (::access("/", W_OK) != 0)
        GTEST_SKIP() << "writing in the root folder (/) needs root";
    writeAll(file("x.jpg"), Bytes{1});
    picNodePtr project = addProject(list, "P");
    addImage(project, file("x.jpg"), true);
    // The process id keeps names from different runs apart in a folder that every test run shares.
    const fs::path target = "/vnt-export-" + std::to_string(getpid()) + ".picf";
    // Restores the working folder and deletes the file on scope exit, even when an ASSERT returns
    // early. target is declared before it, so the reference stays valid.
    struct Restore {
        fs::path folder = fs::current_path();
        const fs::path& target;
        ~Restore()
        {
            fs::current_path(folder);
            fs::remove(target);
        }
    } restore{.target = target};
    // The working folder is moved elsewhere so the test sees where the temporary file is placed,
    // and not just the working folder.
    fs::current_path(vnt::test::testHome());
    std::vector<fs::path> written;
    // The hook runs while export has its new file open, which is when the open temporary file can
    // be seen.
    picSetExportFilesHook([&] { written = newFilesOpen(); });
    EXPECT_EQ(errorOf([&] { exportProjectFile(&wnd, project, target.c_str(), false); }), "");
    ASSERT_EQ(written.size(), 1u);
    // The temporary file must be in the target's own folder, or renaming it over the target would
    // cross file systems.
    EXPECT_EQ(written[0].parent_path(), fs::path("/")) << written[0];
    EXPECT_TRUE(fs::exists(target));
    // After a successful export, the temporary file has been renamed into place and no longer
    // exists under its own name.
    EXPECT_FALSE(fs::exists(written[0]));
}

TEST_F(PicProjectFileTest, LightFiltersKeepTheirBoundsCurveAndBackgroundPicture)
{
    writeAll(file("bg.jpg"), Bytes{1, 2, 3, 4});
    picNodePtr folder = picFolder::Make();
    folder->SetText("Filters");
    attach(list, folder);
    picNodePtr filter;
    picLightFilter::New(&filter);
    // Values are loaded through a registry key, the same way a filter is read, so the test's
    // bounds, path and text reach the filter.
    vbRegKey key(vbRegVantUser, "PicFlorvane\\FileFilterTest");
    key.SetDefaultValue(vbVariant("H-alpha"));
    key.SetValue("Path", vbVariant(file("bg.jpg").c_str()));
    key.SetValue("BandpassMin", vbVariant("600nm"));
    key.SetValue("BandpassMax", vbVariant("700nm"));
    filter->LoadValues(key);
    auto* light = static_cast<picLightFilter*>(filter.Get());
    // The reference size and two points, one with fractions, must come back unchanged from the
    // file.
    light->GetCurveEditor().GetCurve().Edit([](picCurveData& d) {
        d.hasSizeRef = true;
        d.sizeRefX = 400;
        d.sizeRefY = 300;
        d.points = {{620, 10}, {656.3, 95.5}};
    });
    attach(folder, filter);
    const picCurveData curve = light->GetCurveEditor().GetCurve().Snapshot();
    // The folder's own record is exported, so the import makes a folder whose first child is the
    // filter.
    exportProjectFile(&wnd, folder, file("f.picf").c_str(), false);

    picNodePtr target = picFolder::Make();
    attach(list, target);
    import(target, file("f.picf"));
    // The imported folder is target's first child, and the filter is that folder's first child.
    picNodePtr back = child(child(target, 1), 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->GetTypeName()), "filter");
    EXPECT_EQ(std::string(back->GetText()), "H-alpha");
    auto* read = static_cast<picLightFilter*>(back.Get());
    EXPECT_EQ(std::string(read->GetBound(0)), std::string(light->GetBound(0)));
    EXPECT_EQ(std::string(read->GetBound(1)), std::string(light->GetBound(1)));
    // Snapshot compares the whole curve, including the size reference and every point.
    EXPECT_EQ(read->GetCurveEditor().GetCurve().Snapshot(), curve);
    // The background picture is carried as a file entry and extracted like an image.
    EXPECT_EQ(fs::path(std::string(read->GetFilePath())), images() / "bg.jpg");
    EXPECT_EQ(readAll(images() / "bg.jpg"), (Bytes{1, 2, 3, 4}));
}

} // namespace
} // namespace pic::test
