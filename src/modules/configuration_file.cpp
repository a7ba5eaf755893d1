// Reading, building and writing configuration files.
#include "modules/configuration_file.h"

#include <charconv>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/array.h"
#include "script/objects/typed_access.h"
#include "script/storage/storage_manager.h"
#include "script/storage/storage_object.h"

namespace tarvik::modules {

// Opens the file for reading through the current storage manager and checks it step by step. The
// data must be a dictionary with an "Info" dictionary that holds an integer "Version". Any failed
// check throws an Exception naming what is wrong.
TConfigurationContent ReadConfiguration(const std::string& file) {
    script::Ref<script::TSLStorageObject> storage =
        script::CurrentStorageManager().GetObject(file, script::kAccessRead, false);
    script::Ref<script::TSLObject> root(storage->GetData());
    TConfigurationContent content;
    auto* top = script::TryCast<script::TSLDictionary>(root.get());
    if (!top) throw Exception("not a dictionary");
    content.root = script::Ref<script::TSLDictionary>(top);
    auto* info = script::TryCast<script::TSLDictionary>(top->Find("Info"));
    if (!info) throw Exception("no Info dictionary");
    content.info = script::Ref<script::TSLDictionary>(info);
    const auto* version = script::TryCast<script::TSLLongint>(info->Find("Version"));
    if (!version) throw Exception("Info\\Version is not an integer");
    content.version = version->Value();
    // A missing or non-string "FirmwareRelease" leaves the release at its default.
    if (const auto* release = script::TryCast<script::TSLString>(info->Find("FirmwareRelease")))
        content.release = release->Text();
    // Without "Trees" the tree list stays empty; if "Trees" is present, each of its entries must
    // be a dictionary with a string "TreeName".
    if (script::TSLObject* trees = info->Find("Trees")) {
        const auto* array = script::TryCast<script::TSLArray>(trees);
        if (!array) throw Exception("Info\\Trees is not an array of dictionaries with a TreeName");
        for (int32_t i = 0; i < array->GetCount(); ++i) {
            const auto* tree = script::TryCast<script::TSLDictionary>(array->GetObjAtIndex(i));
            const auto* name = tree ? script::TryCast<script::TSLString>(tree->Find("TreeName")) : nullptr;
            if (!name) throw Exception("Info\\Trees is not an array of dictionaries with a TreeName");
            content.trees.push_back(name->Text());
        }
    }
    // "Items" is optional too, but when present every element must be a dictionary; items keep the
    // file's order.
    if (script::TSLObject* items = top->Find("Items")) {
        const auto* array = script::TryCast<script::TSLArray>(items);
        if (!array) throw Exception("Items is not an array of dictionaries");
        for (int32_t i = 0; i < array->GetCount(); ++i) {
            auto* item = script::TryCast<script::TSLDictionary>(array->GetObjAtIndex(i));
            if (!item) throw Exception("Items is not an array of dictionaries");
            content.items.emplace_back(item);
        }
    }
    return content;
}

namespace {

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Reads controller parameters through the TParameterInfo callable, using the keys
// "ParameterText:<upid>" and "ParameterValue:<upid>". It holds references, so it must not outlive
// the parameters or the warnings list.
class TInfoReader {
public:
    TInfoReader(const TParameterInfo& parameters, std::vector<std::string>& warnings)
        : parameters_(parameters), warnings_(warnings) {}

    std::string Text(int upid) {
        const std::string key = "ParameterText:" + std::to_string(upid);
        // An empty text is a text (the passwords are often empty): only a missing source warns.
        return parameters_ ? parameters_(key) : std::string();
    }
    int64_t Value(int upid) {
        const std::string key = "ParameterValue:" + std::to_string(upid);
        const std::string text = parameters_ ? parameters_(key) : std::string();
        int64_t value = 0;
        // The whole text must be a base-10 integer. Example: "42" gives 42, while "", "4 2" or
        // "12a" give 0, with a warning when a source exists.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            if (parameters_) warnings_.push_back(Format("no value for parameter %d: 0 saved", upid));
            return 0;
        }
        return value;
    }

private:
    const TParameterInfo& parameters_;
    std::vector<std::string>& warnings_;
};

}  // namespace

script::Ref<script::TSLDictionary> BuildConfigurationInfo(const std::vector<TTreeEntry>& trees,
                                                          const TParameterInfo& parameters,
                                                          std::vector<std::string>& warnings) {
    TInfoReader reader(parameters, warnings);
    // This single warning covers the case of no parameter source; the reader then adds no warnings
    // of its own.
    if (!parameters) warnings.push_back("no parameter service: the controller's texts are saved as '' and its values as 0");
    auto info = script::New<script::TSLDictionary>();
    script::SetStr(*info, "Type", kConfigurationType);
    script::SetInt(*info, "Version", kConfigurationVersion);
    auto array = script::New<script::TSLArray>();
    for (const TTreeEntry& tree : trees) {
        auto entry = script::New<script::TSLDictionary>();
        script::SetInt(*entry, "TreeLevel", tree.level);
        script::SetStr(*entry, "TreeName", tree.name);
        // Appends at the end, so the trees keep the order they are given in.
        array->InsObjAtIndex(array->GetCount(), entry.get());
    }
    info->SetObjWithName("Trees", array.get());
    script::SetStr(*info, "DeviceType", reader.Text(1020));
    script::SetInt(*info, "ControllerType", reader.Value(8));
    script::SetInt(*info, "ControllerVersion", reader.Value(1));
    auto software = script::New<script::TSLDictionary>();
    // Each software entry stores the same parameter text under both "SoftwareName" and "TreeName".
    const std::pair<const char*, int> kSoftware[] = {{"OS_Info", 1070}, {"MC_Info", 1120}, {"INTF_Info", 1180}, {"APP_Info", 1240}};
    for (const auto& [key, upid] : kSoftware) {
        const std::string text = reader.Text(upid);
        auto entry = script::New<script::TSLDictionary>();
        script::SetStr(*entry, "SoftwareName", text);
        script::SetStr(*entry, "TreeName", text);
        software->SetObjWithName(key, entry.get());
    }
    info->SetObjWithName("Software", software.get());
    script::SetStr(*info, "L1PW", reader.Text(3264));
    script::SetStr(*info, "L2PW", reader.Text(3269));
    // Trailing spaces are trimmed from the firmware release before it is stored.
    script::SetStr(*info, "FirmwareRelease", TrimRight(reader.Text(1060)));
    return info;
}

void WriteConfiguration(const std::string& file, script::TSLDictionary& info,
                        const std::vector<script::Ref<script::TSLDictionary>>& items) {
    // The written root holds the given Info dictionary and an "Items" array in the given order.
    auto root = script::New<script::TSLDictionary>();
    root->SetObjWithName("Info", &info);
    auto array = script::New<script::TSLArray>();
    for (const auto& item : items) array->InsObjAtIndex(array->GetCount(), item.get());
    root->SetObjWithName("Items", array.get());
    script::Ref<script::TSLStorageObject> storage = script::CurrentStorageManager().CreateObject(file);
    // The data must be set on the created storage object before Write stores it.
    storage->SetData(root.get());
    storage->Write();
}

}  // namespace tarvik::modules
