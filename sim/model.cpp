// Reading the controller model from the notation, over the embedded defaults.
#include "model.h"

#include <fstream>
#include <sstream>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/notation/notation.h"
#include "script/objects/object.h"

namespace tarvik::sim {

namespace {

#include "default_model.inc"  // const char kDefaultModel[]

using script::TSLDictionary;
using script::TSLObject;

// Every failure of model reading leaves through here, so all messages carry the same prefix.
[[noreturn]] void Refuse(const std::string& reason) { throw Exception("tarvik-sim: model: " + reason); }

// Accepts only an integer object inside low..high, both ends included; any other object is
// refused, naming `key`.
int64_t Integer(const TSLObject* o, const std::string& key, int64_t low, int64_t high) {
    const auto* n = script::TryCast<script::TSLLongint>(o);
    if (!n || n->Value() < low || n->Value() > high)
        Refuse(Format("%s must be an integer from %d to %d", key, low, high));
    return n->Value();
}

// The limit counts bytes of the text, not characters.
std::string Text(const TSLObject* o, const std::string& key, size_t max) {
    const auto* s = script::TryCast<script::TSLString>(o);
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

// The array must hold exactly N entries, each an integer from 0 to 0xFFFF; Identity, for one,
// needs three.
template <size_t N>
void Words(const TSLObject* o, const std::string& key, std::array<uint16_t, N>& out) {
    const script::TSLArray& a = Array(o, key);
    if (a.GetCount() != static_cast<int32_t>(N)) Refuse(Format("%s must hold %d words", key, N));
    for (size_t i = 0; i < N; ++i) out[i] = static_cast<uint16_t>(Integer(a.GetObjAtIndex(static_cast<int32_t>(i)), key, 0, 0xFFFF));
}

// The low `size` bytes of the value, lowest first: -1 with size 2 gives FF FF, and 0x12345 with
// size 2 gives 45 23.
std::string LittleEndian(int64_t value, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
    return out;
}

SimParameter Parameter(const TSLDictionary& d) {
    SimParameter p;
    p.upid = static_cast<uint16_t>(Integer(d.GetObjWithName("UPID"), "UPID", 0, 0xFFFF));
    const TSLObject* size = d.GetObjWithName("Size");
    // A Size given as the text "String" marks a text parameter, stored as size 0.
    if (const auto* s = script::TryCast<script::TSLString>(size); s && s->Text() == "String") p.size = 0;
    else p.size = static_cast<uint8_t>(Integer(size, "Size", 1, 4));
    // RAM and ROM values take the same form: a text of at most 250 bytes for a text parameter,
    // otherwise any signed or unsigned 32-bit integer cut to Size bytes.
    for (auto [key, value] : {std::pair{"Ram", &p.ram}, std::pair{"Rom", &p.rom}}) {
        const TSLObject* o = d.GetObjWithName(key);
        *value = p.size == 0 ? Text(o, key, 250) : LittleEndian(Integer(o, key, INT32_MIN, UINT32_MAX), p.size);
    }
    p.access = static_cast<uint16_t>(Integer(d.GetObjWithName("Access"), "Access", 0, 0xFFFF));
    return p;
}

SimInfoNode InfoNode(const TSLDictionary& d) {
    SimInfoNode n;
    n.type = static_cast<uint16_t>(Integer(d.GetObjWithName("Type"), "Type", 0, 0xFFFF));
    n.short_name = Text(d.GetObjWithName("ShortName"), "ShortName", 16);
    n.start_addr = static_cast<uint32_t>(Integer(d.GetObjWithName("StartAddr"), "StartAddr", 0, UINT32_MAX));
    n.version = static_cast<uint16_t>(Integer(d.GetObjWithName("Version"), "Version", 0, 0xFFFF));
    n.sub_version = static_cast<uint16_t>(Integer(d.GetObjWithName("SubVersion"), "SubVersion", 0, 0xFFFF));
    n.tree_name = Text(d.GetObjWithName("TreeName"), "TreeName", 62);
    return n;
}

// Keys are applied in the dictionary's order, each overwriting its default; an unknown key stops
// reading with an error, and when a key recurs the last one wins.
void Apply(const TSLDictionary& d, Model& m) {
    for (int32_t i = 0; i < d.GetCount(); ++i) {
        const std::string& key = d.GetNameAtIndex(i);
        const TSLObject* v = d.GetObjAtIndex(i);
        if (key == "Firmware") m.firmware = Text(v, key, 32);
        else if (key == "Passwords") {
            // Only the passwords named here change; a missing USER or SERVICE keeps its default,
            // and other names in this dictionary are ignored.
            const TSLDictionary& p = Dictionary(v, key);
            if (p.HasName("USER")) m.user_password = Text(p.GetObjWithName("USER"), "Passwords/USER", 16);
            if (p.HasName("SERVICE")) m.service_password = Text(p.GetObjWithName("SERVICE"), "Passwords/SERVICE", 16);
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
        else if (key == "Parameters") {
            // The parameters replace the default list as a whole rather than being merged by UPID.
            m.parameters.clear();
            const script::TSLArray& a = Array(v, key);
            // Each entry must be a dictionary; an error in any one entry refuses the whole model.
            for (int32_t j = 0; j < a.GetCount(); ++j) m.parameters.push_back(Parameter(Dictionary(a.GetObjAtIndex(j), key)));
        } else if (key == "InfoList") {
            // The information list, too, is replaced, not extended.
            m.info_list.clear();
            const script::TSLArray& a = Array(v, key);
            for (int32_t j = 0; j < a.GetCount(); ++j) m.info_list.push_back(InfoNode(Dictionary(a.GetObjAtIndex(j), key)));
        } else if (key == "FlashTime") m.flash_time_ms = static_cast<uint32_t>(Integer(v, key, 0, 600000));
        else Refuse("unknown key " + key);
    }
}

// Decoding errors are rethrown with the model prefix, and the decoded root must be a dictionary.
void ApplyText(const std::string& text, Model& m) {
    script::Ref<TSLObject> root;
    try {
        root = script::DecodeText(text);
    } catch (const Exception& e) {
        Refuse(e.Message());
    }
    Apply(Dictionary(root.get(), "the model"), m);
}

}  // namespace

// The embedded text is applied over the struct's member defaults; an error in it raises like any
// other model text.
Model DefaultModel() {
    Model m;
    ApplyText(kDefaultModel, m);
    return m;
}

// A refused text throws before the model is returned, so a partly applied model is never handed
// out.
Model ModelFromText(const std::string& text) {
    Model m = DefaultModel();
    ApplyText(text, m);
    return m;
}

Model LoadModel(const std::string& path) {
    // Binary mode reads the file's bytes unchanged before the text is decoded.
    std::ifstream in(path, std::ios::binary);
    if (!in) Refuse("cannot read " + path);
    std::ostringstream text;
    // rdbuf copies the whole file into the string in one step.
    text << in.rdbuf();
    return ModelFromText(text.str());
}

}  // namespace tarvik::sim
