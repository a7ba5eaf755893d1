// The windows the module service shows besides plain message boxes: a message window whose
// details open behind "Show Details", the item selection of a save or load (items grouped by
// their interface), the log windows "Save" and "Load", and the report of a load with import
// warnings. The window system installs its implementation; headless_configuration_ui.h answers
// without a person.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace tarvik::modules {

class TImportWarnings;

struct TSelectableItem {
    std::string group;  // the interface's name
    std::string name;   // the item's Name
    bool selected = true;
};

class TLogWindow {
public:
    virtual ~TLogWindow() = default;
    virtual void AddLine(std::string_view text) = 0;
    // Closing aborts nothing; it only closes the window.
    virtual void Close() = 0;
};

class TConfigurationUI {
public:
    virtual ~TConfigurationUI() = default;
    // A modal message window with the text, a "Show Details" part holding `details`, and the buttons.
    virtual platform::TMsgDlgResult ShowMessage(platform::TMsgDlgKind kind, const std::string& text,
                                                const std::string& details, platform::TMsgDlgButtons buttons) = 0;
    // The modal item selection; the items' `selected` come in as offered and go out as chosen.
    // Answers false for Cancel.
    virtual bool SelectItems(const std::string& title, std::vector<TSelectableItem>& items) = 0;
    // A log window with this title, shown until closed.
    virtual std::unique_ptr<TLogWindow> OpenLogWindow(const std::string& title) = 0;
    // The report of a load with warnings: the text and a button with `button_caption` that shows
    // the warnings window.
    virtual void ReportWarnings(const std::string& text, const std::string& button_caption,
                                const TImportWarnings& warnings) = 0;
};

// The one in the application context (main thread only); the headless one while there is none.
TConfigurationUI& CurrentConfigurationUI() noexcept;

}  // namespace tarvik::modules
