// Fuzz target for module descriptions: any bytes as the description of the first of two modules
// of an offline device, whose start reads the descriptions and builds the units, the visibility
// flags and the parameter tree. The second module, a fixed one, relies on the first's flags and
// units. Whatever the first holds, the start and the shut-down end, and the device's parameter
// service is there.
#include <cstdint>
#include <string>

#include "offline_device_bench.h"

using namespace tarvik;

namespace {

constexpr const char* kTarget = "description_fuzz";

// A module after the fuzzed one: a flag and a unit it takes from the first module.
constexpr const char* kSecondModule = R"([D
  /ModuleInfo [D /TreeLevel 1 ]
  /VisibilityFlags [A [D /Type 'I' /Name 'Expert' /Equation [A ] ] ]
  /ParameterArray [A
    [R [D:Directory /UPID 0 /Level 1 /Caption '' /Permission 21 /AddrUsage 0 /UseVFlag '' ] [A 9000 1 'Second' 21 0 'Expert' ] ]
    [R [D:UInt16 /UPID 0 /Level 1 /Caption '' /Permission 21 /AddrUsage 0 /UseVFlag '' /DisplayMode 'SCALED' /UUID 0 /MinValue 0 /MaxValue 0 /DefValue 0 ] [A 9001 2 'Speed' 63 15 'Expert' 'SCALED' 20 0 1000 5 ] ]
  ]
])";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TOfflineDeviceBench& bench = fuzz::Bench(kTarget);
    static const bool prepared = [&bench] {
        bench.Write("Firmware/SECOND_FUZZ_V1S0.IN2", kSecondModule);
        bench.Write("c.tkc", "[D /Info [D /Type 'Tarvik configuration' /Version 3 /Trees [A "
                             "[D /TreeLevel 1 /TreeName 'FIRST_FUZZ_V1S0' ] [D /TreeLevel 1 /TreeName 'SECOND_FUZZ_V1S0' ] "
                             "] ] /Items [A ] ]");
        return true;
    }();
    (void)prepared;
    bench.Write("Firmware/FIRST_FUZZ_V1S0.IN2", std::string(reinterpret_cast<const char*>(data), size));
    devices::TDevice& d = bench.Start((bench.Dir() / "c.tkc").string());
    if (!params::FindParameterService(d)) fuzz::Fail(kTarget, "the device has no parameter service");
    bench.Remove(d);
    return 0;
}
