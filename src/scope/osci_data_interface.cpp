// TOsciDataInterface: the module service's steps carried to the oscilloscope service.
#include "scope/osci_data_interface.h"

#include "debuglog/debug_manager.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "scope/osci_file_client.h"
#include "scope/osci_service.h"
#include "script/objects/typed_access.h"

namespace tarvik::scope {

using modules::TDataOperation;

namespace {

// Forwards each host call to one oscilloscope service: count, names and saving go through its
// clients, the update bracket through its provider.
class TServiceDataHost final : public TOsciDataHost {
public:
    explicit TServiceDataHost(TOsciService& service) : service_(service) {}
    int OsciCount() const override { return service_.ClientCount(); }
    std::string OsciName(int index) const override { return service_.Client(index).Name(); }
    script::Ref<script::TSLDictionary> SaveOsci(std::string_view name) override {
        // A name that no client has gives an empty reference, so a Save for that item stores
        // nothing under "Data".
        const int index = service_.IndexOfClient(name);
        if (index < 0) return {};
        return SaveClient(service_.Client(index));
    }
    void ImportOsci(const std::string& name, const script::TSLDictionary& saved) override {
        // Any Exception raised while the service adds the client is caught in Import, which logs
        // and shows it.
        service_.AddClient(name, saved);
    }
    void BeginUpdate() override { service_.Provider().BeginUpdate(); }
    void EndOfUpdate() override { service_.Provider().EndOfUpdate(); }

private:
    TOsciService& service_;
};

}  // namespace

std::unique_ptr<modules::TDataInterface> NewOsciDataInterface(TOsciService& service) {
    // The interface owns the host, and the host keeps a reference to the service, so the service
    // has to outlive the returned interface.
    return std::make_unique<TOsciDataInterface>(std::make_unique<TServiceDataHost>(service));
}

void InstallOsciDataInterface() { SetOsciDataInterfaceFactory(NewOsciDataInterface); }

std::string TOsciDataInterface::TypeName(int index) const {
    // TypeCount is 1, so only index 0 is valid; the message names 1 as the bound.
    if (index != 0) throw Exception(Format("%s.TypeName: index (%d) out of bounds (1)", ClassName(), index));
    return kTypeName;
}

void TOsciDataInterface::DescribeItem(int index, modules::TDataItem& item) {
    // Valid indexes run from 0 to OsciCount()-1: with two oscilloscopes, index 2 raises "index (2)
    // out of bounds (2)".
    if (index < 0 || index >= host_.OsciCount())
        throw Exception(Format("%s.DescribeItem: index (%d) out of bounds (%d)", ClassName(), index, host_.OsciCount()));
    script::TSLDictionary& info = item.GetInfoDict();
    script::SetStr(info, "Type", kTypeName);
    script::SetInt(info, "Version", kVersion);
    script::SetStr(info, "Name", host_.OsciName(index));
    script::SetStr(info, "Path", "Configuration");
}

void TOsciDataInterface::Execute(modules::TDataControl& control) {
    // Cleared on every call, so none of these operations asks to be run again.
    control.again = false;
    switch (control.Kind) {
        case TDataOperation::Save:
            // Without an item, Save and Load do nothing; the item's name selects the oscilloscope.
            if (control.Item) {
                if (script::Ref<script::TSLDictionary> saved = host_.SaveOsci(control.Item->Name()))
                    control.Item->Data().SetObjWithName("Data", saved.get());
            }
            break;
        case TDataOperation::Load:
            if (control.Item) Import(*control.Item);
            break;
        case TDataOperation::Prepare:
            host_.BeginUpdate();
            break;
        case TDataOperation::Finish:
            host_.EndOfUpdate();
            break;
        // Accepted without any action.
        case TDataOperation::PrepareLoad:
            break;
    }
}

void TOsciDataInterface::Import(modules::TDataItem& item) {
    // The name is copied before the try so that the error text can still use it.
    const std::string name = item.Name();
    try {
        // Null when the "Data" entry is not a dictionary; that case raises into the handler below.
        const auto* saved = script::TryCast<script::TSLDictionary>(item.Data().Find("Data"));
        if (!saved) throw Exception("Invalid class typecast: key 'Data'");
        host_.ImportOsci(name, *saved);
    } catch (const Exception& e) {
        // One bad oscilloscope must not end the load of the rest of the configuration.
        const std::string text = Format("couldn't import oscilloscope '%s' (%s)", name, e.Message());
        // Logged, then shown in an error box with one OK button; the exception goes no further.
        debuglog::LogError(text);
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, text, {platform::TMsgDlgButton::OK});
    }
}

}  // namespace tarvik::scope
