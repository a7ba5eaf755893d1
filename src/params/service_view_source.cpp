// The parameter view's source over a device's parameter service, and the directory of a node.
#include "params/parameter_service.h"
#include "params/parameter_view_source.h"

namespace tarvik::params {

namespace {

// Forwards every call to a TParameterService it holds only by reference, so the service must
// outlive this source.
class TServiceViewSource final : public TParameterViewSource {
public:
    explicit TServiceViewSource(TParameterService& service) : service_(service) {}

    devices::TServiceProvider& Provider() override { return service_.Provider(); }
    void PrepareUpdate(devices::TServiceClient* client) override { service_.PrepareUpdate(client); }
    void ExecuteUpdate(devices::TServiceClient* client) override { service_.ExecuteUpdate(client); }
    void PrepareModify(devices::TServiceClient* client) override { service_.PrepareModify(client); }
    void ExecuteModify(devices::TServiceClient* client) override { service_.ExecuteModify(client); }
    std::string FailureOf(int32_t upid, bool write) const override { return service_.FailureOf(upid, write); }
    bool Online() const override { return service_.Online(); }
    uint8_t AccessMask() const override { return service_.AccessMask(); }

private:
    TParameterService& service_;
};

}  // namespace

// Returns an empty target when the device has no parameter service or when no parameter of that
// service sits at `node`. The root is checked first, then ForEachParameter stops at the first
// parameter whose tree node matches.
TParameterViewTarget FindParameterViewTarget(devices::TDevice& device, const devices::TModelItem& node) {
    TParameterService* service = FindParameterService(device);
    if (!service) return {};
    TParameter* directory = service->Root().TreeNode() == &node ? &service->Root() : nullptr;
    if (!directory)
        service->ForEachParameter([&](TParameter& p, bool& stop) {
            if (p.TreeNode() != &node) return;
            directory = &p;
            stop = true;
        });
    if (!directory) return {};
    // The source and the directory both point into the same service.
    return {std::make_unique<TServiceViewSource>(*service), directory};
}

}  // namespace tarvik::params
