/*
 * Keeps the parsed motion command list: LoadFile reads the file's text, LoadContent parses it and
 * replaces the list, and the lookups and DefaultValues read from that list. A read or parse
 * failure is logged and shown in an error box, and the call answers false. The constructor
 * finishes an empty list, so the Custom command that CustomCommand returns exists before any load.
 */
#include "motion/control_panel_manager.h"

#include "debuglog/debug_manager.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "script/objects/number_text.h"

namespace tarvik::motion {
namespace {

// Integer text first; text ParseInteger rejects is read as a real and rounded by RoundToInt64, and
// an exception from ParseReal reaches the catch in DefaultValues.
int64_t PlainNumber(std::string_view text) {
    try {
        return script::ParseInteger(text);
    } catch (const std::exception&) {
        return script::RoundToInt64(script::ParseReal(text));
    }
}

}  // namespace

TControlPanelManager::TControlPanelManager() { FinishMotionCmdList(list_); }

bool TControlPanelManager::Load(const std::string& program_dir) { return LoadFile(program_dir + kListFile); }

bool TControlPanelManager::LoadFile(const std::string& path) {
    const std::string native = platform::NativePath(path);
    std::string content;
    if (const int read_error = platform::ReadRegularFile(native, content)) {
        const std::string message = platform::EInOutError(read_error, native).Message() + ": " + path;
        debuglog::LogError(message);
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, message, {platform::TMsgDlgButton::OK});
        return false;
    }
    return LoadContent(content, path);
}

bool TControlPanelManager::LoadContent(std::string_view content, const std::string& source) {
    TMotionCmdListResult result = ParseMotionCmdList(content);
    // The list is replaced even on a parse error, so it then holds the commands read before the
    // faulty line plus the Custom command.
    list_ = std::move(result.list);
    if (result.error.empty()) return true;
    const std::string message = result.error + ": " + source;
    debuglog::LogError(message);
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, message, {platform::TMsgDlgButton::OK});
    return false;
}

const TMotionCmd* TControlPanelManager::FindCommand(int master_id, int sub_id) const {
    for (const auto& cmd : list_.commands)
        if (cmd->master_id == master_id && cmd->sub_id == sub_id) return cmd.get();
    return nullptr;
}

// Relies on every finished list ending with the Custom command.
const TMotionCmd& TControlPanelManager::CustomCommand() const { return *list_.commands.back(); }

TDefaultValues TControlPanelManager::DefaultValues(const TMotionCmd& cmd, const TTextToRaw& text_to_raw,
                                                   const TParameterValue& parameter) const {
    TDefaultValues result;
    for (const TMotionCmdPar& par : cmd.parameters) {
        // The raw value starts at 0, and exactly one entry per parameter is pushed in parameter
        // order, whatever happens inside the try.
        TMotionCmdParValue value{&par, 0};
        const std::string what = Format("Default of %s, %s", cmd.name, par.name);
        try {
            if (par.unit == 0) {
                value.raw = PlainNumber(par.default_value);
            } else if (!IsScaledUnit(par.unit)) {
                value.raw = script::RoundToInt64(text_to_raw(par.unit, par.default_value));
            } else {
                // The divisor's UPID and the source unit are both offsets of the unit from fixed
                // bases; the read value is divided with truncation toward zero, so 1000 with a
                // divisor of 3 gives 333.
                const int32_t upid = kScaledUnitDivisorBase - par.unit;
                const int64_t read = script::RoundToInt64(text_to_raw(kScaledUnitSourceBase - par.unit, par.default_value));
                const std::optional<int64_t> divisor = parameter(upid);
                if (!divisor)
                    result.warnings.push_back(Format("%s: parameter %d does not exist; the value is 0", what, upid));
                else if (*divisor == 0)
                    result.warnings.push_back(Format("%s: parameter %d is 0; the value is 0", what, upid));
                else if (!(read == INT64_MIN && *divisor == -1))
                    value.raw = read / *divisor;
            }
        } catch (const std::exception& e) {
            value.raw = 0;
            result.warnings.push_back(Format("%s: %s; the value is 0", what, e.what()));
        }
        result.values.push_back(value);
    }
    // Each warning is logged here as well as returned to the caller.
    for (const std::string& warning : result.warnings) debuglog::LogWarning(warning);
    return result;
}

}  // namespace tarvik::motion
