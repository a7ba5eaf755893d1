// The process-wide object registry: the application's singletons by name with a type name, so
// that the parts that come later (the script classes) find them without a link to their owner.
// The owner registers an object at start-up and unregisters it before it goes. Main thread only.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::runtime {

// Raises "TObjectRegistry.RegisterObject: object '%s' already registered" for a taken name.
void RegisterObject(std::string_view name, std::string_view type_name, void* object);
// Nothing happens when the name is not registered to that object.
void UnregisterObject(std::string_view name, void* object) noexcept;
// The object registered under `name` with `type_name`, or nullptr.
void* FindObject(std::string_view name, std::string_view type_name) noexcept;

}  // namespace tarvik::runtime
