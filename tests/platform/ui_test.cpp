// The headless user interface, the process-wide UI slot and the clipboard.
#include <gtest/gtest.h>
#include <optional>

#include "platform/app_context.h"
#include "platform/clipboard.h"
#include "platform/headless_ui.h"

namespace {

namespace pf = tarvik::platform;
using pf::TMsgDlgButton;
using pf::TMsgDlgResult;

// Queued responses are used first, one per MessageBox call and in the order queued, whatever the
// buttons are; even a queued None is returned as it stands. Once the queue is empty, the box
// answers with the result of the first button in display order, and with None when the button set
// is empty.
TEST(HeadlessUITest, AnswersFromTheQueueThenWithTheFirstButton) {
    pf::THeadlessUI ui;
    ui.QueueResponse(TMsgDlgResult::No);
    ui.QueueResponse(TMsgDlgResult::None);
    // The set is built as No, Yes, but InOrder puts Yes first, so once the queue is empty the
    // fallback answer is Yes.
    const pf::TMsgDlgButtons yes_no{TMsgDlgButton::No, TMsgDlgButton::Yes};
    EXPECT_EQ(ui.MessageBox(pf::TMsgDlgKind::Confirmation, "first", yes_no), TMsgDlgResult::No);
    EXPECT_EQ(ui.MessageBox(pf::TMsgDlgKind::Confirmation, "second", yes_no), TMsgDlgResult::None);
    EXPECT_EQ(ui.PendingResponses(), 0u);
    // Display order, not the order the set was built in.
    EXPECT_EQ(ui.MessageBox(pf::TMsgDlgKind::Warning, "third", yes_no), TMsgDlgResult::Yes);
    // Cancel precedes Ignore in display order, so the fallback is Cancel.
    EXPECT_EQ(ui.MessageBox(pf::TMsgDlgKind::Error, "fourth", {TMsgDlgButton::Ignore, TMsgDlgButton::Cancel}),
              TMsgDlgResult::Cancel);
    EXPECT_EQ(ui.MessageBox(pf::TMsgDlgKind::Information, "none", {}), TMsgDlgResult::None);

    // Calls answered from the queue are recorded too, so five calls give five records.
    ASSERT_EQ(ui.MessageBoxCalls().size(), 5u);
    EXPECT_EQ(ui.MessageBoxCalls()[2].kind, pf::TMsgDlgKind::Warning);
    EXPECT_EQ(ui.MessageBoxCalls()[2].text, "third");
    EXPECT_EQ(ui.MessageBoxCalls()[2].buttons.InOrder(), (std::vector{TMsgDlgButton::Yes, TMsgDlgButton::No}));
    EXPECT_TRUE(ui.MessageBoxCalls()[4].buttons.Empty());
}

// "Go Offline" follows the standard buttons; without a response the box answers Retry.
TEST(HeadlessUITest, GoOfflineComesLastAndTheCaptionIsRecorded) {
    pf::THeadlessUI ui;
    const pf::TMsgDlgButtons lost{TMsgDlgButton::GoOffline, TMsgDlgButton::Retry};
    EXPECT_EQ(lost.InOrder(), (std::vector{TMsgDlgButton::Retry, TMsgDlgButton::GoOffline}));
    // With nothing queued the answer is Retry, because InOrder puts Retry before GoOffline. The
    // caption argument is recorded as given.
    EXPECT_EQ(ui.MessageBox(pf::TMsgDlgKind::Warning, "lost", lost, "Connection Lost"), TMsgDlgResult::Retry);
    ui.QueueResponse(TMsgDlgResult::GoOffline);
    EXPECT_EQ(ui.MessageBox(pf::TMsgDlgKind::Warning, "lost", lost), TMsgDlgResult::GoOffline);
    EXPECT_EQ(ui.MessageBoxCalls()[0].caption, "Connection Lost");
    // A call without a caption records an empty one.
    EXPECT_EQ(ui.MessageBoxCalls()[1].caption, "");
    EXPECT_EQ(pf::ResultOf(TMsgDlgButton::GoOffline), TMsgDlgResult::GoOffline);
}

// Provide returns a TContextEntry that makes ui the CurrentUI while the entry exists. Holding it
// in an optional lets the test end it early with reset() and check that the previous UI is back.
TEST(HeadlessUITest, CurrentUIIsSettableAndRecordsBeeps) {
    pf::THeadlessUI ui;
    pf::TUserInterface& before = pf::CurrentUI();
    std::optional<pf::TContextEntry> ui_entry_;
    ui_entry_.emplace(pf::Provide<pf::TUserInterface>(ui));
    pf::CurrentUI().Beep();
    pf::CurrentUI().Beep();
    EXPECT_EQ(ui.Beeps(), 2);
    // Destroying the entry restores the UI that was current before it.
    ui_entry_.reset();
    EXPECT_EQ(&pf::CurrentUI(), &before);
}

// GetText gives an empty optional when nothing is stored, which is not the same as stored empty
// text. Clear goes back to that state. SetCurrentClipboard(nullptr) gives back the clipboard that
// was current before.
TEST(ClipboardTest, MemoryClipboardAndCurrentSlot) {
    pf::TMemoryClipboard board;
    EXPECT_FALSE(board.GetText().has_value());
    // The length argument keeps the embedded NUL; a plain literal would end at it.
    board.SetText(std::string("a\0b", 3));
    EXPECT_EQ(board.GetText(), std::string("a\0b", 3));
    board.SetText("");
    EXPECT_EQ(board.GetText(), "");  // empty text is still text
    board.Clear();
    EXPECT_FALSE(board.GetText().has_value());

    pf::TClipboard& before = pf::CurrentClipboard();
    // From here on, writes through CurrentClipboard land in board.
    pf::SetCurrentClipboard(&board);
    pf::CurrentClipboard().SetText("x");
    EXPECT_EQ(board.GetText(), "x");
    pf::SetCurrentClipboard(nullptr);
    EXPECT_EQ(&pf::CurrentClipboard(), &before);
}

}  // namespace
