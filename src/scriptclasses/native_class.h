// TNativeScriptClass: a script class over a C++ native object type and a table of its methods in
// method-index order, so that a class is its object type, one creation function and one table.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "platform/exception.h"
#include "script/interp/context_impl.h"
#include "script/interp/procedure_objects.h"

namespace tarvik::scriptclasses {

using script::TContextInterface;

// One method of a native class: its name and what it does on the object.
template <class Object>
struct TScriptMethod {
    const char* name;
    void (*run)(Object& object, TContextInterface& context);
};

// What ExecuteMethod does with an index past the table.
enum class TUnknownMethod : uint8_t {
    Ignore,  // nothing
    Fail,    // the script error "undefined method identifier in script class"
};

template <class Object>
class TNativeScriptClass final : public script::TScriptClass {
public:
    // Pops the creation operands, if the class has any, and makes the native object.
    using CreateFn = std::unique_ptr<Object> (*)(TContextInterface& context, intptr_t parameter);

    TNativeScriptClass(std::string class_name, std::span<const TScriptMethod<Object>> methods, CreateFn create,
                       TUnknownMethod unknown = TUnknownMethod::Ignore)
        : class_name_(std::move(class_name)), methods_(methods), create_(create), unknown_(unknown) {}

    void* CreateObject(TContextInterface& context, intptr_t parameter) override {
        return create_(context, parameter).release();
    }
    void DestroyObject(void* handle) noexcept override { delete static_cast<Object*>(handle); }
    void ExecuteMethod(void* handle, int32_t index, TContextInterface& context) override {
        if (index < 0 || static_cast<size_t>(index) >= methods_.size()) {
            if (unknown_ == TUnknownMethod::Fail) throw Exception("undefined method identifier in script class");
            return;
        }
        methods_[static_cast<size_t>(index)].run(*static_cast<Object*>(handle), context);
    }
    std::string GetMethodName(int32_t index) const override {
        if (index < 0 || static_cast<size_t>(index) >= methods_.size()) return {};
        return methods_[static_cast<size_t>(index)].name;
    }
    std::string GetClassName() const override { return class_name_; }

private:
    std::string class_name_;
    std::span<const TScriptMethod<Object>> methods_;
    CreateFn create_;
    TUnknownMethod unknown_;
};

// The creation function of a class whose objects take no creation operands.
template <class Object>
std::unique_ptr<Object> CreateWithoutOperands(TContextInterface&, intptr_t) {
    return std::make_unique<Object>();
}

}  // namespace tarvik::scriptclasses
