// TSLStreamDecoder: the token loop, composites and pointers.
#include "script/notation/decoder.h"

#include "platform/text_format.h"
#include "script/notation/lookahead_stream.h"

namespace tarvik::script {

// --- TSLStreamDecoder

TSLStreamDecoder::TSLStreamDecoder(bool auto_release) : TSLObject(auto_release) {}

TSLStreamDecoder::~TSLStreamDecoder() { ClearState(); }

// Scanners are tried in the order they were added. The dispatch tables go stale here and are
// rebuilt at the next Run.
void TSLStreamDecoder::AddScanner(TSLScanner* scanner) {
    scanners_.emplace_back(scanner);
    dispatch_valid_ = false;
}

// One creating function per upper-case letter, kept at letter minus 'A'; other letters and a
// second registration for the same letter throw.
void TSLStreamDecoder::RegisterComposite(const TCompositeClass& cls) {
    const char letter = cls.type_letter;
    if (letter < 'A' || letter > 'Z')
        throw Exception(Format("Internal error: illegal composite type '%s'", std::string(1, letter)));
    auto& slot = classes_[static_cast<size_t>(letter - 'A')];
    if (slot) throw Exception(Format("Internal error: composite of type '%s' is already registered", std::string(1, letter)));
    slot = cls.create_empty;
}

// For each byte value this lists the scanners that may start a token with it, in order of
// addition. The route comes from the class of the first of them only, so a fast path applies only
// when that scanner comes first for the byte.
void TSLStreamDecoder::BuildDispatch() {
    for (size_t c = 0; c < dispatch_.size(); ++c) {
        dispatch_[c].clear();
        for (size_t i = 0; i < scanners_.size(); ++i)
            if (scanners_[i]->MayStartWith(static_cast<unsigned char>(c))) dispatch_[c].push_back(static_cast<uint16_t>(i));
        routes_[c] = Route::Scanners;
        whitespace_[c] = false;
        if (dispatch_[c].empty()) continue;
        const TClassInfo& first = scanners_[dispatch_[c].front()]->GetClass();
        if (&first == &TSLWhitespaceScanner::kClass) routes_[c] = Route::Whitespace;
        else if (&first == &TSLNumberScanner::kClass) routes_[c] = Route::Number;
        else if (&first == &TSLStringScanner::kClass) routes_[c] = Route::String;
        else if (&first == &TSLIdentScanner::kClass) routes_[c] = Route::Name;
        else if (&first == &TSLCompositeScanner::kClass) routes_[c] = Route::Composite;
        else if (&first == &TSLBooleanScanner::kClass) routes_[c] = Route::Boolean;
        else if (&first == &TSLPointerScanner::kClass) routes_[c] = Route::Pointer;
        else if (&first == &TSLCommentScanner::kClass) routes_[c] = Route::Comment;
    }
    // What the skipping of whitespace goes on over: the bytes the first scanner for a
    // whitespace byte takes.
    for (size_t c = 0; c < dispatch_.size(); ++c)
        if (routes_[c] == Route::Whitespace) {
            // The whitespace set is taken from the first whitespace-routed byte's scanner; when no
            // byte routes to whitespace, whitespace_ stays all false.
            const TSLScanner& white = *scanners_[dispatch_[c].front()];
            for (size_t b = 0; b < whitespace_.size(); ++b)
                whitespace_[b] = white.MayStartWith(static_cast<unsigned char>(b));
            break;
        }
    dispatch_valid_ = true;
}

// Key-text slots hold a null object, so only real objects are released.
void TSLStreamDecoder::ReleaseResults(size_t from) noexcept {
    // From the top, as elements were always taken off.
    while (results_.size() > from) {
        TSLObject* obj = results_.back().object;
        results_.pop_back();
        if (obj) obj->ReleaseQuietly();
    }
}

void TSLStreamDecoder::ClearState() {
    ReleaseResults(0);
    open_.clear();
    key_text_.clear();
    pointers_.clear();
    building_.clear();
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
    // Pointer entry 0 is a null entry set up before any composite, so "@0" is in range and pushes
    // nil.
    pointers_.emplace_back(nullptr);
    building_.push_back(0);
    stream_ = &stream;
    try {
        Ref<TSLObject> root = Run(with_debug_info);
        stream.Sync();
        // Input that ended inside a composite, with or without elements in it.
        if (checked && (!results_.empty() || !open_.empty()))
            throw Exception("illegal nesting (check number of opening and closing square brackets)");
        // What an unclosed composite left goes; no composite holds itself, so counting frees it.
        ClearState();
        return root;
    } catch (const std::exception& e) {
        // Any failure, including the checked one above, becomes an ESyntaxError that carries the
        // file name and line.
        std::string message = ErrorPrefix(stream) + e.what();
        ClearState();
        // The stream may fail again here; that is swallowed so the syntax error is what
        // propagates.
        try {
            stream.Sync();
        } catch (...) {
            // The stream's position after a failure is not promised.
        }
        throw ESyntaxError(std::move(message));
    }
}

// Fast path on the stream's buffered bytes: false means the token could not be taken here, for
// example when it is not wholly buffered, and the caller falls back to the scanners.
bool TSLStreamDecoder::TakeToken(Route route) {
    switch (route) {
        case Route::Number:
            if (Ref<TSLLeaf> number = TakeBufferedNumber(*stream_)) {
                Push(number.get(), false);
                return true;
            }
            return false;
        case Route::Name:
            return TakeKeyText();
        case Route::String:
            stream_->ReadChar();  // the apostrophe, the only byte routed here
            Push(ReadStringAfterApostrophe(*stream_).get(), false);
            return true;
        case Route::Boolean: {
            bool value;
            if (!TakeBufferedBoolean(*stream_, value)) return false;
            Push(New<TSLBoolean>(value).get(), false);
            return true;
        }
        case Route::Composite: {
            const std::string_view b = stream_->Buffered();
            // A closing bracket shares the composite route with the openings.
            if (!b.empty() && b[0] == ']') {
                stream_->ConsumeInLine(1);
                CloseComposite();
                return true;
            }
            const char letter = TakeBufferedOpening(*stream_);
            if (!letter) return false;
            OpenComposite(letter, {}, nullptr);
            return true;
        }
        default:
            return false;
    }
}

// Returns as soon as one complete object stands alone on the results with no composite open, so
// the input after it stays unread for a later Decode. At the end of input the top result is
// returned, or nullptr when nothing was decoded.
Ref<TSLObject> TSLStreamDecoder::Run(bool with_debug_info) {
    if (!dispatch_valid_) BuildDispatch();
    TSLLookaheadStream& s = *stream_;
    for (;;) {
        int next = s.PeekChar();
        if (next < 0) break;
        Route route = routes_[static_cast<size_t>(next)];
        if (route == Route::Whitespace) {
            // What the whitespace scanner's round would do, without the round: it produces
            // nothing, so no root can be complete after it. Most often it is one space.
            const std::string_view b = s.Buffered();
            // Common case: one space followed by a non-whitespace byte is consumed inline and the
            // route is taken from that next byte; otherwise the whole run is skipped.
            if (b.size() > 1 && b[0] == ' ' && !whitespace_[static_cast<unsigned char>(b[1])]) {
                s.ConsumeInLine(1);
                next = static_cast<unsigned char>(b[1]);
            } else {
                next = SkipWhitespace();
                if (next < 0) break;
            }
            route = routes_[static_cast<size_t>(next)];
        }
        // The fast path attaches no debug information, so with debug info every token goes through
        // the scanners.
        bool applied = !with_debug_info && TakeToken(route);
        if (!applied) {
            const std::vector<uint16_t>& trial = dispatch_[static_cast<size_t>(next)];
            size_t i = 0;
            // For a known route the first scanner is called without virtual dispatch and the trial
            // goes on from the second.
            if (route != Route::Scanners) {
                applied = ScanDirectly(route, *scanners_[trial.front()], with_debug_info);
                i = 1;
            }
            for (; !applied && i < trial.size(); ++i) {
                if (s.IsEof()) break;
                applied = scanners_[trial[i]]->Scan(*this, with_debug_info);
            }
        }
        if (!applied) {
            // No scanner took the byte: the end of input ends the loop, and anything else is an
            // illegal character.
            const int c = s.PeekChar();
            if (c < 0) break;
            throw Exception(Format("illegal character '%s'", std::string(1, static_cast<char>(c))));
        }
        if (open_.empty() && results_.size() == 1) return PopRoot();
    }
    return results_.empty() ? nullptr : PopRoot();
}

bool TSLStreamDecoder::ScanDirectly(Route route, TSLScanner& scanner, bool with_debug_info) {
    // The scanner classes are final: these calls are direct.
    switch (route) {
        case Route::Number:
            return static_cast<TSLNumberScanner&>(scanner).Scan(*this, with_debug_info);
        case Route::Name:
            return static_cast<TSLIdentScanner&>(scanner).Scan(*this, with_debug_info);
        case Route::String:
            return static_cast<TSLStringScanner&>(scanner).Scan(*this, with_debug_info);
        case Route::Composite:
            return static_cast<TSLCompositeScanner&>(scanner).Scan(*this, with_debug_info);
        case Route::Boolean:
            return static_cast<TSLBooleanScanner&>(scanner).Scan(*this, with_debug_info);
        case Route::Pointer:
            return static_cast<TSLPointerScanner&>(scanner).Scan(*this, with_debug_info);
        case Route::Comment:
            return static_cast<TSLCommentScanner&>(scanner).Scan(*this, with_debug_info);
        case Route::Whitespace:  // skipped before any scanner
        case Route::Scanners:
            break;
    }
    return scanner.Scan(*this, with_debug_info);
}

// Applies only in a frame marked text_keys, the exact dictionary class, at an even element count,
// the key position. The name's text, without its slash, is appended to key_text_ and the slot
// records its range with a null object. With key_text_ "ab" and "/cd", n is 3 and the slot is
// {nullptr, 2, 4}. Offsets are 32-bit, hence the limit.
bool TSLStreamDecoder::TakeKeyText() {
    // A literal name in key position of a plain dictionary: its text is all the dictionary keeps.
    if (open_.empty() || !open_.back().text_keys || open_.back().count % 2 != 0) return false;
    const std::string_view buffered = stream_->Buffered();
    if (buffered.empty() || buffered[0] != '/') return false;
    const size_t n = BufferedNameLength(buffered);
    if (n == 0 || key_text_.size() + n > UINT32_MAX) return false;
    const auto begin = static_cast<uint32_t>(key_text_.size());
    key_text_.append(buffered.data() + 1, n - 1);
    results_.push_back(TDecodedSlot{nullptr, begin, static_cast<uint32_t>(key_text_.size())});
    ++open_.back().count;
    stream_->ConsumeInLine(n);
    return true;
}

int TSLStreamDecoder::SkipWhitespace() {
    TSLLookaheadStream& s = *stream_;
    int next;
    do {
        const std::string_view run = s.Buffered();
        size_t n = 0;
        while (n < run.size() && whitespace_[static_cast<unsigned char>(run[n])]) ++n;
        // When the run is not buffered, the pending whitespace character is read singly; the loop
        // goes on because a run can span several buffer fills.
        if (n > 0)
            s.Consume(n);
        else
            s.ReadChar();  // the pending character, which is whitespace
        next = s.PeekChar();
    } while (next >= 0 && whitespace_[static_cast<size_t>(next)]);
    return next;
}

Ref<TSLObject> TSLStreamDecoder::PopRoot() {
    const TDecodedSlot top = results_.back();
    results_.pop_back();
    // Only input that ends inside a dictionary leaves a key on top.
    if (top.IsKeyText()) return New<TSLIdent>(key_text_.substr(top.key_begin, top.key_end - top.key_begin), false);
    // Adopt takes over the reference that the results stack held for the object.
    return Ref<TSLObject>::Adopt(top.object);
}

void TSLStreamDecoder::PutObject(TSLObject* obj) { Push(obj, obj && obj->Is<TSLComposite>()); }

void TSLStreamDecoder::OpenComposite(char type_letter, std::string_view name, std::unique_ptr<TElmDbgInfo> dbg_info) {
    // The nesting depth is checked before anything is created, so a too-deep input throws with
    // nothing pushed.
    if (open_.size() >= static_cast<size_t>(kMaxNesting))
        throw Exception(Format("composites nested deeper than %d levels", kMaxNesting));
    TSLComposite* (*create)() =
        type_letter >= 'A' && type_letter <= 'Z' ? classes_[static_cast<size_t>(type_letter - 'A')] : nullptr;
    if (!create) throw Exception(Format("unknown composite type '%s'", std::string(1, type_letter)));
    Ref<TSLComposite> composite(create());
    if (detail::g_tracing) TRefObjManager::Instance().TraceCreate(*composite);
    composite->AfterConstruction();
    if (!name.empty()) composite->SetName(std::string(name));
    if (dbg_info) composite->SetDbgInfo(std::move(dbg_info));
    if (!name.empty()) {
        // Names compare without regard to case, as in a dictionary.
        if (!named_.emplace(UpperCase(name), static_cast<int32_t>(pointers_.size())).second)
            TSLNamedCollection::ThrowAlreadyAdded(TSLDictionary::kClass.name, name);
    }
    Push(composite.get(), true);
    // Marks the newest pointer entry as still being built, which PutPointer checks.
    building_.back() = 1;
    // The frame remembers the key-text length at opening, so closing can drop exactly the keys
    // this composite added.
    open_.push_back(Frame{0, &composite->GetClass() == &TSLDictionary::kClass, key_text_.size(), pointers_.size() - 1});
}

// The frame's elements are the top count slots, with the composite just below them. For "[A 1 2]"
// the results end in composite, 1, 2 and base is size minus 2. After DecodeContents the elements
// are released but the composite stays, now an element of its parent. Clearing its building mark
// lets later pointers refer to it.
void TSLStreamDecoder::CloseComposite() {
    if (open_.empty()) throw Exception("composite not opened");
    const Frame frame = open_.back();
    const size_t base = results_.size() - static_cast<size_t>(frame.count);
    // The composite lies right below its elements.
    auto* composite = static_cast<TSLComposite*>(results_[base - 1].object);
    TDecodedElements data(results_.data() + base, frame.count, key_text_);
    composite->DecodeContents(data);
    ReleaseResults(base);
    key_text_.resize(frame.key_text_size);
    building_[frame.pointer] = 0;
    open_.pop_back();
}

void TSLStreamDecoder::PutPointerIndex(int32_t index) {
    const auto size = static_cast<int32_t>(pointers_.size());
    // Valid indexes are 0 up to the number of pointer entries minus one.
    if (index < 0 || index >= size) throw Exception(Format("pointer index (%d) is out of bounds (%d)", index, size));
    PutPointer(static_cast<size_t>(index), std::to_string(index));
}

void TSLStreamDecoder::PutPointerName(std::string_view name) {
    auto it = named_.find(UpperCase(name));
    if (it == named_.end()) throw Exception(Format("no composite object named '%s' found", name));
    PutPointer(static_cast<size_t>(it->second), name);
}

void TSLStreamDecoder::PutPointer(size_t entry, std::string_view written) {
    // A pointer to a composite that is still open would make it contain itself, so it is refused.
    if (building_[entry])
        throw Exception(Format("@%s refers to an enclosing composite (a reference cycle)", std::string(written)));
    Push(pointers_[entry].get(), false);
}

}  // namespace tarvik::script
