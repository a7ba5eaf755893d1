// objtoint and inttoobj: objects to integer handles and back (the handle form: object_handles.h).
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"
#include "script/builtins/range_checks.h"
#include "script/objects/object_handles.h"

namespace tarvik::script::builtins {

void DoObjToInt(TSLContextImplementation& c) {
    TSLObject* obj = Peek(c, 0);
    // A nil operand raises the invalid cast error. Any other object goes to ObjectToHandle.
    if (!obj) ThrowInvalidCast();
    const int64_t handle = ObjectToHandle(*obj);
    Drop(c, 1);
    PushInt(c, handle);
}

void DoIntToObj(TSLContextImplementation& c) {
    const int64_t handle = PeekAs<TSLLongint>(c, 0)->Value();
    TSLObject* obj = ObjectOfHandle(handle);
    // A handle with no object raises. The message names the class the built-in table gives
    // inttoobj.
    if (!obj) throw Exception(Format("%s.Execute: %d is not an object handle", BuiltinClassName("inttoobj"), handle));
    Drop(c, 1);
    // Pushes the object the handle leads to in place of the integer.
    Push(c, obj);
}

}  // namespace tarvik::script::builtins
