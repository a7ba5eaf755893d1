/*
 * Reads the log sources out of module descriptions and finds the texts of log entries.
 * CollectSources turns each "MessageSources" entry into a TLogSource, and FindSource picks one by
 * its ID. ErrorText, MessageText and RecordByCaption all walk a source's records through
 * ForEachRecord, which only covers the enumerations at the head of its "MsgArr". A value that is
 * missing or of the wrong type reads as empty or absent and never raises.
 */
#include "logs/log_sources.h"

#include <functional>

#include "logs/caption_format.h"
#include "script/objects/object.h"

namespace tarvik::logs {

namespace {

using script::TryCast;
using script::TSLArray;
using script::TSLDictionary;

// A missing name and a value that is not a string both give "", so an absent caption and an empty
// one look the same.
std::string Text(const TSLDictionary& d, const char* name) {
    const auto* s = d.HasName(name) ? TryCast<script::TSLString>(d.GetObjWithName(name)) : nullptr;
    return s ? s->Text() : std::string();
}

// Gives nullopt when the name is missing or is not a long integer. Comparing nullopt with a code
// is always unequal, so a record without a usable "Value" never matches.
std::optional<int64_t> Integer(const TSLDictionary& d, const char* name) {
    const auto* i = d.HasName(name) ? TryCast<script::TSLLongint>(d.GetObjWithName(name)) : nullptr;
    return i ? std::optional<int64_t>(i->Value()) : std::nullopt;
}

// Visits the records of the source's leading enumerations, in order, until `visit` says stop.
void ForEachRecord(const TLogSource& source, const std::function<bool(const TSLDictionary&)>& visit) {
    // A source without a message array visits nothing.
    if (!source.msg_arr) return;
    for (int32_t i = 0; i < source.msg_arr->GetCount(); ++i) {
        const auto* definition = TryCast<TSLDictionary>(source.msg_arr->GetObjAtIndex(i));
        // This returns rather than continuing. The walk ends at the first definition that is not a
        // dictionary with "MSGType" 13, so an enumeration placed after it is never visited.
        if (!definition || Integer(*definition, "MSGType") != kEnumerationType) return;
        const auto* records =
            definition->HasName("EnumChildArray") ? TryCast<TSLArray>(definition->GetObjWithName("EnumChildArray")) : nullptr;
        // A definition without an "EnumChildArray" adds nothing but the walk goes on, and records
        // that are not dictionaries are skipped. A false from `visit` ends both loops.
        for (int32_t j = 0; records && j < records->GetCount(); ++j)
            if (const auto* record = TryCast<TSLDictionary>(records->GetObjAtIndex(j)); record && !visit(*record)) return;
    }
}

}  // namespace

std::vector<TLogSource> CollectSources(const std::vector<const TSLDictionary*>& descriptions) {
    std::vector<TLogSource> out;
    for (const TSLDictionary* description : descriptions) {
        const auto* list = description && description->HasName("MessageSources")
                               ? TryCast<TSLArray>(description->GetObjWithName("MessageSources"))
                               : nullptr;
        // A null description, or one whose "MessageSources" is missing or not an array, adds no
        // sources.
        for (int32_t i = 0; list && i < list->GetCount(); ++i) {
            const auto* d = TryCast<TSLDictionary>(list->GetObjAtIndex(i));
            const std::optional<int64_t> id = d ? Integer(*d, "SourceID") : std::nullopt;
            if (!id) continue;
            // The 64-bit SourceID is cast to int32_t, so FindSource can only match IDs that fit in
            // 32 bits.
            TLogSource source{Text(*d, "Name"), Text(*d, "Caption"), static_cast<int32_t>(*id), {}};
            // A "MsgArr" that is not an array leaves a null reference, and ForEachRecord then
            // visits nothing.
            if (d->HasName("MsgArr")) source.msg_arr = script::Ref<TSLArray>(TryCast<TSLArray>(d->GetObjWithName("MsgArr")));
            out.push_back(std::move(source));
        }
    }
    return out;
}

// A linear search: with duplicate IDs, the earliest source collected wins.
const TLogSource* FindSource(const std::vector<TLogSource>& sources, int64_t id) {
    for (const TLogSource& s : sources)
        if (s.source_id == id) return &s;
    return nullptr;
}

THelpTexts HelpTextsOf(const TSLDictionary& record) {
    THelpTexts out;
    const auto* dict = record.HasName("HelpTextDict") ? TryCast<TSLDictionary>(record.GetObjWithName("HelpTextDict")) : nullptr;
    // Entries whose value is not a string are skipped; the others keep the dictionary's index
    // order, named by their language.
    for (int32_t i = 0; dict && i < dict->GetCount(); ++i)
        if (const auto* s = TryCast<script::TSLString>(dict->GetObjAtIndex(i))) out.push_back({dict->GetNameAtIndex(i), s->Text()});
    return out;
}

std::string HelpIn(const THelpTexts& help, const std::string& language) {
    // Tries the asked language first, then English. Example: with help {German, English} and
    // language "French", this answers the English text.
    for (const std::string& wanted : {language, std::string("English")})
        for (const THelpText& h : help)
            if (h.language == wanted) return h.text;
    return {};
}

TEntryText ErrorText(const std::vector<TLogSource>& sources, int64_t id, int64_t code) {
    TEntryText out;
    const TLogSource* source = FindSource(sources, id);
    if (!source) return out;
    ForEachRecord(*source, [&](const TSLDictionary& record) {
        // True keeps the walk going; the first record with the code stores its texts and stops the
        // walk with false.
        if (Integer(record, "Value") != code) return true;
        out = {source->caption, Text(record, "Caption"), HelpTextsOf(record)};
        return false;
    });
    return out;
}

std::optional<TEntryText> MessageText(const std::vector<TLogSource>& sources, int64_t id, int64_t code,
                                      const std::vector<int64_t>& ext) {
    const TLogSource* source = FindSource(sources, id);
    if (!source) return std::nullopt;
    // Once the source is known, the result always has a value: with no record of the code, the
    // text and help stay empty.
    TEntryText out{source->caption, {}, {}};
    bool first = true;
    // Every record of the code is taken. Example: two records of code 5 with captions "A" and "B"
    // give the text "A, B" (each formatted with `ext`) and B's help texts.
    ForEachRecord(*source, [&](const TSLDictionary& record) {
        if (Integer(record, "Value") != code) return true;
        if (!first) out.text += ", ";
        first = false;
        out.text += FormatCaption(Text(record, "Caption"), ext);
        out.help = HelpTextsOf(record);
        return true;
    });
    return out;
}

const TSLDictionary* RecordByCaption(const TLogSource& source, const std::string& caption) {
    const TSLDictionary* found = nullptr;
    ForEachRecord(source, [&](const TSLDictionary& record) {
        if (Text(record, "Caption") != caption) return true;
        found = &record;
        return false;
    });
    // The pointer refers into the source's message array and is valid while that array lives.
    return found;
}

}  // namespace tarvik::logs
