// The "Variables" window's source over a device's variable service: one bracket of requests per
// cycle, its end through the service's completion.
#include "variables/variable_service.h"
#include "variables/variables_view_model.h"

namespace tarvik::variables {

namespace {

class TServiceViewSource final : public TVariableViewSource {
public:
    explicit TServiceViewSource(TVariableService& service) : service_(service) {}

    devices::TServiceProvider& Provider() override { return service_.Provider(); }
    TVariableSections& Sections() override { return service_.Sections(); }
    std::string UserName() const override { return service_.UserName(); }
    bool Online() const override { return service_.Online(); }

    void RunCycle(devices::TServiceClient&, const std::vector<TVarItem*>& reads, const std::vector<TVarItem*>& writes,
                  TCycleDone done) override {
        service_.BeginUpdate();
        try {
            // Writes first: an item written and read back answers the value it now holds.
            for (TVarItem* item : writes) service_.RequestWrite(*item);
            for (TVarItem* item : reads) service_.RequestRead(*item);
            std::vector<TVarItem*> items = reads;
            items.insert(items.end(), writes.begin(), writes.end());
            service_.WhenCycleDone(std::move(items), [done = std::move(done)](bool) { done(); });
        } catch (...) {
            service_.EndOfUpdate();
            throw;
        }
        service_.EndOfUpdate();
    }

private:
    TVariableService& service_;
};

}  // namespace

std::unique_ptr<TVariableViewSource> NewServiceViewSource(TVariableService& service) {
    return std::make_unique<TServiceViewSource>(service);
}

}  // namespace tarvik::variables
