/*
 * Parses the comma-separated motion command list. ReadLines checks the file type and format
 * version lines, reads the fourth line's headings into categories and description languages, then
 * gives each non-blank line from the fifth on to a TLineReader, which builds one command and files
 * it under its marked categories. The first bad line stops parsing with a message naming it, and
 * the commands read before it stay. FinishMotionCmdList then appends the Custom command, gives it
 * its own table category and drops empty categories.
 */
#include "motion/motion_cmd_list.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/text_format.h"
#include "platform/text_lines.h"
#include "script/objects/number_text.h"

namespace tarvik::motion {
namespace {

// A command line holds up to six groups of eight fields: name, description, unit, offset, type,
// default, format and UPID marker.
constexpr int kMaxParameters = 6;
constexpr int kFieldsPerParameter = 8;
constexpr std::string_view kCategoryPrefix = "Category:";
constexpr std::string_view kDescriptionMark = "Description:";
constexpr std::string_view kUpidScalePrefix = "UPIDSCALE:PAR";

// A field's text with "\c" standing for a comma.
std::string Unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // Only "\c" is an escape; any other backslash is copied unchanged, so "a\cb" gives "a,b"
        // while "a\xb" stays as written.
        if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == 'c') {
            out += ',';
            ++i;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Any text ParseInteger rejects gives nullopt instead of an exception.
std::optional<int64_t> Number(std::string_view text) {
    try {
        return script::ParseInteger(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A mark is "X" in either case; any other text, empty included, is unmarked.
bool IsMark(std::string_view field) { return EqualsIgnoreCase(field, "X"); }

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

class TLineReader {
public:
    TLineReader(TMotionCmdList& list, const std::vector<std::string_view>& fields, int number)
        : list_(list), fields_(fields), number_(number) {}

    // "" when the command was taken.
    std::string ReadCommand() {
        // With N categories, columns 0 to N-1 are category marks, N the panel mark, N+1 the table
        // mark, N+2 the master ID, N+3 the sub ID, N+4 the name, and parameters start at N+5; with
        // 2 categories the first parameter name is column 7.
        const size_t categories = list_.panel_categories.size();
        auto cmd = std::make_unique<TMotionCmd>();
        const std::optional<int64_t> master = Number(Field(categories + 2));
        const std::optional<int64_t> sub = Number(Field(categories + 3));
        // The master ID must lie in 0 to 255 and the sub ID in 0 to 15; a missing or non-integer
        // field fails the line.
        if (!master || !sub || *master < 0 || *master > 0xFF || *sub < 0 || *sub > 0xF) return CommandError();
        cmd->master_id = static_cast<int>(*master);
        cmd->sub_id = static_cast<int>(*sub);
        cmd->name = Unescape(Field(categories + 4));
        for (int p = 0; p < kMaxParameters; ++p) {
            const size_t base = categories + 5 + static_cast<size_t>(p * kFieldsPerParameter);
            // With no languages the limit is SIZE_MAX, so all six groups may be read.
            if (base >= FirstDescriptionColumn()) break;
            std::string_view name = Field(base);
            while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
            // A name that is empty or only spaces and tabs ends the parameters, and later groups
            // are ignored even when filled.
            if (name.empty()) break;
            TMotionCmdPar par;
            par.name = Unescape(name);
            if (std::string error = ReadParameter(base, par); !error.empty()) return error;
            cmd->parameters.push_back(std::move(par));
        }
        // Checked after all parameters are read because a scale reference may point forward; the
        // reference counts from 1, so the parameter count itself is allowed.
        for (const TMotionCmdPar& par : cmd->parameters)
            if (par.upid_scale_par > static_cast<int>(cmd->parameters.size())) return CommandError();
        for (const TDescriptionLanguage& language : list_.languages)
            cmd->descriptions.emplace_back(language.name, Unescape(Field(static_cast<size_t>(language.column))));

        // The pointer is taken before the move; the command lives in its own allocation, so
        // category pointers stay valid as the commands vector grows.
        const TMotionCmd* taken = cmd.get();
        list_.commands.push_back(std::move(cmd));
        const bool in_panel = IsMark(Field(categories));
        const bool in_table = IsMark(Field(categories + 1));
        // A command is filed in a category only when both that category's mark and the panel or
        // table mark are set; with neither of those marks it appears only in commands.
        for (size_t c = 0; c < categories; ++c) {
            if (!IsMark(Field(c))) continue;
            if (in_panel) list_.panel_categories[c].commands.push_back(taken);
            if (in_table) list_.table_categories[c].commands.push_back(taken);
        }
        return "";
    }

private:
    std::string_view Field(size_t index) const { return index < fields_.size() ? fields_[index] : std::string_view(); }
    // Parameters never reach into the description columns.
    size_t FirstDescriptionColumn() const {
        size_t first = SIZE_MAX;
        for (const TDescriptionLanguage& language : list_.languages) first = std::min(first, static_cast<size_t>(language.column));
        return first;
    }
    std::string CommandError() const { return Format("Invalid motion command in line %d", number_); }

    std::string ReadParameter(size_t base, TMotionCmdPar& par) const {
        par.description = Unescape(Field(base + 1));
        if (const std::string_view unit = Field(base + 2); !unit.empty()) {
            const std::optional<int64_t> value = Number(unit);
            // A unit below kFirstScaledUnit or above INT32_MAX fails the line; an empty unit field
            // leaves par.unit as it was.
            if (!value || *value < kFirstScaledUnit || *value > INT32_MAX) return CommandError();
            par.unit = static_cast<int32_t>(*value);
        }
        const std::string type = UpperCase(Field(base + 4));
        // An unknown or empty type falls back to UInt32.
        par.type = type == "SINT16"   ? TMotionParType::SInt16
                   : type == "UINT16" ? TMotionParType::UInt16
                   : type == "SINT32" ? TMotionParType::SInt32
                                      : TMotionParType::UInt32;
        // The parameter must lie inside the 32 bytes after the header.
        const std::optional<int64_t> offset = Number(Field(base + 3));
        // The end test uses the size of the type chosen above, which is why the type is read
        // before the offset.
        if (!offset || *offset < kHeaderSize || *offset + MotionParTypeSize(par.type) > kHeaderSize + kParameterBlockSize)
            return Format("Invalid parameter offset in line %d", number_);
        par.offset = static_cast<int>(*offset);
        par.default_value = Unescape(Field(base + 5));
        const std::string format = UpperCase(Field(base + 6));
        par.format = format == "HEX" ? TMotionParFormat::Hex : format == "DEC" ? TMotionParFormat::Decimal : TMotionParFormat::Other;
        const std::string upid = UpperCase(Field(base + 7));
        // The marker is upper-cased first, so "upid" and "UpidScale:Par2" are both recognised; any
        // other text sets neither.
        if (upid == "UPID") {
            par.is_upid = true;
        } else if (StartsWithIgnoreCase(upid, kUpidScalePrefix)) {
            // "UPIDSCALE:PAR3" gives 3, a parameter position counted from 1.
            const std::optional<int64_t> n = Number(std::string_view(upid).substr(kUpidScalePrefix.size()));
            if (!n || *n < 1 || *n > kMaxParameters) return CommandError();
            par.upid_scale_par = static_cast<int>(*n);
        }
        return "";
    }

    TMotionCmdList& list_;
    const std::vector<std::string_view>& fields_;
    int number_;
};

// Categories are the leading run of "Category:" fields; the first other field ends them, and the
// panel and table copies then fill independently.
void ReadHeadings(TMotionCmdList& list, const std::vector<std::string_view>& fields) {
    for (std::string_view field : fields) {
        if (!StartsWithIgnoreCase(field, kCategoryPrefix)) break;
        list.panel_categories.push_back({Unescape(field.substr(kCategoryPrefix.size())), {}});
    }
    list.table_categories = list.panel_categories;
    // Columns are scanned up to the first empty field; "Description:" may appear anywhere in a
    // field, and the text after it names the language.
    for (size_t column = 0; column < fields.size() && !fields[column].empty(); ++column) {
        const size_t mark = UpperCase(fields[column]).find(UpperCase(kDescriptionMark));
        if (mark != std::string::npos)
            list.languages.push_back({Unescape(fields[column].substr(mark + kDescriptionMark.size())), static_cast<int>(column)});
    }
}

bool IsBlankLine(const std::vector<std::string_view>& fields) {
    for (std::string_view field : fields)
        if (field.find_first_not_of(" \t") != std::string_view::npos) return false;
    return true;
}

std::string ReadLines(TMotionCmdList& list, std::string_view content) {
    const std::vector<std::string_view> lines = platform::SplitTextLines(content);
    // The third line is never read; the headings are always on the fourth.
    if (lines.size() < 4) return "Wrong File Format";
    const std::vector<std::string_view> first = platform::SplitCommaFields(lines[0]);
    if (first.size() < 2 || UpperCase(first[0]) != "FILETYPE" || UpperCase(first[1]) != "MOTIONCMDLIST")
        return "Wrong File Format";
    const std::vector<std::string_view> second = platform::SplitCommaFields(lines[1]);
    if (UpperCase(second[0]) != "FORMATVERSION") return "Wrong File Format";
    // Only version 5 is accepted; an unreadable number gives nullopt, which differs from 5.
    if (second.size() < 2 || Number(second[1]) != 5) return "Incompatible File Format Version";
    ReadHeadings(list, platform::SplitCommaFields(lines[3]));
    for (size_t i = 4; i < lines.size(); ++i) {
        const std::vector<std::string_view> fields = platform::SplitCommaFields(lines[i]);
        if (IsBlankLine(fields)) continue;
        if (std::string error = TLineReader(list, fields, static_cast<int>(i + 1)).ReadCommand(); !error.empty()) return error;
    }
    return "";
}

}  // namespace

TMotionCmdListResult ParseMotionCmdList(std::string_view content) {
    TMotionCmdListResult result;
    // An empty error means the whole text was read.
    result.error = ReadLines(result.list, content);
    FinishMotionCmdList(result.list);
    return result;
}

void FinishMotionCmdList(TMotionCmdList& list) {
    // The Custom command always ends the list and gets a table category named kCustomName, never a
    // panel one.
    list.commands.push_back(std::make_unique<TMotionCmd>(MakeCustomCommand()));
    list.table_categories.push_back({kCustomName, {list.commands.back().get()}});
    // Runs after the Custom category is added, so in either view only categories holding at least
    // one command remain.
    for (auto* categories : {&list.panel_categories, &list.table_categories})
        std::erase_if(*categories, [](const TMotionCategory& c) { return c.commands.empty(); });
}

}  // namespace tarvik::motion
