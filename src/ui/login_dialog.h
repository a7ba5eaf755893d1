// The login dialog seam: the dialog's contents as a model the core fills and checks, and the
// interface the window system (or the headless front end) shows it through.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvik::ui {

enum class TLoginInterface { RS232, CAN, Offline };

// A serial port the dialog offers: shown by its caption, kept and compared by its name.
struct TLoginPort {
    std::string name;
    std::string caption;
};

struct TLoginDialogModel {
    static constexpr int kMacIdCount = 256;  // the MAC-ID list "0" to "255"

    std::vector<TLoginPort> ports;
    TLoginInterface interface = TLoginInterface::RS232;
    int port_index = 0;  // into ports
    int mac_id = 0;
    std::string login_id = "USER";
    std::string password;  // masked; cleared whenever the dialog is shown
    std::string file;      // the offline configuration file
    bool show_object_inspector = true;
    std::string inspector_caption = "Show Object Inspector";

    // Set by the login task for a preset offline file: the interface choice and the browse
    // button disabled, the file edit read-only.
    bool interface_enabled = true;
    bool file_read_only = false;

    // The port the choice stands for: the selected port's name, "CAN", or "" for offline.
    std::string SelectedPortName() const;
    // Selects the port with this name (ignoring case), the first port when none has it.
    void SelectPortByName(const std::string& name);
};

// Which field the dialog selects when a check keeps it open.
enum class TLoginField { None, LoginID, Password };

// The outcome of checking the dialog on OK: no error lets it close; otherwise the error is shown
// in an error box and the dialog stays open with the field selected.
struct TLoginCheck {
    std::string error;
    TLoginField select = TLoginField::None;
};
using TLoginValidator = std::function<TLoginCheck(const TLoginDialogModel&)>;

class TLoginDialog {
public:
    virtual ~TLoginDialog() = default;
    // Shows the dialog modally on the model (its password cleared first) and answers whether it
    // ended with OK. OK closes it only when `check` finds no error; the model then holds what
    // the user chose, also after Cancel (the choices are remembered for the next time).
    virtual bool ShowModal(TLoginDialogModel& model, const TLoginValidator& check) = 0;
};

}  // namespace tarvik::ui
