// Reading the controller model from the notation, over the embedded defaults, and filling in
// its modules' parameters and information list from their descriptions.
#include "sim/controller/model.h"

#include <algorithm>
#include <map>
#include <optional>
#include <variant>

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/text_format.h"
#include "script/notation/notation.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/objects/object.h"
#include "sim/controller/parameter_store.h"
#include "sim/firmware/firmware_descriptions.h"

namespace tarvik::sim {

namespace {

#include "default_model.inc"  // const char kDefaultModel[]

using script::TSLDictionary;
using script::TSLObject;

// What the model cannot use, without saying which model: the public entry points add that.
class ERefused : public Exception {
public:
    using Exception::Exception;
};

// Build catches ERefused and adds the model's source to the message; other exceptions are not
// rewritten there.
[[noreturn]] void Refuse(const std::string& reason) { throw ERefused(reason); }

// Any object that is not an integer from `low` to `high` is refused, with `key` named in the
// message.
int64_t Integer(const TSLObject* o, const std::string& key, int64_t low, int64_t high) {
    const auto* n = script::TryCast<script::TSLLongint>(o);
    if (!n || n->Value() < low || n->Value() > high)
        Refuse(Format("%s must be an integer from %d to %d", key, low, high));
    return n->Value();
}

std::string Text(const TSLObject* o, const std::string& key, size_t max) {
    const auto* s = script::TryCast<script::TSLString>(o);
    // The limit counts the bytes of the string.
    if (!s || s->Text().size() > max) Refuse(Format("%s must be a text of at most %d characters", key, max));
    return s->Text();
}

const script::TSLArray& Array(const TSLObject* o, const std::string& key) {
    const auto* a = script::TryCast<script::TSLArray>(o);
    if (!a) Refuse(key + " must be an array");
    return *a;
}

const TSLDictionary& Dictionary(const TSLObject* o, const std::string& key) {
    const auto* d = script::TryCast<TSLDictionary>(o);
    if (!d) Refuse(key + " must be a dictionary");
    return *d;
}

template <size_t N>
void Words(const TSLObject* o, const std::string& key, std::array<uint16_t, N>& out) {
    const script::TSLArray& a = Array(o, key);
    // The array must hold exactly N elements, neither fewer nor more.
    if (a.GetCount() != static_cast<int32_t>(N)) Refuse(Format("%s must hold %d words", key, N));
    // Each element is checked against 0 to 0xFFFF and reported under the array's key.
    for (size_t i = 0; i < N; ++i) out[i] = static_cast<uint16_t>(Integer(a.GetObjAtIndex(static_cast<int32_t>(i)), key, 0, 0xFFFF));
}

// An explicit Parameters entry (or a login text): replaces the keys it gives of the parameter
// with that UPID; a UPID the descriptions lack needs every key (or takes the defaults given).
struct Override {
    uint16_t upid = 0;
    std::optional<uint8_t> size;  // 0 for a text
    // Raw values as written: Encoded turns them into bytes only once the parameter's final size is
    // known.
    std::optional<std::variant<int64_t, std::string>> ram, rom;
    std::optional<uint16_t> access;
    // Set only by TextEntry; ApplyOverride uses it in place of the four required keys when the
    // UPID is new.
    std::optional<SimParameter> when_new;  // what a login text creates when no description has it
};

// The model as its texts give it, before the descriptions are read.
struct Pending {
    Model model;
    // Kept aside and applied only after the descriptions are read, so an entry overrides them
    // wherever it stands in the text.
    std::vector<Override> overrides;
};

std::variant<int64_t, std::string> Value(const TSLObject* o, const std::string& key) {
    // A string is taken as a text of up to 250 characters. Anything else must be an integer from
    // INT32_MIN to UINT32_MAX, so both signed and unsigned 32-bit values pass.
    if (script::TryCast<script::TSLString>(o)) return Text(o, key, 250);
    return Integer(o, key, INT32_MIN, UINT32_MAX);
}

Override ParameterEntry(const TSLDictionary& d) {
    Override o;
    // Every entry needs a UPID; the other keys are optional here, and ApplyOverride decides
    // whether their absence is refused.
    o.upid = static_cast<uint16_t>(Integer(d.GetObjWithName("UPID"), "UPID", 0, 0xFFFF));
    if (d.HasName("Size")) {
        const TSLObject* size = d.GetObjWithName("Size");
        // The text "String" makes a text parameter (size 0); anything else must be a byte count
        // from 1 to 4.
        if (const auto* s = script::TryCast<script::TSLString>(size); s && s->Text() == "String") o.size = 0;
        else o.size = static_cast<uint8_t>(Integer(size, "Size", 1, 4));
    }
    if (d.HasName("Ram")) o.ram = Value(d.GetObjWithName("Ram"), "Ram");
    if (d.HasName("Rom")) o.rom = Value(d.GetObjWithName("Rom"), "Rom");
    if (d.HasName("Access")) o.access = static_cast<uint16_t>(Integer(d.GetObjWithName("Access"), "Access", 0, 0xFFFF));
    return o;
}

// A login text held by a parameter: `Firmware` and `Passwords` set these parameters' values.
Override TextEntry(uint16_t upid, const std::string& text) {
    Override o;
    o.upid = upid;
    // The login text sets both the RAM and the ROM value.
    o.ram = o.rom = text;
    SimParameter fresh;
    fresh.upid = upid;
    fresh.size = 0;
    fresh.access = 0x0F;
    o.when_new = fresh;
    return o;
}

std::string Encoded(const SimParameter& p, const std::variant<int64_t, std::string>& value, const char* key) {
    const std::string where = Format("Parameters: UPID %d: %s", p.upid, key);
    // A text parameter takes only a text, at most max_text long. A number is written in p.size
    // bytes by LittleEndian.
    if (p.size == 0) {
        const auto* text = std::get_if<std::string>(&value);
        if (!text) Refuse(where + " must be a text");
        if (text->size() > p.max_text) Refuse(Format("%s is longer than %d characters", where, p.max_text));
        return *text;
    }
    const auto* number = std::get_if<int64_t>(&value);
    if (!number) Refuse(where + " must be an integer");
    return LittleEndian(*number, p.size);
}

void ApplyOverride(const Override& o, std::vector<SimParameter>& parameters) {
    // Relies on `parameters` being sorted by UPID, as ModuleParameters returns them; inserting at
    // the lower bound keeps that order for later entries.
    auto it = std::lower_bound(parameters.begin(), parameters.end(), o.upid,
                               [](const SimParameter& p, uint16_t u) { return p.upid < u; });
    if (it == parameters.end() || it->upid != o.upid) {
        SimParameter fresh;
        // A new UPID starts from the login text's template; any other entry must give all four
        // keys itself.
        if (o.when_new) fresh = *o.when_new;
        else if (!o.size || !o.ram || !o.rom || !o.access)
            Refuse(Format("Parameters: UPID %d is in no description: give Size, Ram, Rom and Access", o.upid));
        fresh.upid = o.upid;
        it = parameters.insert(it, fresh);
    }
    SimParameter& p = *it;
    if (o.size && *o.size != p.size) {
        // A different size starts over from a default parameter, keeping only upid and access,
        // because the description's limits and encoded values no longer match the size.
        SimParameter resized;  // another size: the description's limits go
        resized.upid = p.upid;
        resized.size = *o.size;
        resized.access = p.access;
        p = resized;
        // The old RAM and ROM bytes have the wrong length, so both must be given anew. The throw
        // ends the whole Build, so the half-reset parameter is never returned.
        if (!o.ram || !o.rom) Refuse(Format("Parameters: UPID %d: a new Size needs Ram and Rom", o.upid));
    }
    if (o.access) p.access = *o.access;
    // Encoded uses p.size after any resize, so a Size and a value given in the same entry agree.
    if (o.ram) p.ram = Encoded(p, *o.ram, "Ram");
    if (o.rom) p.rom = Encoded(p, *o.rom, "Rom");
}

// "MC_TK40_V3S2": version 3, sub version 2 (0 and 0 when the name has no such third field).
void VersionOf(const std::string& tree_name, SimInfoNode& node) {
    // Trace for "MC_TK40_V3S2": first is 2 and second is 7; no '_' follows, so the length wraps to
    // the rest and field is "V3S2". Then s is 2, major is "3" and minor is "2".
    const size_t first = tree_name.find('_');
    const size_t second = first == std::string::npos ? first : tree_name.find('_', first + 1);
    if (second == std::string::npos) return;
    const std::string field = tree_name.substr(second + 1, tree_name.find('_', second + 1) - second - 1);
    // The search starts at 1, so the field's first character, whatever it is, is never taken as
    // the separator.
    const size_t s = field.find('S', 1);
    auto number = [](const std::string& digits) -> std::optional<uint16_t> {
        // At most 4 digits, so a value up to 9999 always fits in uint16_t.
        if (digits.empty() || digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return std::nullopt;
        return static_cast<uint16_t>(std::stoi(digits));
    };
    // A field shorter than 4 characters, or one with no 'S' after its first character, leaves
    // version and sub_version at 0.
    if (field.size() < 4 || s == std::string::npos) return;
    const auto major = number(field.substr(1, s - 1)), minor = number(field.substr(s + 1));
    if (!major || !minor) return;
    node.version = *major;
    node.sub_version = *minor;
}

SimModule ModuleEntry(const TSLDictionary& d) {
    SimModule m;
    // TreeName is required. Description is optional; without it ModuleParameters looks for the
    // tree name with ".IN2".
    if (!d.HasName("TreeName")) Refuse("Modules: an entry has no TreeName");
    m.tree_name = Text(d.GetObjWithName("TreeName"), "TreeName", 62);
    if (d.HasName("Description")) m.description = Text(d.GetObjWithName("Description"), "Description", 255);
    return m;
}

// The information list and the parameters of the model's modules, from their descriptions.
void ReadModules(Model& m, const std::string& firmware_dir) {
    m.info_list.clear();
    // The list always starts with the program node (type 2, "TK40", at kProgramStart), followed by
    // one node per module in the order the modules were given.
    m.info_list.push_back(SimInfoNode{2, "TK40", kProgramStart, 0, 0, ""});
    for (const SimModule& module : m.modules) m.info_list.push_back(ModuleInfoNode(module.tree_name));
    try {
        // With skip_unusable false, a missing explicit description or one that fails to read is
        // refused, and the refusal carries the model's source.
        m.parameters = ModuleParameters(m.modules, firmware_dir, false);
    } catch (const Exception& e) {
        Refuse(e.Message());
    }
}

SimInfoNode InfoNode(const TSLDictionary& d) {
    SimInfoNode n;
    // Each of the six keys goes through Integer or Text, so a value of the wrong kind or out of
    // range is refused.
    n.type = static_cast<uint16_t>(Integer(d.GetObjWithName("Type"), "Type", 0, 0xFFFF));
    n.short_name = Text(d.GetObjWithName("ShortName"), "ShortName", 16);
    n.start_addr = static_cast<uint32_t>(Integer(d.GetObjWithName("StartAddr"), "StartAddr", 0, UINT32_MAX));
    n.version = static_cast<uint16_t>(Integer(d.GetObjWithName("Version"), "Version", 0, 0xFFFF));
    n.sub_version = static_cast<uint16_t>(Integer(d.GetObjWithName("SubVersion"), "SubVersion", 0, 0xFFFF));
    n.tree_name = Text(d.GetObjWithName("TreeName"), "TreeName", 62);
    return n;
}

// "Motor": the simulated motor's motion; keys left out keep their defaults.
void MotorEntry(const TSLDictionary& d, MotorSettings& motor) {
    // Only the keys given change `motor`; an unknown key is refused.
    for (int32_t i = 0; i < d.GetCount(); ++i) {
        const std::string key = "Motor/" + d.GetNameAtIndex(i);
        const TSLObject* v = d.GetObjAtIndex(i);
        const std::string& name = d.GetNameAtIndex(i);
        if (name == "Speed") motor.speed = static_cast<double>(Integer(v, key, 1, 1'000'000'000));
        else if (name == "Acceleration") motor.acceleration = static_cast<double>(Integer(v, key, 1, 10'000'000'000));
        else if (name == "DemoLow") motor.demo_low = static_cast<double>(Integer(v, key, -1'500'000, 1'500'000));
        else if (name == "DemoHigh") motor.demo_high = static_cast<double>(Integer(v, key, -1'500'000, 1'500'000));
        else if (name == "DemoPause") motor.demo_pause_us = Integer(v, key, 0, 3'600'000) * 1000;
        else if (name == "Lag") motor.lag_us = Integer(v, key, 0, 1'000'000);
        else if (name == "Seed") motor.seed = static_cast<uint32_t>(Integer(v, key, 0, UINT32_MAX));
        else Refuse("unknown key " + key);
    }
}

// "ErrorLog", "MessageLog": entries with `ID`, `Code`, `Hours`, `Ms` and `Ext` (up to two
// 16-bit values), oldest first; at most a ring's worth.
std::vector<LogEntry> LogEntries(const TSLObject* o, const std::string& key) {
    const script::TSLArray& a = Array(o, key);
    // More than kLogSlots entries is refused, since the ring holds no more.
    if (a.GetCount() > static_cast<int32_t>(kLogSlots)) Refuse(Format("%s: more than %u entries", key, kLogSlots));
    std::vector<LogEntry> out;
    for (int32_t i = 0; i < a.GetCount(); ++i) {
        const TSLDictionary& d = Dictionary(a.GetObjAtIndex(i), key);
        // Fields left out keep LogEntry's defaults, and an Ext with one value sets only ext[0].
        LogEntry e;
        for (int32_t j = 0; j < d.GetCount(); ++j) {
            const std::string& name = d.GetNameAtIndex(j);
            const TSLObject* v = d.GetObjAtIndex(j);
            const std::string field = key + "/" + name;
            if (name == "ID") e.id = static_cast<uint16_t>(Integer(v, field, 0, 0xFFFF));
            else if (name == "Code") e.code = static_cast<uint16_t>(Integer(v, field, 0, 0xFFFF));
            else if (name == "Hours") e.time.hours = static_cast<uint32_t>(Integer(v, field, 0, UINT32_MAX));
            else if (name == "Ms") e.time.ms = static_cast<uint32_t>(Integer(v, field, 0, kMsPerHour - 1));
            else if (name == "Ext") {
                const script::TSLArray& ext = Array(v, field);
                if (ext.GetCount() > 2) Refuse(field + ": more than 2 values");
                for (int32_t k = 0; k < ext.GetCount(); ++k)
                    e.ext[static_cast<size_t>(k)] = static_cast<uint16_t>(Integer(ext.GetObjAtIndex(k), field, 0, 0xFFFF));
            } else Refuse("unknown key " + field);
        }
        out.push_back(e);
    }
    return out;
}

// Keys are handled in the order the dictionary gives them, and a later key replaces what an
// earlier one set. Modules and InfoList both clear the module list, so whichever comes last
// decides: an InfoList after Modules leaves no modules and keeps the given list, while Modules
// after InfoList lets ReadModules rebuild the list.
void Apply(const TSLDictionary& d, Pending& pending) {
    Model& m = pending.model;
    for (int32_t i = 0; i < d.GetCount(); ++i) {
        const std::string& key = d.GetNameAtIndex(i);
        const TSLObject* v = d.GetObjAtIndex(i);
        // Login texts become overrides, so they land on the parameters only after the descriptions
        // are read.
        if (key == "Firmware") pending.overrides.push_back(TextEntry(kFirmwareTextUpid, Text(v, key, 32)));
        else if (key == "Passwords") {
            const TSLDictionary& p = Dictionary(v, key);
            if (p.HasName("USER"))
                pending.overrides.push_back(TextEntry(kUserPasswordUpid, Text(p.GetObjWithName("USER"), "Passwords/USER", 16)));
            if (p.HasName("SERVICE"))
                pending.overrides.push_back(
                    TextEntry(kServicePasswordUpid, Text(p.GetObjWithName("SERVICE"), "Passwords/SERVICE", 16)));
        } else if (key == "AddrSize") m.addr_size = static_cast<uint8_t>(Integer(v, key, 1, 4));
        else if (key == "DataSize") m.data_size = static_cast<uint8_t>(Integer(v, key, 1, 4));
        else if (key == "AddrIncrement") m.addr_increment = static_cast<uint8_t>(Integer(v, key, 0, 255));
        else if (key == "MaxTelegram") m.max_telegram = static_cast<uint8_t>(Integer(v, key, 3, 255));
        else if (key == "InfoByte") m.info_byte = static_cast<uint8_t>(Integer(v, key, 0, 255));
        else if (key == "Words") Words(v, key, m.words);
        else if (key == "FlashBase") m.flash_base = static_cast<uint32_t>(Integer(v, key, 0, UINT32_MAX));
        else if (key == "Name") m.name = Text(v, key, 16);
        else if (key == "StatusWord") m.status_word = static_cast<uint16_t>(Integer(v, key, 0, 0xFFFF));
        else if (key == "Identity") Words(v, key, m.identity);
        else if (key == "SwapIdentity") Words(v, key, m.swap_identity);
        else if (key == "Parameters") {
            // Parameters entries accumulate in order, so a later entry for the same UPID wins for
            // the keys it gives.
            const script::TSLArray& a = Array(v, key);
            for (int32_t j = 0; j < a.GetCount(); ++j)
                pending.overrides.push_back(ParameterEntry(Dictionary(a.GetObjAtIndex(j), key)));
        } else if (key == "Modules") {
            m.modules.clear();
            const script::TSLArray& a = Array(v, key);
            for (int32_t j = 0; j < a.GetCount(); ++j) m.modules.push_back(ModuleEntry(Dictionary(a.GetObjAtIndex(j), key)));
        } else if (key == "InfoList") {
            m.modules.clear();  // an information list of its own, without modules
            m.info_list.clear();
            const script::TSLArray& a = Array(v, key);
            for (int32_t j = 0; j < a.GetCount(); ++j) m.info_list.push_back(InfoNode(Dictionary(a.GetObjAtIndex(j), key)));
        } else if (key == "Motor") MotorEntry(Dictionary(v, key), m.motor);
        else if (key == "ErrorLog") m.error_log = LogEntries(v, key);
        else if (key == "MessageLog") m.message_log = LogEntries(v, key);
        else if (key == "OperatingHours") m.operating_hours = static_cast<uint32_t>(Integer(v, key, 0, UINT32_MAX - 1'000'000));
        else if (key == "FlashTime") m.flash_time_ms = static_cast<uint32_t>(Integer(v, key, 0, 600000));
        else Refuse("unknown key " + key);
    }
}

void ApplyText(const std::string& text, Pending& pending, const std::string& source) {
    script::Ref<TSLObject> root;
    try {
        // A decode error becomes a refusal, so the message gets the source prefix. The decoded
        // root must be a dictionary.
        root = script::DecodeText(text, false, source);
    } catch (const Exception& e) {
        Refuse(e.Message());
    }
    Apply(Dictionary(root.get(), "the model"), pending);
}

// The default model, then `text` over it; then the modules' descriptions and the explicit
// parameter entries in the order given. A refusal names `source`, the file the text came from,
// when there is one.
Model Build(const std::string* text, const std::string& firmware_dir, const std::string& source = {}) {
    try {
        Pending pending;
        // Both texts fill the same Pending, so the user's text replaces the default's keys and its
        // overrides follow the default's in order.
        ApplyText(kDefaultModel, pending, {});
        if (text) ApplyText(*text, pending, source);
        Model& m = pending.model;
        m.firmware_dir = firmware_dir;
        // With no modules (an InfoList, or an empty Modules), nothing is read from descriptions,
        // and the overrides apply to the parameters as the texts left them.
        if (!m.modules.empty()) ReadModules(m, firmware_dir);
        // Overrides run last, in the order given, so a later one for the same UPID wins.
        for (const Override& o : pending.overrides) ApplyOverride(o, m.parameters);
        return std::move(m);
    } catch (const ERefused& e) {
        // Only refusals are prefixed here; any other exception leaves Build as it was thrown.
        throw Exception("tarvik-sim: model: " + (source.empty() ? "" : source + ": ") + e.Message());
    }
}

}  // namespace

SimInfoNode ModuleInfoNode(const std::string& tree_name) {
    // ShortName is the tree name up to its first '_', at most 16 characters; with no '_' the npos
    // falls to 16. "MC_TK40_V3S2" gives "MC".
    SimInfoNode node{5, tree_name.substr(0, std::min<size_t>(16, tree_name.find('_'))), 0, 0, 0, tree_name};
    VersionOf(tree_name, node);
    return node;
}

std::vector<SimParameter> ModuleParameters(const std::vector<SimModule>& modules, const std::string& firmware_dir,
                                           bool skip_unusable) {
    // Keyed by UPID, so emplace keeps the first module's parameter when two modules describe the
    // same UPID. The result comes out sorted by UPID, which ApplyOverride's lower_bound needs.
    std::map<uint16_t, SimParameter> parameters;
    for (const SimModule& module : modules) {
        const std::string file = module.description.empty() ? module.tree_name + ".IN2" : module.description;
        std::string path = FindDescriptionFile(firmware_dir, file);
        // A missing explicit Description is refused unless skip_unusable is set, while a missing
        // default tree-name file is always skipped.
        if (path.empty() && !module.description.empty() && !skip_unusable)
            throw Exception(Format("Modules: no description '%s' below '%s'", module.description, firmware_dir));
        if (path.empty()) continue;
        try {
            // The whole file is read before any parameter is taken, so a description that fails
            // adds none of its parameters.
            for (SimParameter& p : ReadDescriptionParameters(path)) parameters.emplace(p.upid, std::move(p));
        } catch (const Exception& e) {
            // With skip_unusable set, a description that fails to read is passed over, and the
            // other modules still count.
            if (!skip_unusable) throw Exception("Modules: " + e.Message());
        }
    }
    std::vector<SimParameter> out;
    for (auto& [upid, p] : parameters) out.push_back(std::move(p));
    return out;
}

std::string DefaultFirmwareDir() {
    try {
        return platform::ProgramDir() + "Firmware";
    } catch (const Exception&) {
        // When the program's directory cannot be found, the firmware directory is empty.
        return "";
    }
}

// No text and no source: only the embedded default model, with its modules read from
// `firmware_dir`.
Model DefaultModel(const std::string& firmware_dir) { return Build(nullptr, firmware_dir); }

// No source is given, so a refusal names no file.
Model ModelFromText(const std::string& text, const std::string& firmware_dir) { return Build(&text, firmware_dir); }

Model LoadModel(const std::string& path, const std::string& firmware_dir) {
    // A FIFO or a device named as the model is refused, not waited on.
    std::string content;
    try {
        content = platform::ReadWholeFile(path);
    } catch (const Exception& e) {
        throw Exception("tarvik-sim: model: " + e.Message());
    }
    // The path becomes the source, so every refusal from Build names the model file.
    return Build(&content, firmware_dir, path);
}

}  // namespace tarvik::sim
