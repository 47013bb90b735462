/*
 * Tests the picture wrapper: loading from files and from named or numbered resources, and the
 * errors or empty pictures that missing or unreadable sources give. It also checks the size in
 * HIMETRIC, stretched rendering of a source rectangle into a drawing bed, and copies that share
 * one picture but each need their own PrepareRender before drawing. Written files go to a
 * per-process temporary folder, which the fixture removes after each test.
 */
#include "guiPicture.h"

#include "DrawingBed.h"
#include "vbExpectThrown.h"

#include "vbException.h"

#include "plat/afxwin.h"
#include "plat/errors.h"
#include "plat/resource.h"
#include "TestColours.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using gui::test::DrawingBed;


// The bytes of the test program's 4 x 2 picture: red, green on top; blue, white below.
std::string cornersFile()
{
    // Reads the embedded resource named "corners" of type "PICTURE" and copies its bytes, so the
    // same picture can also be written to a file.
    HRSRC info = FindResourceA(AfxGetResourceHandle(), "corners", "PICTURE");
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(AfxGetResourceHandle(), info)));
    return std::string(bytes, SizeofResource(AfxGetResourceHandle(), info));
}

class GuiPictureTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(m_folder);
        const std::string path = (m_folder / name).string();
        // Writes the bytes raw, in binary mode, creating the folder on first use.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    void render(guiPicture& picture, DrawingBed& bed, LONG xSrc, LONG ySrc, LONG cxSrc, LONG cySrc)
    {
        // Always draws over the whole bed; only the source rectangle varies, given in picture
        // pixels as the tests use it, with -1 extents drawing the whole picture.
        picture.Render(nullptr, CDC::FromHandle(bed.dc), 0, 0, bed.width, bed.height, xSrc, ySrc, cxSrc, cySrc);
    }

private:
    // Named after the process id, so concurrent test runs do not share a folder.
    std::filesystem::path m_folder = std::filesystem::temp_directory_path() /
        ("guiPictureTest-" + std::to_string(::getpid()));
};

TEST_F(GuiPictureTest, EmptyPathsGiveEmptyPictures)
{
    EXPECT_FALSE(LoadPicture("", true).IsValid());
    EXPECT_FALSE(LoadPicture(nullptr, true).IsValid());
    guiPicture empty;
    // An empty picture throws E_FAIL for any use that needs a picture.
    vbtest::expectThrown<vbEsys>([&] { empty.MustBeValid(); }, E_FAIL, "guiPicture() : empty !");
    vbtest::expectThrown<vbEsys>([&] { empty.GetWidth(); }, E_FAIL, "guiPicture() : empty !");
}

TEST_F(GuiPictureTest, UnreadableFilesThrowOrGiveEmptyPictures)
{
    // The folder exists because a sibling file was just written into it; only the file itself is
    // missing.
    const std::string missing = writeFile("present.bmp", "x") + ".missing";
    // With the throw flag set, a missing file throws E_ACCESSDENIED naming the path; without it,
    // the result is an empty picture.
    vbtest::expectThrown<vbEsys>([&] { LoadPicture(missing.c_str(), true); }, E_ACCESSDENIED,
        "Unable to load or to find picture '" + missing + "'");
    EXPECT_FALSE(LoadPicture(missing.c_str(), false).IsValid());

    // Bytes that are no picture: the picture loader's result.
    const std::string garbage = writeFile("garbage.bmp", "not a picture");
    vbtest::expectThrown<vbEsys>([&] { LoadPicture(garbage.c_str(), true); }, CTL_E_INVALIDPICTURE,
        "Unable to load or to find picture '" + garbage + "'");
    EXPECT_FALSE(LoadPicture(garbage.c_str(), false).IsValid());
}

TEST_F(GuiPictureTest, LoadsFromFilesAndResources)
{
    const std::string path = writeFile("corners.bmp", cornersFile());
    // The same picture is reached three ways: from a file, by resource name, and by resource
    // number 201.
    for (const guiPicture& picture : {LoadPicture(path.c_str(), true), LoadPictureFromRes("corners", "PICTURE", true),
             LoadPictureFromRes(201u, "PICTURE", true)}) {
        ASSERT_TRUE(picture.IsValid());
        EXPECT_EQ(picture.GetType(), PICTYPE_BITMAP);
        // HIMETRIC: pixels x 2540 / 96.
        EXPECT_EQ(picture.GetWidth(), 106);
        EXPECT_EQ(picture.GetHeight(), 53);
        EXPECT_NE(picture.GetHandle(), nullptr);
    }
    vbtest::expectThrown<vbEsys>([&] { LoadPictureFromRes("absent", "PICTURE", true); },
        HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND), "Unable to load or to find resource picture");
    // An absent resource without the throw flag yields an empty picture instead of the error
    // above.
    EXPECT_FALSE(LoadPictureFromRes(999u, "PICTURE", false).IsValid());
}

TEST_F(GuiPictureTest, RenderStretchesTheSourceRectangle)
{
    guiPicture picture = LoadPictureFromRes("corners", "PICTURE", true);
    picture.PrepareRender();
    DrawingBed whole(40, 20);
    // Stretched to 40 x 20, each source pixel covers a 10 x 10 block, so points near the corners
    // show the four colours.
    render(picture, whole, 0, 0, -1, -1);
    EXPECT_EQ(whole.at(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(whole.at(38, 1), RGB(0, 255, 0));
    EXPECT_EQ(whole.at(1, 18), RGB(0, 0, 255));
    EXPECT_EQ(whole.at(38, 18), kWhite);

    // The right column only.
    DrawingBed part(10, 20);
    // Source column 3, one pixel wide and two high, stretched over a 10 x 20 bed: green on top,
    // white below.
    render(picture, part, 3, 0, 1, 2);
    EXPECT_EQ(part.at(5, 2), RGB(0, 255, 0));
    EXPECT_EQ(part.at(5, 17), kWhite);
}

TEST_F(GuiPictureTest, CopiesShareThePictureButMustBePrepared)
{
    guiPicture picture = LoadPictureFromRes("corners", "PICTURE", true);
    picture.PrepareRender();
    guiPicture copy(picture);
    guiPicture assigned;
    assigned = picture;
    EXPECT_EQ(copy.GetHandle(), picture.GetHandle());

    DrawingBed bed(8, 4);
    // Neither copy was prepared, so both draws leave the bed's top-left pixel white.
    render(copy, bed, 0, 0, -1, -1);
    render(assigned, bed, 0, 0, -1, -1);
    EXPECT_EQ(bed.at(0, 0), kWhite);
    // Preparing the copy itself is what lets it draw; the original's preparation does not carry
    // over to it.
    copy.PrepareRender();
    render(copy, bed, 0, 0, -1, -1);
    EXPECT_EQ(bed.at(0, 0), RGB(255, 0, 0));
}

} // namespace
