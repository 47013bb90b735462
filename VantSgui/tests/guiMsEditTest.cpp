/*
 * Tests the edit wrapper inside a test bed window: its creation and styling with a layout helper,
 * when it offers its text as a tip, and how selection and length limits map onto the native edit
 * control. It also covers how a mouse selection ends outside the edit, and how the edit callback
 * and the exception wrapper sit in front of normal message handling. The ReflectingEdit subclass
 * both answers the callback and takes reflected change notifications, so a test can see which
 * notifications the callback let through.
 */
#include "MsControlBed.h"

#include "guiMsEdit.h"

#include "LogFileReader.h"

#include "plat/mouse.h"
#include "plat/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gui::test::CreationLayoutHelper;
using gui::test::MsControlBed;

// An edit whose own message map takes the reflected change notification, as a derived class may:
// it sees what the callback leaves to the default handling.
class ReflectingEdit : public guiMsEdit {
public:
    // Records the text at every callback and returns the test's chosen answer; a true answer marks
    // the notification handled.
    bool onEdit(guiMsEdit& edit)
    {
        texts.push_back(textOf(edit));
        return handle;
    }
    static std::string textOf(CWnd& wnd)
    {
        char text[64] = {};
        wnd.GetWindowText(text, sizeof text);
        return text;
    }

    std::vector<std::string> texts;
    bool handle = false;
    int reflectedChanges = 0;

protected:
    // Counts only the EN_CHANGE notifications that reach the edit's own message map, which happens
    // after the callback answers false.
    void OnChange() { ++reflectedChanges; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReflectingEdit, guiMsEdit)
ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
END_MESSAGE_MAP()

TEST_F(MsControlBed, EditIsCreatedWithItsStylesAndTheLayoutHelpersSay)
{
    CreationLayoutHelper helper;
    helper.addStyle = ES_PASSWORD;
    guiMsEdit edit;
    edit.tcSetLayoutHelper(&helper);
    place(edit, {10, 10, 160, 34});
    // The created style must carry all of these bits, the password style the helper added among
    // them.
    EXPECT_EQ(edit.GetStyle() & 0x10180, 0x10180u);
    EXPECT_NE(edit.GetExStyle() & WS_EX_CLIENTEDGE, 0u);
    // The helper comes after the edge was added, and what it changes holds.
    EXPECT_EQ(helper.asked, static_cast<TControl*>(&edit));
    EXPECT_NE(helper.exStyleSeen & WS_EX_CLIENTEDGE, 0u);
    // Protection follows the password style that the helper added.
    EXPECT_TRUE(edit.tcIsTextProtected());

    guiMsEdit plain;
    place(plain, {10, 40, 160, 64});
    EXPECT_FALSE(plain.tcIsTextProtected());
    // A password character set after creation also counts as protected text.
    plain.SendMessage(EM_SETPASSWORDCHAR, '*', 0);
    EXPECT_TRUE(plain.tcIsTextProtected());
}

// Only a read-only edit, which just shows its text, offers the text in its tip, and only when its
// width cuts it; an edit that takes typing keeps its own tip.
TEST_F(MsControlBed, AReadOnlyEditCutByItsWidthShowsItsWholeTextInItsTip)
{
    const char* text = "a status longer than the box that shows it";
    struct Case {
        bool readOnly;
        int width;
        const char* tip;
    } cases[] = {{true, 120, text}, {true, 390, "own"}, {false, 120, "own"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.readOnly ? " read-only" : " editable"));
        guiMsEdit edit;
        place(edit, {0, 0, c.width, 24});
        edit.tcSetToolTip("own", false);
        edit.SendMessage(EM_SETREADONLY, c.readOnly, 0);
        edit.tcSetText(text);
        bool track = false;
        int id = 0;
        EXPECT_EQ(std::string(edit.tcNeedToolTip(CPoint(5, 5), &track, &id).c_str()), c.tip);
        EXPECT_TRUE(track) << "the text may change under the mouse";
    }
}

TEST_F(MsControlBed, EditSelectionAndLimitMapOntoTheControl)
{
    guiMsEdit edit;
    place(edit, {10, 10, 160, 34});
    edit.tcSetText("abcdef");
    // A native selection from 1 to 3 reads back as start 1, length 2.
    edit.SendMessage(EM_SETSEL, 1, 3);
    EXPECT_EQ(edit.tcGetSelStart(), 1);
    EXPECT_EQ(edit.tcGetSelLength(), 2);

    // Moving the start keeps the length of 2, so the native selection becomes 3 to 5.
    edit.tcSetSelStart(3);
    EXPECT_EQ(edit.SendMessage(EM_GETSEL, 0, 0), MAKELONG(3, 5));
    edit.tcSetSelLength(0);
    EXPECT_EQ(edit.SendMessage(EM_GETSEL, 0, 0), MAKELONG(3, 3));
    // A length of 2 from position 3 selects "de", and clearing it leaves "abcf".
    edit.tcSetSelLength(2);
    edit.tcSelClear();
    EXPECT_EQ(edit.tcGetText(), vbString("abcf"));

    edit.tcSetMaxLength(5);
    EXPECT_EQ(edit.tcGetMaxLength(), 5);
}

// Text selected by the mouse goes on following it out of the edit, and the release over another
// control ends the selection there: that control hears no release, and the mouse is let go.
TEST_F(MsControlBed, ASelectionDraggedOutOfTheEditEndsInItWhereverReleased)
{
    guiMsEdit edit;
    place(edit, {10, 10, 160, 34});
    edit.tcSetText("some text");
    auto& other = addControl({10, 100, 300, 200});
    other.watched = WM_LBUTTONUP;
    // Presses inside the edit, then drags past its right edge and down into the other control
    // before releasing.
    moveTo(20, 20);
    plat::headless::mouseButton(0, true);
    pump();
    for (const POINT at : {POINT{200, 20}, POINT{100, 150}})
        moveTo(at.x, at.y);
    plat::headless::mouseButton(0, false);
    pump();
    // "some text" has 9 characters, so the selection ran to its end.
    EXPECT_EQ(edit.tcGetSelStart() + edit.tcGetSelLength(), 9) << "selected to the end of the text";
    EXPECT_TRUE(other.log.empty()) << "the release went to the control under the mouse";
    EXPECT_NE(GetCapture(), edit.GetSafeHwnd());
    clickAt(100, 150);
    EXPECT_EQ(other.log.size(), 1u) << "the next click is the other control's";
}

TEST_F(MsControlBed, EditCallbackRunsOnEveryNotificationAndMayEndIt)
{
    ReflectingEdit edit;
    // The callback is bound to the edit object itself, so it sees each notification before the
    // reflected handler does.
    edit.OnEditCB() = guiMSEDITCB(&edit, &ReflectingEdit::onEdit);
    guiMsEdit other;
    // The second edit is where the focus goes later, to trigger the focus-lost callback.
    place(other, {10, 40, 160, 64});
    place(edit, {10, 10, 160, 34});

    clickAt(50, 20);
    ASSERT_EQ(GetFocus(), edit.GetSafeHwnd());
    EXPECT_FALSE(edit.texts.empty()) << "focus gained";
    edit.texts.clear();
    plat::headless::typeText("ab");
    pump();
    // Each character: its update and its change notification.
    EXPECT_EQ(edit.texts, (std::vector<std::string>{"a", "a", "ab", "ab"}));
    // With the callback answering false, both change notifications still reach the edit's own
    // handler.
    EXPECT_EQ(edit.reflectedChanges, 2);

    edit.texts.clear();
    other.SetFocus();
    pump();
    EXPECT_EQ(edit.texts, std::vector<std::string>{"ab"}) << "focus lost";

    // From here the callback answers true, so the reflected handler must see no further change.
    edit.handle = true;
    edit.tcSetText("abc");
    pump();
    EXPECT_EQ(edit.reflectedChanges, 2) << "a true answer ends the notification";
    const WPARAM change = MAKEWPARAM(edit.GetDlgCtrlID(), EN_CHANGE);
    // A change notification sent straight to the parent is answered 0 and still stops at the
    // callback.
    EXPECT_EQ(window->SendMessage(WM_COMMAND, change, reinterpret_cast<LPARAM>(edit.GetSafeHwnd())), 0);
    EXPECT_EQ(edit.reflectedChanges, 2);
}

TEST_F(MsControlBed, WrapperShowsAnExceptionUnderItsOwnNameAndAnswers0)
{
    struct Thrower : vbBase {
        // Throws a heap-allocated exception by pointer, which the wrapper has to catch and report
        // while answering 0.
        bool onMouse(TControl*, UINT, const CPoint&) { throw new vbEsys(E_FAIL, "edit callback failure"); }
    } thrower;
    struct SizeThrower : guiMsEdit {
        // Throws only on WM_SIZE and only once armed, so placing the edit, which sizes it, goes
        // through first.
        bool onWindowProc(UINT& msg, WPARAM&, LPARAM&, LRESULT&) override
        {
            if (msg == WM_SIZE && armed)
                throw new vbEsys(E_FAIL, "edit size failure");
            return false;
        }
        bool armed = false;
    } edit;
    place(edit, {10, 10, 160, 34});
    edit.tcGetMouseDownCB() = guiMOUSECB(&thrower, &Thrower::onMouse);
    plat::resetMessageBoxPolicy();
    EXPECT_EQ(edit.SendMessage(WM_LBUTTONDOWN, 0, 0), 0);
    // The thrown text is looked for among the recorded message boxes.
    bool shown = false;
    for (const auto& box : plat::messageBoxRecords())
        shown = shown || box.text.find("edit callback failure") != std::string::npos;
    EXPECT_TRUE(shown);

    // Under the display lock the exception goes to the log, with the wrapper's source name.
    edit.armed = true;
    EXPECT_EQ(edit.SendMessage(WM_SIZE, 0, 0), 0);
    const std::string log = readLogFile();
    const auto at = log.find("edit size failure");
    ASSERT_NE(at, std::string::npos);
    // The wrapper's source name, beginning "guiMsEdit(", must appear in the log before the thrown
    // text.
    EXPECT_NE(log.rfind("guiMsEdit(", at), std::string::npos);
}

TEST_F(MsControlBed, EditOutsideAnyContainerIsAPlainControl)
{
    guiMsEdit edit;
    // Created directly under the bed window with id 7, without going through a container.
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(5, 5, 150, 29), window.get(), 7));
    EXPECT_EQ(edit.tcGetContainer(), nullptr);
    EXPECT_EQ(edit.GetApp(false), nullptr);
    edit.tcSetText("plain");
    edit.SendMessage(EM_SETSEL, 1, 4);
    EXPECT_EQ(edit.tcGetSelLength(), 3);
    // Even without a container, the size message is answered 0 and typing still reaches the
    // control.
    EXPECT_EQ(edit.SendMessage(WM_SIZE, 0, 0), 0);
    clickAt(100, 15);
    plat::headless::typeText("!");
    pump();
    EXPECT_EQ(edit.tcGetText(), vbString("plain!"));
}

} // namespace
