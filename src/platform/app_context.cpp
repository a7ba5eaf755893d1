// The application context's slots: a small map under a lock, since service threads look up what
// the main thread put in.
#include "platform/app_context.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <typeindex>

#include "platform/exception.h"

namespace tarvik::platform {
namespace {

struct TSlots {
    mutable std::shared_mutex lock;
    std::map<std::type_index, void*> objects;
};

// A function-local static is built on first use, so the slots exist whichever static object calls
// in first.
TSlots& Slots() {
    static TSlots slots;
    return slots;
}

// The type's readable name for messages ("tarvik::units::TUnitManager").
std::string TypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns malloc'ed memory, which free releases; on any failure the mangled
    // name is kept.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

TAppContext& AppContext() noexcept {
    static TAppContext context;
    return context;
}

void* TAppContext::FindSlot(const std::type_info& type) const noexcept {
    const TSlots& slots = Slots();
    // A shared lock lets lookups from several threads run together, while Put and Take wait for
    // exclusive access.
    std::shared_lock guard(slots.lock);
    const auto found = slots.objects.find(type);
    return found == slots.objects.end() ? nullptr : found->second;
}

void* TAppContext::GetSlot(const std::type_info& type) const {
    // A stored object is returned as soon as FindSlot has it; only a miss builds the message.
    if (void* object = FindSlot(type)) return object;
    throw Exception("no " + TypeName(type) + " in the application context");
}

void TAppContext::Put(const std::type_info& type, void* object) {
    TSlots& slots = Slots();
    std::unique_lock guard(slots.lock);
    // emplace leaves an existing entry in place, so a second object of a type raises instead of
    // replacing the first.
    if (!slots.objects.emplace(type, object).second)
        throw Exception(TypeName(type) + " is already in the application context");
}

void TAppContext::Take(const std::type_info& type) noexcept {
    TSlots& slots = Slots();
    std::unique_lock guard(slots.lock);
    // Erasing a type that is not present does nothing.
    slots.objects.erase(type);
}

}  // namespace tarvik::platform
