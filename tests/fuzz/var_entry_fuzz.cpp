// Fuzz target for the variable entry parsers: the first byte picks an item class, a display mode
// and the addressing, the rest is the entered text (and, separately, an address text). Every
// text is accepted or refused with a message that leaves the data as they were; an accepted text
// shown and entered again gives the same data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "variables/var_address.h"
#include "variables/variable_manager.h"

using namespace tarvik;
using namespace tarvik::variables;

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "var_entry_fuzz: %s: '%s'\n", what, text.c_str());
    std::abort();
}

std::vector<uint8_t> Bytes(const TVarItem& item) { return {item.Data().begin(), item.Data().end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static TVariableManager* manager = [] {
        auto* m = new TVariableManager;
        RegisterVariableClasses(*m);
        return m;
    }();
    const std::vector<std::string> classes = manager->ClassNames();
    const std::string cls = classes[data[0] % classes.size()];
    const auto mode = static_cast<values::TValueFormat>((data[0] / 16) % 4);
    const auto addressing = (data[0] & 0x40) ? TAddressing::ByAddress : TAddressing::ByUPID;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    try {
        const TVarAddress a = ParseAddressText(text, cls == "Bool16");
        if (ParseAddressText(AddressText(a, cls == "Bool16"), cls == "Bool16") != a) Fail("address round trip", text);
    } catch (const Exception&) {
    }

    auto item = manager->CreateItem(cls, "v", addressing);
    item->SetDisplayMode(mode);
    if (auto* e = dynamic_cast<TEnumDirVarItem*>(item.get())) e->AddChild({"One", 1});
    const std::vector<uint8_t> before(item->DataSize(), 0xA5);
    item->StoreData(before);
    try {
        item->SetDisplayString(text);
    } catch (const Exception&) {
        if (Bytes(*item) != before) Fail("a refused text changed the data", text);
        return 0;
    }
    const std::vector<uint8_t> after = Bytes(*item);
    // TvkFloat texts in SCALED mode are rounded for the eye; every other text enters back exactly.
    if (cls == "TvkFloat" && mode == values::TValueFormat::Scaled) return 0;
    const std::string shown = item->GetDisplayString();
    try {
        item->SetDisplayString(shown);
    } catch (const Exception& e) {
        Fail("a shown text is refused", shown + "' (" + e.Message() + ")");
    }
    if (Bytes(*item) != after) Fail("a shown text enters as other data", shown);
    return 0;
}
