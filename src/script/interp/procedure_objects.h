// Built-in procedure objects and script-class objects: TSLInternalProcedure,
// TSLPolymorphProcedure, TSLScriptClassFactory, TSLScrObjMethod and TSLClass.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <string>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::script {

class TContextInterface;
class TSLContextImplementation;

// A class of script objects provided by the application or a library (the script classes).
class TScriptClass {
public:
    virtual ~TScriptClass() = default;
    // Creates the native object; may pop creation operands through the context interface.
    virtual void* CreateObject(TContextInterface& context, intptr_t parameter) = 0;
    virtual void DestroyObject(void* handle) noexcept = 0;
    virtual void ExecuteMethod(void* handle, int32_t index, TContextInterface& context) = 0;
    // The name of method i, empty past the last one.
    virtual std::string GetMethodName(int32_t index) const = 0;
    virtual std::string GetClassName() const = 0;
};

class TSLInternalProcedure : public TSLObject {
    TSL_EXECUTABLE_CLASS(TSLInternalProcedure, TSLObject)

    using Handler = void (*)(TSLContextImplementation& context);

    explicit TSLInternalProcedure(bool auto_release = false) : TSLObject(auto_release) { SetRunsWhenNamed(); }
    bool GetExecutable() const override { return true; }

    // What Execute would run for these operands, found without a virtual call, or nullptr when
    // only Execute can tell: a built-in's function, or a polymorphic procedure's first case when
    // its operand has that case's kind. The interpreter runs built-ins this way.
    Handler DirectHandler(const TSLStack& operands) const noexcept {
        if (direct_depth_ < 0) return direct_;
        if (direct_depth_ >= operands.Size()) return nullptr;
        const TSLObject* obj = operands.PeekAt(direct_depth_);
        return obj && obj->Kind() == direct_kind_ ? direct_ : nullptr;
    }

protected:
    // The handler for every call.
    void SetDirectHandler(Handler handler) noexcept {
        direct_ = handler;
        direct_depth_ = -1;
    }
    // The handler when the operand at depth (0 or more) has the kind.
    void SetDirectHandler(Handler handler, TObjKind kind, int32_t depth) noexcept {
        assert(depth >= 0);
        direct_ = handler;
        direct_kind_ = kind;
        direct_depth_ = depth;
    }

private:
    Handler direct_ = nullptr;     // none: Execute decides
    int32_t direct_depth_ = -1;    // below 0: for every call
    TObjKind direct_kind_ = TObjKind::Other;
};

class TSLPolymorphProcedure : public TSLInternalProcedure {
    TSL_CLASS(TSLPolymorphProcedure, TSLInternalProcedure)

    static constexpr int kMaxEntries = 7;

    using TSLInternalProcedure::TSLInternalProcedure;
    void AfterConstruction() override { RegisterProcedures(); }
    void Execute(TSLContext& context) override;
    // The handler for the operands on the stack, or a failure naming the operand's class.
    Handler Select(const TSLStack& operands) const;
    int EntryCount() const noexcept { return count_; }

protected:
    virtual void RegisterProcedures();
    void RegisterProcedure(const TClassInfo& cls, int depth, Handler handler);

private:
    struct Entry {
        const TClassInfo* cls;
        TObjKind kind;  // of cls: a kind of its own makes the test one comparison
        int depth;
        Handler handler;
    };
    std::array<Entry, kMaxEntries> entries_{};
    int count_ = 0;
};

class TSLScriptClassFactory : public TSLInternalProcedure {
    TSL_CLASS(TSLScriptClassFactory, TSLInternalProcedure)

    TSLScriptClassFactory(TScriptClass* script_class, intptr_t parameter, std::string class_name)
        : script_class_(script_class), parameter_(parameter), class_name_(std::move(class_name)) {}
    // Creates a script object of the class and pushes it; a failed creation pushes nothing.
    void Execute(TSLContext& context) override;
    TScriptClass* ScriptClass() const noexcept { return script_class_; }
    intptr_t Parameter() const noexcept { return parameter_; }
    const std::string& ScriptClassName() const noexcept { return class_name_; }

private:
    TScriptClass* script_class_;
    intptr_t parameter_;
    std::string class_name_;
};

class TSLClass;

class TSLScrObjMethod : public TSLInternalProcedure {
    TSL_CLASS(TSLScrObjMethod, TSLInternalProcedure)

    // The owner holds its methods, so a method does not retain its owner.
    TSLScrObjMethod(TSLClass* owner, int32_t index) : owner_(owner), index_(index) {}
    // Runs the method on its object's native object: "script object already destroyed" once
    // the object is gone.
    void Execute(TSLContext& context) override;
    // nullptr once the owner is gone (a script may keep a method longer than its object).
    TSLClass* Owner() const noexcept { return owner_; }
    int32_t Index() const noexcept { return index_; }

private:
    friend class TSLClass;
    TSLClass* owner_;
    int32_t index_;
};

// An object of a script class: a dictionary of its methods plus the native handle.
class TSLClass : public TSLDictionary {
    TSL_CLASS(TSLClass, TSLDictionary)

    TSLClass() = default;
    ~TSLClass() override;
    // Creates the native object and enters one method object per method name.
    void Init(TScriptClass* script_class, intptr_t parameter, TContextInterface& context);
    Ref<TSLObject> CopyObject() const override;

    TScriptClass* ScriptClass() const noexcept { return script_class_; }
    void* Handle() const noexcept { return handle_; }
    // An owned helper object, freed with the class object.
    void SetHelper(Ref<TRefObj> helper) noexcept { helper_ = std::move(helper); }
    TRefObj* Helper() const noexcept { return helper_.get(); }

private:
    Ref<TRefObj> helper_;
    TScriptClass* script_class_ = nullptr;
    void* handle_ = nullptr;
};

}  // namespace tarvik::script
