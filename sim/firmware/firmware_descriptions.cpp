// Reading module descriptions for the simulated controller.
#include "sim/firmware/firmware_descriptions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/text_format.h"
#include "script/notation/notation.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/objects/record.h"
#include "script/objects/typed_access.h"
#include "sim/controller/parameter_store.h"
#include "sim/controller/parameter_types.h"

namespace tarvik::sim {

namespace {

namespace fs = std::filesystem;
using script::TSLNamedCollection;
using Kind = SimParameterType::Kind;

std::string Lower(std::string s) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string FindBelow(const fs::path& dir, const std::string& lower_name, int depth) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // An unreadable folder or a failing step ends the listing with the entries gathered so far
    // rather than throwing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    // Sorting by lowercased name makes the result independent of the order the file system lists
    // entries in.
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return Lower(a.path().filename().string()) < Lower(b.path().filename().string());
    });
    // A folder's own files are matched before any subfolder is entered, so a file higher up wins
    // over one deeper in an earlier-sorted folder.
    for (const fs::directory_entry& e : entries)
        if (e.is_regular_file(ec) && Lower(e.path().filename().string()) == lower_name) return e.path().string();
    if (depth >= 16) return "";  // a loop of links ends here
    for (const fs::directory_entry& e : entries)
        if (e.is_directory(ec))
            if (std::string found = FindBelow(e.path(), lower_name, depth + 1); !found.empty()) return found;
    return "";
}

int64_t Int(const TSLNamedCollection& r, const char* key, int64_t fallback) {
    // An absent optional key takes the fallback instead of raising.
    return r.HasName(key) ? script::GetInt(r, key) : fallback;
}

// One record's controller value, or false for a record that holds none on the wire.
bool ValueOf(const TSLNamedCollection& r, const SimParameterType& type, SimParameter& p) {
    const int64_t upid = script::GetInt(r, "UPID");
    // A record whose UPID lies outside 0 to 0xFFFF is left out of the controller's list, not
    // refused.
    if (upid < 0 || upid > 0xFFFF) return false;  // kept by the program only
    p.upid = static_cast<uint16_t>(upid);
    p.access = static_cast<uint16_t>(Int(r, "AddrUsage", 0) & 0x0F);
    if (type.kind == Kind::Text) {
        const std::string& value = script::GetStr(r, "DefValue");
        const int64_t max_size = script::GetInt(r, "MaxSize");
        // MaxSize must be 0 to 250 and hold the default text: "Motor" with MaxSize 4 is refused.
        if (max_size < 0 || max_size > 250 || value.size() > static_cast<size_t>(max_size))
            throw Exception(Format("UPID %d: DefValue does not fit MaxSize %d", upid, max_size));
        p.size = 0;
        p.max_text = static_cast<size_t>(max_size);
        p.padded = true;
        p.ram = p.rom = value;
        return true;
    }
    p.size = type.size;
    p.is_signed = type.is_signed;
    p.low = type.low;
    p.high = type.high;
    if (type.kind == Kind::Integer) {
        p.low = script::GetInt(r, "MinValue");
        p.high = script::GetInt(r, "MaxValue");
        // The record's limits must lie inside the type's range: a UInt8 with MaxValue 300 is
        // refused.
        if (p.low < type.low || p.high > type.high || p.low > p.high)
            throw Exception(Format("UPID %d: limits %d..%d do not fit %s", upid, p.low, p.high, type.name));
    }
    int64_t value = script::GetInt(r, "DefValue");
    // Any nonzero Bool default is stored as 1; only Integer defaults are checked against the
    // limits.
    if (type.kind == Kind::Bool) value = value != 0;
    if (type.kind == Kind::Integer && (value < p.low || value > p.high))
        throw Exception(Format("UPID %d: DefValue %d outside %d..%d", upid, value, p.low, p.high));
    p.ram = p.rom = LittleEndian(value, p.size);
    return true;
}

}  // namespace

std::string FindDescriptionFile(const std::string& dir, const std::string& name) {
    // An empty folder name finds nothing without touching the file system.
    if (dir.empty()) return "";
    return FindBelow(fs::path(dir), Lower(name), 0);
}

std::vector<SimParameter> ReadDescriptionParameters(const std::string& path) {
    const std::string file = fs::path(path).filename().string();
    try {
        script::Ref<script::TSLObject> root = script::DecodeText(platform::ReadWholeFile(path));
        const auto* description = script::TryCast<script::TSLDictionary>(root.get());
        if (!description) throw Exception("not a dictionary");
        std::vector<SimParameter> out;
        // A description without ParameterArray yields no parameters rather than an error.
        if (!description->HasName("ParameterArray")) return out;
        const auto* records = script::TryCast<script::TSLArray>(description->GetObjWithName("ParameterArray"));
        if (!records) throw Exception("ParameterArray is not an array");
        // The choice being filled with its members' values, and its level.
        int64_t choice_level = -1;
        // choice is an index, not a pointer, because later push_back calls can move the vector's
        // elements.
        size_t choice = 0;
        for (int32_t i = 0; i < records->GetCount(); ++i) {
            const auto* r = script::TryCast<script::TSLRecord>(records->GetObjAtIndex(i));
            if (!r) throw Exception(Format("ParameterArray element %d is not a record", i));
            const SimParameterType* type = FindParameterType(r->GetName());
            if (!type) throw Exception(Format("ParameterArray element %d: unknown type '%s'", i, r->GetName()));
            const int64_t level = Int(*r, "Level", 0);
            if (type->kind == Kind::Member) {
                // Only a member exactly one level below the open choice adds its ChildValue: an
                // EnumDir16 at Level 2 followed by EnumChild16 records at Level 3 with values 0
                // and 1 gets choices {0, 1}; members at other levels are dropped.
                if (level == choice_level + 1 && choice_level >= 0) out[choice].choices.push_back(script::GetInt(*r, "ChildValue"));
                continue;
            }
            // Any record that is not a member closes the open choice, so members after a folder or
            // a number are ignored.
            choice_level = -1;
            SimParameter p;
            // A choice whose UPID is skipped leaves no choice open, so its members are dropped
            // too.
            if (type->kind == Kind::Folder || !ValueOf(*r, *type, p)) continue;
            out.push_back(std::move(p));
            if (type->kind == Kind::Choice) {
                choice_level = level;
                choice = out.size() - 1;
            }
        }
        return out;
    } catch (const Exception& e) {
        // Every tarvik::Exception raised above is rethrown with the file's name in front.
        throw Exception(file + ": " + e.Message());
    }
}

}  // namespace tarvik::sim
