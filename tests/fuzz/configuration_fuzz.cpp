// Fuzz target for configuration files (".tkc"): any bytes as the file an offline device opens
// (its start reads the trees) and then loads through the module service's load sequence (the
// version, the items, the trees against the device's modules). The start and the load end, and
// the load reports its outcome.
#include <cstdint>
#include <optional>
#include <string>

#include "offline_device_bench.h"

using namespace tarvik;

namespace {

constexpr const char* kTarget = "configuration_fuzz";

constexpr const char* kModule = R"([D
  /ModuleInfo [D /TreeLevel 1 ]
  /Units [A [R [D:DeviceUnit /UUID 0 /UnitName '' /SICaption '' /SIOffset 0.0 /SIScale 1.0 /MetricCaption '' /MetricOffset 0.0 /MetricScale 1.0 /ImperialCaption '' /ImperialOffset 0.0 /ImperialScale 1.0 ] [A 20 'Speed' 'm/s' 0.0 0.001 'mm/s' 0.0 1.0 'in/s' 0.0 0.03937 ] ] ]
  /ParameterArray [A
    [R [D:Directory /UPID 0 /Level 1 /Caption '' /Permission 21 /AddrUsage 0 /UseVFlag '' ] [A 100 1 'Top' 21 0 '' ] ]
    [R [D:UInt16 /UPID 0 /Level 1 /Caption '' /Permission 21 /AddrUsage 0 /UseVFlag '' /DisplayMode 'DEC' /UUID 0 /MinValue 0 /MaxValue 0 /DefValue 0 ] [A 101 2 'Speed' 63 15 '' 'SCALED' 20 0 1000 5 ] ]
    [R [D:String /UPID 0 /Level 1 /Caption '' /Permission 21 /AddrUsage 0 /UseVFlag '' /DefValue '' /MaxSize 8 ] [A 102 2 'Name' 63 15 '' 'abc' 8 ] ]
  ]
])";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TOfflineDeviceBench& bench = fuzz::Bench(kTarget);
    static const bool prepared = [&bench] {
        bench.Write("Firmware/TOP_FUZZ_V1S2.IN2", kModule);
        return true;
    }();
    (void)prepared;
    bench.Write("f.tkc", std::string(reinterpret_cast<const char*>(data), size));
    const std::string file = (bench.Dir() / "f.tkc").string();
    devices::TDevice& d = bench.Start(file);
    if (modules::TModuleService* m = modules::FindModuleService(d);
        m && m->State() == devices::TServiceState::Started) {
        std::optional<bool> result;
        m->SetConfigFileName(file);
        m->SetCompletion([&result](modules::TModuleService&, bool ok) { result = ok; });
        m->Load();
        bench.RunIdle();
        if (!result) fuzz::Fail(kTarget, "the load did not end");
        if (m->Busy()) fuzz::Fail(kTarget, "the module service is still busy after its load");
    }
    bench.Remove(d);
    return 0;
}
