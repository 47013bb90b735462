// Looks at files on download workers: whoever asks for one hears what it found, whatever another
// asker of the same path does meanwhile.

#include "picFileLooks.h"

#include "PicHeldStats.h"
#include "PicTestKit.h"

#include "testsupport/TestHome.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

// Failure messages name what a look found.
static void PrintTo(picFileLooks::Seen seen, std::ostream* out)
{
    *out << (seen == picFileLooks::Seen::Present ? "Present" : seen == picFileLooks::Seen::Absent ? "Absent" : "Unknown");
}

namespace {

class picFileLooksTest : public pic::test::PicTest {};

using Seen = picFileLooks::Seen;

// A path queued behind its folder's look, which waits on a share that does not answer, is typed
// into a page that then moves on: the page gives up only its own ask. The look another asker
// waits for is made once the share answers, and the main window is told of what it found; the
// page's own check of its text goes with its typing.
TEST_F(picFileLooksTest, AnAskGivenUpLeavesAnotherAskersLookMadeAndTold)
{
    enum Other { kNone, kNodeCheck, kOtherPage };
    for (const Other other : {kNodeCheck, kOtherPage, kNone}) {
        SCOPED_TRACE(other == kNodeCheck ? "a node's check" : other == kOtherPage ? "another page" : "nobody else");
        static int runs = 0;
        const std::string folder = "looks-queued-" + std::to_string(++runs) + "/";
        const std::filesystem::path dir = vnt::test::testHome() / folder;
        std::filesystem::create_directories(dir);
        const std::string first = (dir / "first.jpg").string();
        const std::string there = (dir / "there.jpg").string();
        std::ofstream(there) << "x";
        // The folder's own look finds what it found before: only the queued path's look tells.
        picFileLooks::Look(first.c_str());
        ASSERT_TRUE(picFileLooks::WaitIdle(30000));
        ASSERT_EQ(picFileLooks::Look(first.c_str()), Seen::Absent);
        ASSERT_TRUE(picFileLooks::WaitIdle(30000));

        pic::test::HeldStats share(folder);
        picFileLooks::Look(first.c_str());
        ASSERT_TRUE(share.awaitWaiting()) << "no worker looks at the folder";
        picFileLooks::Typed page;
        picFileLooks::Typed otherPage;
        if (other == kNodeCheck) {
            EXPECT_EQ(picFileLooks::Look(there.c_str()), Seen::Unknown);
        } else if (other == kOtherPage) {
            EXPECT_TRUE(otherPage.Waits(there.c_str()));
        }
        EXPECT_TRUE(page.Waits(there.c_str()));
        EXPECT_EQ(picFileLooks::Look(there.c_str()), Seen::Unknown);
        EXPECT_FALSE(page.Waits(vbString()));

        const int told = wnd.filesLooked();
        share.answer();
        ASSERT_TRUE(picFileLooks::WaitIdle(30000));
        if (other != kNone) {
            EXPECT_TRUE(wnd.awaitFilesLooked(told)) << "the other asker is not told";
        }
        EXPECT_EQ(picFileLooks::Look(there.c_str()), other == kNone ? Seen::Unknown : Seen::Present);
        ASSERT_TRUE(picFileLooks::WaitIdle(30000));
    }
}

} // namespace
