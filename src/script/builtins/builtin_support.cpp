// Typed operand pops and result pushes for built-ins.
#include "script/builtins/builtin_support.h"

namespace tarvik::script::builtins {

// Each Pop function reads the top through PeekAs before popping, so an empty stack or an operand
// of the wrong class fails with the stack is still unchanged, and the value is copied out before
// Pop lets go of the object.
int64_t PopInt(TSLContextImplementation& c) {
    int64_t v = PeekAs<TSLLongint>(c, 0)->Value();
    c.OperandStack().Pop(false);
    return v;
}

double PopReal(TSLContextImplementation& c) {
    double v = PeekAs<TSLDouble>(c, 0)->Value();
    c.OperandStack().Pop(false);
    return v;
}

std::string PopStr(TSLContextImplementation& c) {
    std::string v = PeekAs<TSLString>(c, 0)->Text();
    c.OperandStack().Pop(false);
    return v;
}

bool PopBool(TSLContextImplementation& c) {
    bool v = PeekAs<TSLBoolean>(c, 0)->Value();
    c.OperandStack().Pop(false);
    return v;
}

// Only the class is checked, so literal and executable names both pass.
std::string PopName(TSLContextImplementation& c) {
    std::string v = PeekAs<TSLIdent>(c, 0)->Name();
    c.OperandStack().Pop(false);
    return v;
}

void PushInt(TSLContextImplementation& c, int64_t v) { PushNew<TSLLongint>(c, v); }
void PushReal(TSLContextImplementation& c, double x) { PushNew<TSLDouble>(c, x); }
// Strings are built with New rather than PushNew, so a pushed string never comes from the spares.
void PushStr(TSLContextImplementation& c, std::string s) { c.OperandStack().Push(New<TSLString>(std::move(s)).get()); }
void PushBool(TSLContextImplementation& c, bool b) { PushNew<TSLBoolean>(c, b); }
void PushLiteralName(TSLContextImplementation& c, std::string name) {
    // The false flag makes the name literal, where ExecName builds the executable form with true.
    c.OperandStack().Push(New<TSLIdent>(std::move(name), false).get());
}

}  // namespace tarvik::script::builtins
