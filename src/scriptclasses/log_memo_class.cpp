// The "LogMemo" class's method table, in method-index order.
#include "scriptclasses/log_memo_class.h"

#include "scriptclasses/log_memo_object.h"
#include "scriptclasses/native_class.h"

namespace tarvik::scriptclasses {

namespace {

using M = TLogMemoScriptObject;

// Position is the method index: ExecuteMethod runs entry i for index i, so inserting or reordering
// entries changes what existing scripts call. An index past the end does nothing, because the
// class keeps the default TUnknownMethod::Ignore.
const TScriptMethod<M> kLogMemoMethods[] = {
    {"Log", [](M& m, TContextInterface& c) { m.Log(c.PopString()); }},
    {"Clear", [](M& m, TContextInterface&) { m.Clear(); }},
    {"Show", [](M& m, TContextInterface&) { m.Show(); }},
    {"Hide", [](M& m, TContextInterface&) { m.Hide(); }},
    {"SetCaption", [](M& m, TContextInterface& c) { m.SetCaption(c.PopString()); }},
    {"GetCaption", [](M& m, TContextInterface& c) { c.PushString(m.GetCaption()); }},
    {"SetFontName", [](M& m, TContextInterface& c) { m.SetFontName(c.PopString()); }},
    {"GetFontName", [](M& m, TContextInterface& c) { c.PushString(m.GetFontName()); }},
    {"SetFontSize", [](M& m, TContextInterface& c) { m.SetFontSize(c.PopInteger()); }},
    {"GetFontSize", [](M& m, TContextInterface& c) { c.PushInteger(m.GetFontSize()); }},
    {"SetFontStyle", [](M& m, TContextInterface& c) { m.SetFontStyle(c.PopString()); }},
    {"GetFontStyle", [](M& m, TContextInterface& c) { c.PushString(m.GetFontStyle()); }},
    {"SetSize",
     [](M& m, TContextInterface& c) {
         // Height is popped in its own statement first because it was pushed last; inside one
         // call's argument list the two pops could run in either order. A script's SetSize(300,
         // 200) gives width 300 and height 200.
         const int64_t height = c.PopInteger();
         m.SetSize(c.PopInteger(), height);
     }},
    {"GetSize",
     [](M& m, TContextInterface& c) {
         // Width goes first so that height ends on top, the same order SetSize pops.
         const auto [width, height] = m.GetSize();
         c.PushInteger(width);
         c.PushInteger(height);
     }},
    {"SetPosition",
     [](M& m, TContextInterface& c) {
         // Top is on top of the stack and is popped first, as in SetSize.
         const int64_t top = c.PopInteger();
         m.SetPosition(c.PopInteger(), top);
     }},
    {"GetPosition",
     [](M& m, TContextInterface& c) {
         const auto [left, top] = m.GetPosition();
         c.PushInteger(left);
         c.PushInteger(top);
     }},
    {"Remain", [](M& m, TContextInterface&) { m.Remain(); }},
    {"Close", [](M& m, TContextInterface&) { m.Close(); }},
    {"ShowStatusBar", [](M& m, TContextInterface& c) { m.ShowStatusBar(c.PopBoolean()); }},
    {"SetStatusMsg", [](M& m, TContextInterface& c) { m.SetStatusMsg(c.PopString()); }},
    {"ShowProgressPanel", [](M& m, TContextInterface& c) { m.ShowProgressPanel(c.PopBoolean()); }},
    {"SetActionText", [](M& m, TContextInterface& c) { m.SetActionText(c.PopString()); }},
    {"SetProgress", [](M& m, TContextInterface& c) { m.SetProgress(c.PopInteger()); }},
    {"AbortScriptOnWindowClose",
     [](M& m, TContextInterface& c) {
         // Without on, no task is looked up and abort_ is cleared. With on but no task owning this
         // context, AbortOwningTask gives an empty function, and a user's close only hides the
         // window.
         const bool on = c.PopBoolean();
         m.AbortScriptOnWindowClose(on, on ? AbortOwningTask(&c.Context()) : nullptr);
     }},
    {"AddToLine", [](M& m, TContextInterface& c) { m.AddToLine(c.PopString()); }},
    {"SetUseRichEdit", [](M& m, TContextInterface& c) { m.SetUseRichEdit(c.PopBoolean()); }},
    {"SetFontColor", [](M& m, TContextInterface& c) { m.SetFontColor(c.PopInteger()); }},
    {"GetFontColor", [](M& m, TContextInterface& c) { c.PushInteger(m.GetFontColor()); }},
};

}  // namespace

script::TScriptClass& LogMemoScriptClass() {
    // Created once on first use and never deleted, so the class stays valid for the rest of the
    // process.
    static auto* cls =
        new TNativeScriptClass<M>("TLogMemoScriptClass", kLogMemoMethods, CreateWithoutOperands<M>);
    return *cls;
}

}  // namespace tarvik::scriptclasses
