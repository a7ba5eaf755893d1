// The "LogMemo" script class: a log window for scripts (log_memo_object.h) and its method table.
#pragma once

#include "script/interp/procedure_objects.h"

namespace tarvik::scriptclasses {

script::TScriptClass& LogMemoScriptClass();

}  // namespace tarvik::scriptclasses
