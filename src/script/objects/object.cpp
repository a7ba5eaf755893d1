// TSLObject's default operations and the leaf value classes.
#include "script/objects/object.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/number_text.h"

namespace tarvik::script {

// Raised by the Cast templates when the object is null or not of class T.
void ThrowInvalidCast() { throw EInvalidCast(); }

void TSLObject::SetExecutable(bool) { MethodNotImplemented("SetExecutable"); }

// The message quotes ClassName(), so it names the object's own class and the operation it lacks.
void TSLObject::MethodNotImplemented(std::string_view operation) const {
    throw Exception(Format("%s.%s: method not implemented", ClassName(), operation));
}

void TSLObject::Encode(TEncoderInterface&) const { MethodNotImplemented("Encode"); }
void TSLObject::AssignObject(const TSLObject*) { MethodNotImplemented("AssignObject"); }
// Subclasses that can be copied override this; this base version always raises through
// MethodNotImplemented.
Ref<TSLObject> TSLObject::CopyObject() const {
    MethodNotImplemented("CopyObject");
    return nullptr;  // not reached: overrides may return
}
bool TSLObject::IsEqual(const TSLObject*) const {
    MethodNotImplemented("IsEqual");
    return false;  // not reached
}
void TSLObject::Execute(TSLContext&) { MethodNotImplemented("Execute"); }

// --- TSLLongint

void TSLLongint::Encode(TEncoderInterface& encoder) const { encoder.PutInteger(value_); }

// Cast raises for any other class, a TSLDouble included: assignment never converts between number
// classes.
void TSLLongint::AssignObject(const TSLObject* source) { value_ = Cast<TSLLongint>(source)->value_; }

Ref<TSLObject> TSLLongint::CopyObject() const { return New<TSLLongint>(value_); }

// A null or non-numeric other is never equal; a TSLDouble is compared through its truncated
// integer value.
bool TSLLongint::IsEqual(const TSLObject* other) const {
    if (!other) return false;
    if (other->Is<TSLLongint>()) return static_cast<const TSLLongint*>(other)->value_ == value_;
    if (other->Is<TSLDouble>()) {
        // The real is truncated toward zero; a real without an integer value equals nothing.
        try {
            // For example, 3 equals the real 3.7 because TruncToInt64 gives 3; a real of 1E19
            // raises there and so equals nothing.
            return static_cast<const TSLDouble*>(other)->GetInt64() == value_;
        } catch (const Exception&) {
            return false;
        }
    }
    return false;
}

// Rounds half to even, so 2.5 gives 2 and 3.5 gives 4; a value outside the signed 64-bit range
// raises.
void TSLLongint::SetDouble(double x) { value_ = RoundToInt64(x); }
std::string TSLLongint::GetString() const { return std::to_string(value_); }
// Takes a decimal with optional sign or "$" and hex digits: "$FF" gives 255.
void TSLLongint::SetString(std::string_view s) { value_ = ParseInteger(s); }

// --- TSLDouble

void TSLDouble::Encode(TEncoderInterface& encoder) const { encoder.PutReal(value_); }

void TSLDouble::AssignObject(const TSLObject* source) { value_ = Cast<TSLDouble>(source)->value_; }

Ref<TSLObject> TSLDouble::CopyObject() const { return New<TSLDouble>(value_); }

bool TSLDouble::IsEqual(const TSLObject* other) const {
    if (!other) return false;
    if (other->Is<TSLDouble>()) return static_cast<const TSLDouble*>(other)->value_ == value_;
    // The integer is converted to a double, so above 2^53 it rounds: 2^53+1 equals the real 2^53.
    if (other->Is<TSLLongint>()) return static_cast<double>(static_cast<const TSLLongint*>(other)->Value()) == value_;
    return false;
}

// Truncates toward zero: -2.7 gives -2.
int64_t TSLDouble::GetInt64() const { return TruncToInt64(value_); }
// 0.000001 has exponent -6, outside -5..14, so it is written "1E-6".
std::string TSLDouble::GetString() const { return FormatGeneral(value_); }
void TSLDouble::SetString(std::string_view s) { value_ = ParseReal(s); }

// --- TSLString

void TSLString::Encode(TEncoderInterface& encoder) const { encoder.PutString(text_); }

// Copying is skipped when the source is this same object.
void TSLString::AssignObject(const TSLObject* source) {
    const TSLString* s = Cast<TSLString>(source);
    if (s != this) text_ = s->text_;
}

Ref<TSLObject> TSLString::CopyObject() const { return New<TSLString>(text_); }

bool TSLString::IsEqual(const TSLObject* other) const {
    // Byte-for-byte and case-sensitive: "abc" differs from "ABC", and an identifier with the same
    // text is never equal.
    return other && other->Is<TSLString>() && static_cast<const TSLString*>(other)->text_ == text_;
}

// --- TSLBoolean

void TSLBoolean::Encode(TEncoderInterface& encoder) const { encoder.PutBoolean(value_); }
void TSLBoolean::AssignObject(const TSLObject* source) { value_ = Cast<TSLBoolean>(source)->value_; }
Ref<TSLObject> TSLBoolean::CopyObject() const { return New<TSLBoolean>(value_); }
bool TSLBoolean::IsEqual(const TSLObject* other) const {
    return other && other->Is<TSLBoolean>() && static_cast<const TSLBoolean*>(other)->value_ == value_;
}

// --- TSLIdent

void TSLIdent::Encode(TEncoderInterface& encoder) const { encoder.PutIdent(name_, executable_); }

void TSLIdent::AssignObject(const TSLObject* source) {
    const TSLIdent* s = Cast<TSLIdent>(source);
    // Through SetName: the cached hash and lookup belong to the old name.
    if (s != this) SetName(s->name_);
}

Ref<TSLObject> TSLIdent::CopyObject() const { return New<TSLIdent>(name_, executable_); }

bool TSLIdent::IsEqual(const TSLObject* other) const {
    // Only the names are compared, case-sensitively; the executable flag is ignored.
    return other && other->Is<TSLIdent>() && static_cast<const TSLIdent*>(other)->name_ == name_;
}

}  // namespace tarvik::script
