/*
 * Converts the reader script's result into raw entries, validating every field. One bad element
 * rejects the whole result rather than giving a partial list.
 */
#include "logs/log_entries.h"

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::logs {

namespace {

using script::TryCast;

std::optional<int64_t> Integer(const script::TSLDictionary& d, const char* name) {
    // A missing name and a value of another type both give no value.
    const auto* i = d.HasName(name) ? TryCast<script::TSLLongint>(d.GetObjWithName(name)) : nullptr;
    return i ? std::optional<int64_t>(i->Value()) : std::nullopt;
}

bool Word(const script::TSLDictionary& d, const char* name, uint16_t& out) {
    const std::optional<int64_t> v = Integer(d, name);
    // Time words must fit 16 bits: 65536 or -1 fails the entry.
    if (!v || *v < 0 || *v > 0xFFFF) return false;
    out = static_cast<uint16_t>(*v);
    return true;
}

bool Entry(const script::TSLObject* o, TRawEntry& e) {
    const auto* d = TryCast<script::TSLDictionary>(o);
    if (!d) return false;
    // ID and MsgValue take any 64-bit integer, unlike the time words.
    const std::optional<int64_t> id = Integer(*d, "ID"), code = Integer(*d, "MsgValue");
    if (!id || !code || !Word(*d, "TimeLow", e.time.low) || !Word(*d, "TimeMidLow", e.time.mid_low) ||
        !Word(*d, "TimeMidHigh", e.time.mid_high) || !Word(*d, "TimeHigh", e.time.high))
        return false;
    e.id = *id;
    e.code = *code;
    // ExtArray is optional; when present, it must be an array whose elements are all integers, or
    // the entry fails.
    if (!d->HasName("ExtArray")) return true;
    const auto* ext = TryCast<script::TSLArray>(d->GetObjWithName("ExtArray"));
    if (!ext) return false;
    for (int32_t i = 0; i < ext->GetCount(); ++i) {
        const auto* v = TryCast<script::TSLLongint>(ext->GetObjAtIndex(i));
        if (!v) return false;
        e.ext.push_back(v->Value());
    }
    return true;
}

}  // namespace

std::optional<std::vector<TRawEntry>> EntriesFromResult(const script::TSLObject* result) {
    const auto* d = TryCast<script::TSLDictionary>(result);
    const auto* list = d && d->HasName("MsgArray") ? TryCast<script::TSLArray>(d->GetObjWithName("MsgArray")) : nullptr;
    if (!list) return std::nullopt;
    // The output is sized up front and filled by index, keeping the ring's order.
    std::vector<TRawEntry> out(static_cast<size_t>(list->GetCount()));
    for (int32_t i = 0; i < list->GetCount(); ++i)
        if (!Entry(list->GetObjAtIndex(i), out[static_cast<size_t>(i)])) return std::nullopt;
    return out;
}

}  // namespace tarvik::logs
