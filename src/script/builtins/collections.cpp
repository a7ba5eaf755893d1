// Built-ins of the collections group (being written).
#include "platform/exception.h"
#include "script/builtins/builtins.h"

namespace tarvik::script::builtins {
namespace {
[[noreturn]] void Pending(const char* name) { throw Exception(std::string(name) + ": not available yet"); }
}  // namespace

void DoPop(TSLContextImplementation&) { Pending("pop"); }
void DoDup(TSLContextImplementation&) { Pending("dup"); }
void DoExch(TSLContextImplementation&) { Pending("exch"); }
void DoIndex(TSLContextImplementation&) { Pending("index"); }
void DoAssign(TSLContextImplementation&) { Pending("assign"); }
const PolymorphSpec kGetDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("get"); }}}};
const PolymorphSpec kPutDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("put"); }}}};
void DoPutS(TSLContextImplementation&) { Pending("puts"); }
const PolymorphSpec kDelDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("del"); }}}};
void DoInsert(TSLContextImplementation&) { Pending("ins"); }
const PolymorphSpec kCountDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("count"); }}}};
void DoCreateArray(TSLContextImplementation&) { Pending("carr"); }
void DoGetSubArr(TSLContextImplementation&) { Pending("getsubarr"); }
void DoPutSubArr(TSLContextImplementation&) { Pending("putsubarr"); }
void DoLength(TSLContextImplementation&) { Pending("length"); }
void DoGetSubStr(TSLContextImplementation&) { Pending("getsubstr"); }
void DoPutSubStr(TSLContextImplementation&) { Pending("putsubstr"); }
void DoSearch(TSLContextImplementation&) { Pending("search"); }
void DoUpperCase(TSLContextImplementation&) { Pending("uppercase"); }
void DoPad(TSLContextImplementation&) { Pending("pad"); }
void DoPadR(TSLContextImplementation&) { Pending("padr"); }
void DoChr(TSLContextImplementation&) { Pending("chr"); }
void DoOrd(TSLContextImplementation&) { Pending("ord"); }
void DoObjToInt(TSLContextImplementation&) { Pending("objtoint"); }
void DoIntToObj(TSLContextImplementation&) { Pending("inttoobj"); }

}  // namespace tarvik::script::builtins
