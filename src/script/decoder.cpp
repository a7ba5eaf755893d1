// TSLStreamDecoder and the composite data it hands to DecodeContents.
#include "script/decoder.h"

#include <unordered_set>

#include "platform/text_format.h"
#include "script/lookahead_stream.h"

namespace tarvik::script {

// --- TSLStreamDecoderCompData

TSLObject* TSLStreamDecoderCompData::First() {
    // Resetting the cursor lets a composite walk its elements more than once.
    cursor_ = 0;
    return Next();
}

TSLObject* TSLStreamDecoderCompData::Next() {
    if (cursor_ >= count_) throw Exception("Internal error: no more objects on stack");
    // A composite's elements lie on the shared results stack from base_ upward; the cursor counts
    // from 0 to count_.
    return results_.At(base_ + cursor_++);
}

TSLObject* TSLStreamDecoderCompData::ItemAt(int32_t index) const {
    // The bounds check keeps reads inside this composite's own elements and off the enclosing
    // composites below base_.
    if (index < 0 || index >= count_)
        throw Exception(Format("Internal error: index (%d) is out of bounds (%d)", index, count_));
    return results_.At(base_ + index);
}

// --- TSLStreamDecoder

TSLStreamDecoder::TSLStreamDecoder(bool auto_release) : TSLObject(auto_release), results_(New<TSLStack>()) {}

TSLStreamDecoder::~TSLStreamDecoder() = default;

void TSLStreamDecoder::AddScanner(TSLScanner* scanner) {
    scanners_.emplace_back(scanner);
    // A new scanner makes the per-character tables stale; Run rebuilds them before it next scans.
    dispatch_valid_ = false;
}

void TSLStreamDecoder::RegisterComposite(const TCompositeClass& cls) {
    const char letter = cls.type_letter;
    if (letter < 'A' || letter > 'Z')
        throw Exception(Format("Internal error: illegal composite type '%s'", std::string(1, letter)));
    // Composite classes are indexed by their uppercase letter, so 'D' lands in slot 3; each letter
    // may be registered only once.
    auto& slot = classes_[static_cast<size_t>(letter - 'A')];
    if (slot) throw Exception(Format("Internal error: composite of type '%s' is already registered", std::string(1, letter)));
    slot = cls.create_empty;
}

void TSLStreamDecoder::BuildDispatch() {
    const TSLScanner* white = nullptr;
    for (const Ref<TSLScanner>& sc : scanners_)
        if (&sc->GetClass() == &TSLWhitespaceScanner::kClass) {
            white = sc.get();
            break;
        }
    // For each byte value, the list holds the indexes of the scanners that may start with it, in
    // the order they were added, and Run tries them in that order.
    for (size_t c = 0; c < dispatch_.size(); ++c) {
        dispatch_[c].clear();
        for (size_t i = 0; i < scanners_.size(); ++i)
            if (scanners_[i]->MayStartWith(static_cast<unsigned char>(c))) dispatch_[c].push_back(static_cast<uint16_t>(i));
        const auto uc = static_cast<unsigned char>(c);
        whitespace_[c] = white && white->MayStartWith(uc);
        // Whitespace is skipped inline only when the whitespace scanner comes first for that byte;
        // if another scanner precedes it, the normal round runs so that scanner keeps its
        // priority.
        skip_whitespace_[c] = whitespace_[c] && scanners_[dispatch_[c].front()].get() == white;
    }
    dispatch_valid_ = true;
}

void TSLStreamDecoder::ClearState() {
    dropped_ = false;
    results_->Clear();
    open_counts_.clear();
    pointers_.clear();
    named_.clear();
}

std::string TSLStreamDecoder::ErrorPrefix(const TSLLookaheadStream& stream) const {
    std::string name = resolver_ ? resolver_(stream.GetStorageID()) : std::string();
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (name.empty()) name = "<string>";
    return Format("[%s, %s] Syntax error: ", name, std::to_string(stream.GetLine()));
}

Ref<TSLObject> TSLStreamDecoder::Decode(TSLLookaheadStream& stream, bool with_debug_info) {
    return DecodeRoot(stream, with_debug_info, false);
}

Ref<TSLObject> TSLStreamDecoder::DecodeChecked(TSLLookaheadStream& stream, bool with_debug_info) {
    return DecodeRoot(stream, with_debug_info, true);
}

Ref<TSLObject> TSLStreamDecoder::DecodeRoot(TSLLookaheadStream& stream, bool with_debug_info, bool checked) {
    ClearState();
    // Slot 0 is nil, so decoded composites get pointer indexes from 1 upward, and a reference to
    // index 0 puts nil.
    pointers_.emplace_back(nullptr);
    stream_ = &stream;
    try {
        Ref<TSLObject> root = Run(with_debug_info);
        stream.Sync();
        // Input that ended inside a composite, with or without elements in it.
        if (checked && (results_->GetCount() != 0 || !open_counts_.empty()))
            throw Exception("illegal nesting (check number of opening and closing square brackets)");
        // Composites outside the root tree (dropped by a record, or left in an unclosed
        // composite) may refer to themselves; nobody can reach them any more.
        if (dropped_ || results_->GetCount() != 0) {
            results_->Clear();
            open_counts_.clear();
            EmptyUnreachable(root.get());
        }
        // Clearing the pointer and name tables means the decoder keeps no references into the
        // result it returns.
        pointers_.clear();
        named_.clear();
        return root;
    } catch (const std::exception& e) {
        // The message is built before the state is dropped, and its line is the stream's line
        // where scanning stopped.
        std::string message = ErrorPrefix(stream) + e.what();
        DropAfterFailure();
        try {
            stream.Sync();
        } catch (...) {
            // The stream's position after a failure is not promised.
        }
        // Every failure reaches the caller as an ESyntaxError carrying the file and line prefix.
        throw ESyntaxError(std::move(message));
    }
}

void TSLStreamDecoder::EmptyUnreachable(const TSLObject* root) {
    // This is a depth-first walk from the root through record types and values and through
    // collection elements; non-composites and composites already seen end a branch, so cycles end
    // the walk.
    std::unordered_set<const TSLObject*> reachable;
    std::vector<const TSLObject*> todo{root};
    while (!todo.empty()) {
        const auto* c = TryCast<TSLComposite>(todo.back());
        todo.pop_back();
        if (!c || !reachable.insert(c).second) continue;
        if (const auto* r = TryCast<TSLRecord>(c)) {
            todo.push_back(r->Type());
            todo.push_back(r->Values());
        } else if (const auto* l = TryCast<TSLCollection>(c)) {
            for (int32_t i = 0; i < l->GetCount(); ++i) todo.push_back(l->GetObjAtIndex(i));
        }
    }
    // Every decoded composite that is not a record and was not reached is emptied; a failure to
    // clear one does not stop the others.
    for (Ref<TSLComposite>& c : pointers_) {
        auto* collection = TryCast<TSLCollection>(c.get());
        if (!collection || collection->Is<TSLRecord>() || reachable.count(collection)) continue;
        try {
            collection->Clear();
        } catch (...) {
        }
    }
}

void TSLStreamDecoder::DropAfterFailure() noexcept {
    // Composites of a failed decode may refer to enclosing ones; nobody else holds them, so
    // emptying them breaks the cycles that reference counting cannot free.
    for (Ref<TSLComposite>& c : pointers_) {
        auto* collection = TryCast<TSLCollection>(c.get());
        if (!collection || collection->Is<TSLRecord>()) continue;
        try {
            collection->Clear();
        } catch (...) {
        }
    }
    ClearState();
}

Ref<TSLObject> TSLStreamDecoder::Run(bool with_debug_info) {
    // The dispatch tables are built lazily, at the first decode after scanners change.
    if (!dispatch_valid_) BuildDispatch();
    TSLLookaheadStream& s = *stream_;
    for (;;) {
        int next = s.PeekChar();
        if (next < 0) break;
        if (skip_whitespace_[static_cast<size_t>(next)]) {
            // What the whitespace scanner's round would do, without the round: it produces
            // nothing, so no root can be complete after it.
            do {
                s.ReadChar();
                next = s.PeekChar();
            } while (next >= 0 && whitespace_[static_cast<size_t>(next)]);
            continue;
        }
        bool applied = false;
        for (uint16_t i : dispatch_[static_cast<size_t>(next)]) {
            // Scanners stop being tried once the stream reports end of input.
            if (s.IsEof()) break;
            if (scanners_[i]->Scan(*this, with_debug_info)) {
                applied = true;
                break;
            }
        }
        // If no scanner accepted the byte, it is reported as illegal, unless input ended in the
        // meantime.
        if (!applied) {
            const int c = s.PeekChar();
            if (c < 0) break;
            throw Exception(Format("illegal character '%s'", std::string(1, static_cast<char>(c))));
        }
        // Decoding returns as soon as one complete top-level object is on the stack with no
        // composite open; input after it stays unread.
        if (open_counts_.empty() && results_->GetCount() == 1) return results_->PopRef();
    }
    // At end of input this is the root, or the top pending element if composites were left open;
    // it is nullptr for empty input.
    return results_->GetCount() > 0 ? results_->PopRef() : nullptr;
}

void TSLStreamDecoder::Push(TSLObject* obj, bool from_pointer) {
    // Only one object may stand at top level: a second push with no composite open is refused.
    if (open_counts_.empty() && results_->GetCount() != 0)
        throw Exception("Internal error: only one root object is allowed");
    results_->Push(obj);
    // The element is counted in the innermost open composite.
    if (!open_counts_.empty()) ++open_counts_.back();
    // Composites pushed by a pointer reference are not recorded again, so each composite gets
    // exactly one pointer index, in order of first appearance.
    if (!from_pointer && obj && obj->Is<TSLComposite>()) pointers_.emplace_back(static_cast<TSLComposite*>(obj));
}

void TSLStreamDecoder::PutObject(TSLObject* obj) { Push(obj, false); }

void TSLStreamDecoder::OpenComposite(char type_letter, std::string_view name, std::unique_ptr<TElmDbgInfo> dbg_info) {
    if (open_counts_.size() >= static_cast<size_t>(kMaxNesting))
        throw Exception(Format("composites nested deeper than %d levels", kMaxNesting));
    TSLComposite* (*create)() =
        type_letter >= 'A' && type_letter <= 'Z' ? classes_[static_cast<size_t>(type_letter - 'A')] : nullptr;
    if (!create) throw Exception(Format("unknown composite type '%s'", std::string(1, type_letter)));
    // The order is creation, tracing, AfterConstruction, and only then name and debug information.
    Ref<TSLComposite> composite(create());
    TRefObjManager::Instance().TraceCreate(*composite);
    composite->AfterConstruction();
    composite->SetName(std::string(name));
    composite->SetDbgInfo(std::move(dbg_info));
    if (!name.empty()) {
        // Names compare without regard to case, as in a dictionary.
        if (!named_.emplace(UpperCase(name), static_cast<int32_t>(pointers_.size())).second)
            throw Exception(
                Format("%s.AddObject: object with name '%s' already exists", TSLDictionary::kClass.name, name));
    }
    // The composite is pushed before its counter opens, so it counts as an element of the
    // enclosing composite and lies just below its own elements.
    Push(composite.get(), false);
    open_counts_.push_back(0);
}

void TSLStreamDecoder::CloseComposite() {
    if (open_counts_.empty()) throw Exception("composite not opened");
    const int32_t count = open_counts_.back();
    // For example, with results [A, x, y, z] and an open count of 3, base is 1 and the composite A
    // is at 0.
    const int32_t base = results_->GetCount() - count;
    // The composite lies right below its elements.
    auto* composite = static_cast<TSLComposite*>(results_->At(base - 1));
    // A composite element that the new composite does not keep may be garbage with a cycle;
    // it shows by its reference count not growing. Arrays, blocks, procedures, stacks and
    // dictionaries keep every element they accept, so only other composites are watched.
    const TClassInfo& cls = composite->GetClass();
    const bool keeps_all = &cls == &TSLArray::kClass || &cls == &TSLDictionary::kClass || &cls == &TSLBlock::kClass ||
                           &cls == &TSLProcedure::kClass || &cls == &TSLStack::kClass;
    held_.clear();
    for (int32_t i = base; !keeps_all && i < base + count; ++i) {
        TSLObject* e = results_->At(i);
        // Each composite element's reference count is recorded before DecodeContents so it can be
        // compared afterwards.
        if (e && e->Is<TSLComposite>()) held_.emplace_back(e, e->GetRefCount());
    }
    TSLStreamDecoderCompData data(*results_, base, count);
    composite->DecodeContents(data);
    for (const auto& [e, before] : held_)
        if (e->GetRefCount() <= before) dropped_ = true;
    // The elements are popped only after DecodeContents has taken whatever it keeps; the composite
    // itself stays as an element of its parent.
    for (int32_t i = 0; i < count; ++i) results_->Pop(false);
    open_counts_.pop_back();
}

void TSLStreamDecoder::PutPointerIndex(int32_t index) {
    const auto size = static_cast<int32_t>(pointers_.size());
    if (index < 0 || index >= size) throw Exception(Format("pointer index (%d) is out of bounds (%d)", index, size));
    Push(pointers_[static_cast<size_t>(index)].get(), true);
}

void TSLStreamDecoder::PutPointerName(std::string_view name) {
    // Lookup uses the same uppercase key that OpenComposite stored, so names match regardless of
    // case; a composite that is still open can be referenced, which gives a self-reference.
    auto it = named_.find(UpperCase(name));
    if (it == named_.end()) throw Exception(Format("no composite object named '%s' found", name));
    Push(pointers_[static_cast<size_t>(it->second)].get(), true);
}

}  // namespace tarvik::script
