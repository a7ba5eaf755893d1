// The not-implemented defaults of the debug-information interface.
#include "script/objects/dbginfo.h"

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::script {
namespace {
// Every base accessor ends here with the dynamic class name, so a subclass that overrides
// ClassName but not an accessor is named in the message. Because it never returns, the getters
// below compile without a return statement.
[[noreturn]] void NotImplemented(const TDbgInfo& d, const char* op) {
    throw Exception(Format("%s.%s: method not implemented", d.ClassName(), op));
}
}  // namespace

// Each default raises for reading and writing alike, so a subclass must override both halves of
// any pair it supports.
int32_t TDbgInfo::GetTokPos() const { NotImplemented(*this, "GetTokPos"); }
void TDbgInfo::SetTokPos(int32_t) { NotImplemented(*this, "SetTokPos"); }
int32_t TDbgInfo::GetTokLength() const { NotImplemented(*this, "GetTokLength"); }
void TDbgInfo::SetTokLength(int32_t) { NotImplemented(*this, "SetTokLength"); }
int32_t TDbgInfo::GetTokLine() const { NotImplemented(*this, "GetTokLine"); }
void TDbgInfo::SetTokLine(int32_t) { NotImplemented(*this, "SetTokLine"); }
bool TDbgInfo::GetBreakpoint() const { NotImplemented(*this, "GetBreakpoint"); }
void TDbgInfo::SetBreakpoint(bool) { NotImplemented(*this, "SetBreakpoint"); }
uint16_t TDbgInfo::GetStorageID() const { NotImplemented(*this, "GetStorageID"); }
void TDbgInfo::SetStorageID(uint16_t) { NotImplemented(*this, "SetStorageID"); }

}  // namespace tarvik::script
