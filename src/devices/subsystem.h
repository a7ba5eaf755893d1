// A subsystem: one library's share of the start-up (its service kinds, its manager, its data
// interfaces), described by one TSubsystem row. The start-up walks one list of rows in order;
// TSubsystems keeps what each made and, at the close, tears it down in reverse.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/app_context.h"

namespace tarvik::devices {

class TDeviceConfiguration;
class TDeviceManager;
class TSubsystems;

struct TSubsystem {
    const char* name;
    // Registers the subsystem's service kinds with the device manager and makes its manager.
    void (*start)(TSubsystems& subsystems);
};

class TSubsystems {
public:
    explicit TSubsystems(TDeviceManager& devices);
    // What the subsystems made, last made first.
    ~TSubsystems();
    TSubsystems(const TSubsystems&) = delete;
    TSubsystems& operator=(const TSubsystems&) = delete;

    void Start(const TSubsystem& subsystem) { subsystem.start(*this); }
    template <class Rows>
    void StartAll(const Rows& rows) {
        for (const TSubsystem* row : rows) Start(*row);
    }

    // For the subsystems as they start.
    TDeviceManager& Devices() const noexcept { return devices_; }
    const TDeviceConfiguration& Configuration() const noexcept;
    // Keeps the object until the close.
    template <class T>
    T& Keep(std::unique_ptr<T> object) {
        T& kept = *object;
        kept_.push_back(TKept{std::shared_ptr<void>(std::move(object)), std::nullopt});
        return kept;
    }
    // Keeps the object until the close and puts it in the application context meanwhile.
    template <class T>
    T& Provide(std::unique_ptr<T> object) {
        T& kept = *object;
        kept_.push_back(TKept{std::shared_ptr<void>(std::move(object)), platform::Provide<T>(kept)});
        return kept;
    }

private:
    struct TKept {
        std::shared_ptr<void> object;
        std::optional<platform::TContextEntry> entry;  // leaves the context before the object goes
    };
    TDeviceManager& devices_;
    std::vector<TKept> kept_;
};

}  // namespace tarvik::devices
