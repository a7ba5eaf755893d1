// Polymorphic dispatch and the script-class object's life cycle.
#include "script/interp/procedure_objects.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/interp/context_impl.h"

namespace tarvik::script {

void TSLPolymorphProcedure::RegisterProcedures() {
    throw Exception(std::string(ClassName()) + ".RegisterProcedures not overwritten");
}

void TSLPolymorphProcedure::RegisterProcedure(const TClassInfo& cls, int depth, Handler handler) {
    if (count_ >= kMaxEntries) throw Exception(Format("Procedure array has only %d entries", kMaxEntries));
    const TObjKind kind = KindOfClass(cls);
    // The common operands (integers) come first: their case runs without the search.
    if (count_ == 0 && kind != TObjKind::Other) SetDirectHandler(handler, kind, depth);
    entries_[static_cast<size_t>(count_++)] = Entry{&cls, kind, depth, handler};
}

namespace {

// Kept out of Select, whose every call would otherwise pay for the message's stack frame.
[[noreturn, gnu::noinline]] void ThrowNoHandler(const TSLPolymorphProcedure& proc, const TSLObject* last) {
    throw Exception(Format("Procedure '%s' doesn't work on object with class %s", proc.ClassName(),
                           last ? last->ClassName() : "nil"));
}

}  // namespace

TSLPolymorphProcedure::Handler TSLPolymorphProcedure::Select(const TSLStack& operands) const {
    const TSLObject* last = nullptr;
    for (int i = 0; i < count_; ++i) {
        const Entry& e = entries_[static_cast<size_t>(i)];
        last = operands.PeekAt(e.depth);
        if (last && (e.kind != TObjKind::Other ? last->Kind() == e.kind : last->InheritsFrom(*e.cls))) return e.handler;
    }
    ThrowNoHandler(*this, last);
}

void TSLPolymorphProcedure::Execute(TSLContext& context) {
    auto& c = static_cast<TSLContextImplementation&>(context);
    const TSLStack& operands = c.OperandStack();
    if (Handler direct = DirectHandler(operands)) return direct(c);
    Select(operands)(c);
}

TSLClass::~TSLClass() {
    // Methods a script still holds must not point back at a freed object.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (auto* method = TryCast<TSLScrObjMethod>(At(i)); method && method->owner_ == this) method->owner_ = nullptr;
    Clear();
    if (script_class_ && handle_) script_class_->DestroyObject(handle_);
}

void TSLClass::Init(TScriptClass* script_class, intptr_t parameter, TContextInterface& context) {
    script_class_ = script_class;
    handle_ = script_class->CreateObject(context, parameter);
    for (int32_t i = 0;; ++i) {
        std::string name = script_class->GetMethodName(i);
        if (name.empty()) break;
        Ref<TSLScrObjMethod> method = New<TSLScrObjMethod>(this, i);
        AddObject(name, method.get());
    }
}

void TSLScriptClassFactory::Execute(TSLContext& context) {
    auto& c = static_cast<TSLContextImplementation&>(context);
    Ref<TSLClass> object = New<TSLClass>();
    // A class's failures are script errors: a script can catch every one of them.
    RaisingScriptErrors([&] { object->Init(script_class_, parameter_, c.Interface()); });
    c.OperandStack().Push(object.get());
}

void TSLScrObjMethod::Execute(TSLContext& context) {
    if (!owner_) throw Exception("script object already destroyed");
    // The object may lose its last reference while its method runs (the method pops it, or a
    // completion releases it): it stays until the method returns.
    Ref<TSLClass> hold(owner_);
    RaisingScriptErrors([&] {
        owner_->ScriptClass()->ExecuteMethod(owner_->Handle(), index_,
                                             static_cast<TSLContextImplementation&>(context).Interface());
    });
}

Ref<TSLObject> TSLClass::CopyObject() const { return Ref<TSLObject>(const_cast<TSLClass*>(this)); }

}  // namespace tarvik::script
