// TOsciDataInterface: the oscilloscopes of a device as data items of the module service, so a
// saved configuration carries them. Save stores an oscilloscope's saved dictionary under the
// item's "Data"; load adds an oscilloscope from it; prepare and finish bracket the changes on the
// service's provider, so its views are told once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "modules/data_interface.h"
#include "script/objects/dictionary.h"

namespace tarvik::scope {

class TOsciService;

// What the interface needs of the oscilloscope service: its list of oscilloscopes, a saved
// dictionary per oscilloscope, adding one, and the change bracket of its provider.
class TOsciDataHost {
public:
    virtual ~TOsciDataHost() = default;
    virtual int OsciCount() const = 0;
    virtual std::string OsciName(int index) const = 0;
    // The saved-oscilloscope dictionary of the oscilloscope of that name; null when none has it.
    virtual script::Ref<script::TSLDictionary> SaveOsci(std::string_view name) = 0;
    // Adds an oscilloscope under (a unique form of) the name from a saved dictionary.
    virtual void ImportOsci(const std::string& name, const script::TSLDictionary& saved) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndOfUpdate() = 0;
};

class TOsciDataInterface final : public modules::TDataInterface {
public:
    static constexpr const char* kTypeName = "Oscilloscope";
    static constexpr int kVersion = 1;

    explicit TOsciDataInterface(TOsciDataHost& host) : TDataInterface(kTypeName), host_(host) {}
    // Over a host it owns.
    explicit TOsciDataInterface(std::unique_ptr<TOsciDataHost> host)
        : TDataInterface(kTypeName), owned_host_(std::move(host)), host_(*owned_host_) {}
    const char* ClassName() const override { return "TOsciDataInterface"; }

    int TypeCount() const override { return 1; }
    // Raises for an index other than 0.
    std::string TypeName(int index) const override;
    int ItemCount() const override { return host_.OsciCount(); }
    // Save (2), load (3), prepare (4, BeginUpdate) and finish (7, EndOfUpdate); nothing else.
    // An item that cannot be loaded is logged and shown, and the other items still load.
    void Execute(modules::TDataControl& control) override;
    // Type "Oscilloscope", Version 1, Name the oscilloscope's name, Path "Configuration".
    void DescribeItem(int index, modules::TDataItem& item) override;

private:
    void Import(modules::TDataItem& item);

    std::unique_ptr<TOsciDataHost> owned_host_;
    TOsciDataHost& host_;
};

// The data interface of an oscilloscope service: its clients, saved with SaveClient, imported
// with AddClient, the bracket on its provider.
std::unique_ptr<modules::TDataInterface> NewOsciDataInterface(TOsciService& service);
// Makes every oscilloscope service created from now on register NewOsciDataInterface's interface
// (the start-up calls it beside RegisterOsciServices).
void InstallOsciDataInterface();

}  // namespace tarvik::scope
