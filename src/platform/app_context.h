// The application context: the one place where the start-up leaves the managers and
// environments it made (the parameter manager, the unit manager, the storage manager, the user
// interface, ...), each found by its type. Whoever made an object puts it in with a
// TContextEntry and keeps the entry as long as the object lives; a second object of a type
// already present is refused, so an entry never takes out anyone else's object.
#pragma once

#include <type_traits>
#include <typeinfo>
#include <utility>

namespace tarvik::platform {

class TAppContext {
public:
    // The object of type T in the context, or nullptr.
    template <class T>
    T* Find() const noexcept {
        return static_cast<T*>(FindSlot(typeid(T)));
    }
    // The object of type T; raises "no <type> in the application context" when there is none.
    template <class T>
    T& Get() const {
        return *static_cast<T*>(GetSlot(typeid(T)));
    }

private:
    friend class TContextEntry;
    void* FindSlot(const std::type_info& type) const noexcept;
    void* GetSlot(const std::type_info& type) const;
    void Put(const std::type_info& type, void* object);
    void Take(const std::type_info& type) noexcept;
};

// The process's application context.
TAppContext& AppContext() noexcept;

// An object's place in the application context, for the entry's lifetime. Raises "<type> is
// already in the application context" when another object of the type is there. Made by
// Provide, which names the type the object is found by.
class TContextEntry {
public:
    ~TContextEntry() {
        if (type_) AppContext().Take(*type_);
    }
    TContextEntry(TContextEntry&& other) noexcept : type_(other.type_) { other.type_ = nullptr; }
    TContextEntry& operator=(TContextEntry&&) = delete;
    TContextEntry(const TContextEntry&) = delete;
    TContextEntry& operator=(const TContextEntry&) = delete;

private:
    template <class T>
    friend TContextEntry Provide(std::type_identity_t<T>& object);
    TContextEntry(const std::type_info& type, void* object) : type_(&type) { AppContext().Put(type, object); }

    const std::type_info* type_;
};

// Puts the object in the application context as a T (a base class when it is one's
// implementation) until the entry goes.
template <class T>
TContextEntry Provide(std::type_identity_t<T>& object) {
    return TContextEntry(typeid(T), static_cast<T*>(&object));
}

// An environment value the application context holds for the value's lifetime.
template <class T>
class TContextValue {
public:
    explicit TContextValue(T value) : value_(std::move(value)), entry_(Provide<T>(value_)) {}
    TContextValue(const TContextValue&) = delete;  // the entry holds the value's address
    TContextValue& operator=(const TContextValue&) = delete;
    T& operator*() noexcept { return value_; }
    T* operator->() noexcept { return &value_; }

private:
    T value_;
    TContextEntry entry_;
};

}  // namespace tarvik::platform
