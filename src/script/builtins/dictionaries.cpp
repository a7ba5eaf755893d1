// Built-ins for dictionaries, names, namespaces and records.
#include <algorithm>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"
#include "script/objects/record.h"

namespace tarvik::script::builtins {
namespace {

// The three dictionaries every context starts with: System, Create and Global.
constexpr int32_t kBaseDictionaries = 3;

}  // namespace

// The value is on top and the name is below it. Both are held by Ref, so they stay alive after
// Drop removes them from the stack and while they are stored.
void DoDef(TSLContextImplementation& c) {
    Ref<TSLObject> value(Peek(c, 0));
    Ref<TSLIdent> name(PeekAs<TSLIdent>(c, 1));
    const std::string& key = name->Name();
    // A simple name (the name object knows) has no colon to look for.
    size_t colon = name->IsSimpleName() ? std::string::npos : key.find(':');
    // Without a colon the key is defined in the top dictionary of the dictionary stack, using the
    // hash the name object already holds.
    if (colon == std::string::npos) {
        Drop(c, 2);
        Cast<TSLDictionary>(c.DictionaryStack().Top())->Replace(key, name->NameHash(), value.get());
        return;
    }
    // Namespace:Path.To.Key defines Key in the dictionary the path reaches.
    std::string ns = key.substr(0, colon);
    auto* target = TryCast<TSLDictionary>(c.Namespaces().Find(ns));
    // Drops before the not-found check, so a missing namespace still consumes both operands.
    Drop(c, 2);
    if (!target) {
        c.ScriptError(Format("namespace '%s' not found", ns));
        return;
    }
    std::string_view rest = std::string_view(key).substr(colon + 1);
    // Each step takes the part before the next dot and descends into it. For "Cfg:a.b.x" it walks
    // "a", then "b", and leaves rest as "x".
    for (size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1)) {
        std::string_view part = rest.substr(0, dot);
        TSLObject* next = target->Find(part);
        // Raises instead of giving a script error, and names the whole key. Both operands are
        // already dropped at this point.
        if (!next) throw Exception(Format("object with name '%s' not found", key));
        target = Cast<TSLDictionary>(next);
    }
    // With no dot after the colon, rest is everything after it, so "Cfg:x" defines x in the
    // namespace dictionary itself.
    target->Replace(rest, value.get());
}

// The key may be a string or a name. Any other class goes to Cast<TSLIdent>.
void DoUndef(TSLContextImplementation& c) {
    TSLObject* key = Peek(c, 0);
    std::string name;
    if (const auto* s = TryCast<TSLString>(key))
        name = s->Text();
    else
        name = Cast<TSLIdent>(key)->Name();
    TSLDictionary* d = PeekAs<TSLDictionary>(c, 1);
    // Checked with HasName first, so undefining a key that is absent does nothing and is no error.
    if (d->HasName(name)) d->RemoveObject(name);
    Drop(c, 2);
}

void DoKnown(TSLContextImplementation& c) {
    std::string key = PeekAs<TSLIdent>(c, 0)->Name();
    bool known = PeekAs<TSLDictionary>(c, 1)->HasName(key);
    Drop(c, 2);
    PushBool(c, known);
}

// Asks the context as a whole rather than one given dictionary.
void DoGKnown(TSLContextImplementation& c) {
    std::string key = PopName(c);
    PushBool(c, c.Known(key));
}

void DoNKnown(TSLContextImplementation& c) {
    std::string ns = PopStr(c);
    PushBool(c, c.Namespaces().HasName(ns));
}

void DoCurrentdict(TSLContextImplementation& c) { Push(c, c.DictionaryStack().Top()); }

// The Ref keeps the dictionary alive between popping it off the operand stack and pushing it onto
// the dictionary stack.
void DoBegin(TSLContextImplementation& c) {
    Ref<TSLDictionary> d = PopAs<TSLDictionary>(c);
    c.PushDict(d.get());
}

void DoEnd(TSLContextImplementation& c) {
    TSLStack& dicts = c.DictionaryStack();
    // With 4 dictionaries, end pops back to 3. A further end gives the script error and leaves the
    // stack as it is.
    if (dicts.GetCount() <= kBaseDictionaries) {
        c.ScriptError("tried to delete global dictionary");
        return;
    }
    dicts.Pop(false);
}

// The name is dropped only after AddNamespace, since it is a reference into the string on the
// stack.
void DoCreateNamespace(TSLContextImplementation& c) {
    std::string name = PeekAs<TSLString>(c, 0)->Text();
    c.AddNamespace(name, New<TSLDictionary>().get());
    Drop(c, 1);
}

void DoDict(TSLContextImplementation& c) {
    int64_t n = PopInt(c);
    Ref<TSLDictionary> d = New<TSLDictionary>();
    // The size is only a hint: a huge one must not reserve memory.
    d->Reserve(static_cast<int32_t>(std::clamp<int64_t>(n, 0, 1024)));
    Push(c, d.get());
}

namespace {

// Checks that the stack holds n pairs below its top `skip` operands.
int32_t PairCount(TSLContextImplementation& c, int64_t n, int32_t skip) {
    // With 7 operands and skip 1, at most (7 - 1) / 2 = 3 pairs are allowed. A negative count is
    // also rejected.
    if (n < 0 || n > (Ops(c).GetCount() - skip) / 2)
        throw Exception(Format("pair count (%d) out of bounds (%d)", n, (Ops(c).GetCount() - skip) / 2));
    return static_cast<int32_t>(n);
}

}  // namespace

void DoCreateDict(TSLContextImplementation& c) {
    // The count is on top and the pairs lie below it, each with its value above its key. Pair i,
    // counted from the top, has its key at depth 2i and its value at 2i - 1.
    const int32_t n = PairCount(c, PeekAs<TSLLongint>(c, 0)->Value(), 1);
    Ref<TSLDictionary> d = New<TSLDictionary>();
    d->Reserve(n);
    // Pairs first to last: the deepest pair is the first.
    for (int32_t i = n; i >= 1; --i) {
        const int32_t key_depth = 2 * i;
        d->AddObject(PeekAs<TSLIdent>(c, key_depth)->Name(), Peek(c, key_depth - 1));
    }
    // Removes the count and both halves of every pair.
    Drop(c, 1 + 2 * n);
    Push(c, d.get());
}

void DoCreateRecord(TSLContextImplementation& c) {
    // The type is on top and the count below it, so each depth shifts by one against createdict:
    // the key is at 2i + 1.
    TSLDictionary* type = PeekAs<TSLDictionary>(c, 0);
    const int32_t n = PairCount(c, PeekAs<TSLLongint>(c, 1)->Value(), 2);
    Ref<TSLRecord> r = New<TSLRecord>(type);
    // From the top pair down.
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t key_depth = 2 * i + 1;
        r->SetObjWithName(PeekAs<TSLIdent>(c, key_depth)->Name(), Peek(c, key_depth - 1));
    }
    Drop(c, 2 + 2 * n);
    Push(c, r.get());
}

void DoGetRecordType(TSLContextImplementation& c) {
    Ref<TSLRecord> r = PopAs<TSLRecord>(c);
    // A record without a type gives a literal name made from an empty string.
    PushLiteralName(c, r->Type() ? r->Type()->GetName() : std::string());
}

void DoGetCompositeIdent(TSLContextImplementation& c) {
    Ref<TSLComposite> composite = PopAs<TSLComposite>(c);
    PushLiteralName(c, composite->GetName());
}

}  // namespace tarvik::script::builtins
