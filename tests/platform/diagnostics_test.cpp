// Failures nobody can raise: the debug log's sink and the user error notice each get them, so an
// error reaches the user whatever the debug log does; without a notice it is standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/headless_ui.h"

namespace {

namespace pf = tarvik::platform;

void Record(std::string_view text, void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(text); }

TEST(DiagnosticsTest, InternalErrorsReachTheLogAndTheUser) {
    std::vector<std::string> logged, shown;
    pf::SetDiagnosticSink(&Record, &logged);
    pf::SetUserErrorNotice(&Record, &shown);
    pf::ReportInternalError("port lost");
    pf::LogInternalError("for the log only");
    pf::ReportErrorToUser("for the user only");
    pf::SetUserErrorNotice(nullptr, nullptr);
    pf::SetDiagnosticSink(nullptr, nullptr);
    EXPECT_EQ(logged, (std::vector<std::string>{"port lost", "for the log only"}));
    EXPECT_EQ(shown, (std::vector<std::string>{"port lost", "for the user only"}));
}

TEST(DiagnosticsTest, WithoutANoticeTheUserReadsStandardErrorWhateverTheLogDoes) {
    std::vector<std::string> logged;
    pf::SetDiagnosticSink(&Record, &logged);  // a debug log that keeps its lines to itself
    ::testing::internal::CaptureStderr();
    pf::ReportInternalError("TTalkServer: poll failed");
    const std::string err = ::testing::internal::GetCapturedStderr();
    pf::SetDiagnosticSink(nullptr, nullptr);
    EXPECT_EQ(err, "TTalkServer: poll failed\n");
    EXPECT_EQ(logged, std::vector<std::string>{"TTalkServer: poll failed"});

    // A notice that fails falls back to standard error.
    pf::SetUserErrorNotice([](std::string_view, void*) { throw 1; }, nullptr);
    ::testing::internal::CaptureStderr();
    pf::ReportErrorToUser("still seen");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "still seen\n");
    pf::SetUserErrorNotice(nullptr, nullptr);
}

TEST(DiagnosticsTest, HeadlessErrorBoxesGoToTheUserNotice) {
    std::vector<std::string> shown;
    pf::SetUserErrorNotice(&Record, &shown);
    pf::THeadlessUI ui;
    ui.MessageBox(pf::TMsgDlgKind::Information, "just so", {pf::TMsgDlgButton::OK});
    ui.MessageBox(pf::TMsgDlgKind::Error, "step failed", {pf::TMsgDlgButton::OK});
    pf::SetUserErrorNotice(nullptr, nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"step failed"});
    EXPECT_EQ(ui.MessageBoxCalls().size(), 2u);
}

}  // namespace
