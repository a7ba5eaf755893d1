// The login dialog's check on OK.
#include <gtest/gtest.h>

#include "shell/login_checks.h"

namespace tarvik::shell {
namespace {

TEST(LoginChecks, DialogAcceptsTheThreeIdsInAnyCaseAndTheDeveloperPasswordAsTyped) {
    struct Case {
        const char* id;
        const char* password;
        const char* error;
        platform::TLoginField select;
    };
    const Case cases[] = {
        {"USER", "", "", platform::TLoginField::None},
        {"service", "anything", "", platform::TLoginField::None},
        {"Developer", "rudadado", "", platform::TLoginField::None},
        {"DEVELOPER", "Rudadado", "Wrong password!", platform::TLoginField::Password},
        {"ADMIN", "rudadado", "Unknown login ID!", platform::TLoginField::LoginID},
        {"", "", "Unknown login ID!", platform::TLoginField::LoginID},
    };
    for (const Case& c : cases) {
        platform::TLoginDialogModel model;
        model.login_id = c.id;
        model.password = c.password;
        const platform::TLoginCheck check = CheckLoginDialog(model);
        EXPECT_EQ(check.error, c.error) << c.id;
        EXPECT_EQ(check.select, c.select) << c.id;
    }
}

TEST(LoginChecks, DialogModelKeepsPortsByName) {
    platform::TLoginDialogModel model;
    model.ports = {{"COM1", "First port"}, {"COM2", "Second port"}};
    model.SelectPortByName("com2");
    EXPECT_EQ(model.SelectedPortName(), "COM2");
    model.SelectPortByName("COM9");
    EXPECT_EQ(model.SelectedPortName(), "COM1");
    model.interface = platform::TLoginInterface::CAN;
    EXPECT_EQ(model.SelectedPortName(), "CAN");
    model.interface = platform::TLoginInterface::Offline;
    EXPECT_EQ(model.SelectedPortName(), "");
}

}  // namespace
}  // namespace tarvik::shell
