// The login dialog's check on OK.
#include <gtest/gtest.h>

#include "shell/login_checks.h"

namespace tarvik::shell {
namespace {

// Each case sets only the id and password on a fresh model. An empty error with None means the
// dialog accepts. The third and fourth cases differ only in the password's letter case, so the id
// matches in any case and the password does not.
TEST(LoginChecks, DialogAcceptsTheThreeIdsInAnyCaseAndTheDeveloperPasswordAsTyped) {
    struct Case {
        const char* id;
        const char* password;
        const char* error;
        ui::TLoginField select;
    };
    const Case cases[] = {
        {"USER", "", "", ui::TLoginField::None},
        {"service", "anything", "", ui::TLoginField::None},
        {"Developer", "rudadado", "", ui::TLoginField::None},
        {"DEVELOPER", "Rudadado", "Wrong password!", ui::TLoginField::Password},
        {"ADMIN", "rudadado", "Unknown login ID!", ui::TLoginField::LoginID},
        {"", "", "Unknown login ID!", ui::TLoginField::LoginID},
    };
    for (const Case& c : cases) {
        ui::TLoginDialogModel model;
        model.login_id = c.id;
        model.password = c.password;
        const ui::TLoginCheck check = CheckLoginDialog(model);
        EXPECT_EQ(check.error, c.error) << c.id;
        EXPECT_EQ(check.select, c.select) << c.id;
    }
}

// A lookup by name ignores case and keeps the port's stored spelling, and an unknown name falls
// back to the first port. With CAN the name is the interface's own, and offline it is empty
// whatever port was chosen.
TEST(LoginChecks, DialogModelKeepsPortsByName) {
    ui::TLoginDialogModel model;
    model.ports = {{"COM1", "First port"}, {"COM2", "Second port"}};
    model.SelectPortByName("com2");
    EXPECT_EQ(model.SelectedPortName(), "COM2");
    model.SelectPortByName("COM9");
    EXPECT_EQ(model.SelectedPortName(), "COM1");
    model.interface = ui::TLoginInterface::CAN;
    EXPECT_EQ(model.SelectedPortName(), "CAN");
    model.interface = ui::TLoginInterface::Offline;
    EXPECT_EQ(model.SelectedPortName(), "");
}

}  // namespace
}  // namespace tarvik::shell
