// Built-ins of the arithmetic group (being written).
#include "platform/exception.h"
#include "script/builtins/builtins.h"

namespace tarvik::script::builtins {
namespace {
[[noreturn]] void Pending(const char* name) { throw Exception(std::string(name) + ": not available yet"); }
}  // namespace

const PolymorphSpec kAbsDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("abs"); }}}};
const PolymorphSpec kAddDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("add"); }}}};
const PolymorphSpec kAndDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("and"); }}}};
void DoAtan(TSLContextImplementation&) { Pending("atan"); }
const PolymorphSpec kCeilDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("ceil"); }}}};
void DoCos(TSLContextImplementation&) { Pending("cos"); }
const PolymorphSpec kDivDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("div"); }}}};
void DoEq(TSLContextImplementation&) { Pending("eq"); }
void DoExp(TSLContextImplementation&) { Pending("exp"); }
const PolymorphSpec kFloorDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("floor"); }}}};
void DoGe(TSLContextImplementation&) { Pending("ge"); }
void DoGt(TSLContextImplementation&) { Pending("gt"); }
void DoIDiv(TSLContextImplementation&) { Pending("idiv"); }
void DoLe(TSLContextImplementation&) { Pending("le"); }
void DoLn(TSLContextImplementation&) { Pending("ln"); }
void DoLog2(TSLContextImplementation&) { Pending("log2"); }
void DoLog10(TSLContextImplementation&) { Pending("log10"); }
void DoLogX(TSLContextImplementation&) { Pending("logx"); }
void DoLt(TSLContextImplementation&) { Pending("lt"); }
void DoMod(TSLContextImplementation&) { Pending("mod"); }
const PolymorphSpec kMulDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("mul"); }}}};
void DoNe(TSLContextImplementation&) { Pending("ne"); }
const PolymorphSpec kNegDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("neg"); }}}};
const PolymorphSpec kNotDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("not"); }}}};
const PolymorphSpec kOrDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("or"); }}}};
void DoPower(TSLContextImplementation&) { Pending("power"); }
const PolymorphSpec kRoundDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("round"); }}}};
void DoShl(TSLContextImplementation&) { Pending("shl"); }
void DoShr(TSLContextImplementation&) { Pending("shr"); }
void DoSin(TSLContextImplementation&) { Pending("sin"); }
const PolymorphSpec kSqrtDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("sqrt"); }}}};
const PolymorphSpec kSubDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("sub"); }}}};
const PolymorphSpec kTruncDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("trunc"); }}}};
const PolymorphSpec kXorDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("xor"); }}}};
const PolymorphSpec kCviDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("cvi"); }}}};
void DoCvn(TSLContextImplementation&) { Pending("cvn"); }
const PolymorphSpec kCvrDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("cvr"); }}}};
void DoCvri(TSLContextImplementation&) { Pending("cvri"); }
void DoCvrli(TSLContextImplementation&) { Pending("cvrli"); }
void DoCvrls(TSLContextImplementation&) { Pending("cvrls"); }
void DoCvrs(TSLContextImplementation&) { Pending("cvrs"); }
const PolymorphSpec kCvsDispatch = {0, {{&TSLObject::kClass, [](TSLContextImplementation&) { Pending("cvs"); }}}};
void DoChki(TSLContextImplementation&) { Pending("chki"); }
void DoChkr(TSLContextImplementation&) { Pending("chkr"); }

}  // namespace tarvik::script::builtins
