// TSLStreamEncoder: the token formats, composite numbering and the checks that keep the output
// readable by the decoder.
#include "script/encoder.h"

#include <charconv>
#include <cmath>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/number_text.h"
#include "script/scanners.h"

namespace tarvik::script {

// Writes an object graph to a character stream as space-separated text tokens, collecting bytes in
// a fixed-size buffer that Flush hands to the stream. Encode resets the state, writes the root
// through PutObject and flushes. Composites are numbered by their slot in written_, so a composite
// met again is written as the back-reference "@n" instead of in full. Composite names are checked
// against names_ so that no two differ only in case. Finish clears the stream, buffer position,
// numbering and names after every run, including a failed one.
TSLStreamEncoder::TSLStreamEncoder(bool auto_release) : TSLObject(auto_release), buffer_(new char[kBufferSize]) {
    pos_ = buffer_.get();
    limit_ = pos_ + kBufferSize;
}

TSLStreamEncoder::~TSLStreamEncoder() = default;

void TSLStreamEncoder::Encode(TSLCharStream& stream, const TSLObject* root) {
    // Discards whatever an earlier or aborted run left, so numbers and names never carry over
    // between encodings.
    Finish();
    stream_ = &stream;
    // Slot 0 holds nullptr so that real composites are numbered from 1; PutComposite accepts only
    // index > 0 as a back-reference.
    written_.push_back(nullptr);
    try {
        PutObject(root);
        Flush();
    } catch (...) {
        // On failure the buffered bytes are dropped, not flushed, and the state is reset before
        // the exception goes on.
        Finish();
        throw;
    }
    Finish();
}

void TSLStreamEncoder::Flush() {
    // n is the number of bytes buffered since the last flush; nothing is written when it is zero.
    const size_t n = static_cast<size_t>(pos_ - buffer_.get());
    pos_ = buffer_.get();
    if (n) stream_->WriteBlock(buffer_.get(), n);
}

void TSLStreamEncoder::Finish() noexcept {
    stream_ = nullptr;
    pos_ = buffer_.get();
    written_.clear();
    names_.clear();
}

void TSLStreamEncoder::PutInteger(int64_t value) {
    char text[24];
    // One byte is kept free for the trailing space; the longest int64, "-9223372036854775808",
    // takes 20 of the 23 usable bytes.
    char* end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end++ = ' ';
    Write(text, static_cast<size_t>(end - text));
}

void TSLStreamEncoder::PutReal(double value) {
    // NaN and the infinities are refused because the fixed format has no text for them.
    if (!std::isfinite(value))
        throw Exception(Format("%s.PutReal: the real %s cannot be written (not finite)", ClassName(), FormatGeneral(value)));
    char text[kFixed15Capacity + 1];
    const size_t n = FormatFixed15(value, text);
    text[n] = ' ';
    Write(text, n + 1);
}

void TSLStreamEncoder::PutString(std::string_view text) {
    Write("'", 1);
    // run marks the start of the span not yet written. Each special character writes the span
    // before it, then its two-byte escape. For "a'b", the output is "'", "a", "@'", "b", "' ".
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* escape;
        switch (text[i]) {
            case '\n': escape = "@l"; break;
            case '\r': escape = "@n"; break;
            case '\'': escape = "@'"; break;
            case '@': escape = "@@"; break;
            default: continue;
        }
        Write(text.data() + run, i - run);
        Write(escape, 2);
        run = i + 1;
    }
    Write(text.data() + run, text.size() - run);
    Write("' ", 2);
}

void TSLStreamEncoder::PutBoolean(bool value) { Write(value ? "#1 " : "#0 ", 3); }

void TSLStreamEncoder::PutIdent(std::string_view name, bool executable) {
    CheckIdent(name);
    if (!executable) Write("/", 1);
    Write(name);
    Write(" ", 1);
}

void TSLStreamEncoder::CheckIdent(std::string_view name) const {
    // A name must begin with a name-start character, and every separator must be followed by one.
    // So a separator can neither end the name nor stand next to another separator.
    bool ok = !name.empty() && IsNameStart(name[0]);
    for (size_t i = 1; ok && i < name.size(); ++i) {
        if (IsSeparator(name[i]))
            ok = i + 1 < name.size() && IsNameStart(name[i + 1]);
        else
            ok = IsNameChar(name[i]);
    }
    if (!ok) throw Exception(Format("%s.CheckIdent: illegal ident '%s'", ClassName(), name));
}

void TSLStreamEncoder::PutObject(const TSLObject* obj) {
    if (!obj) {
        // Nil uses the back-reference form with number 0, the one number no composite ever gets.
        Write("@0 ", 3);
    } else if (const auto* composite = TryCast<TSLComposite>(obj)) {
        PutComposite(*composite);
    } else {
        // Objects other than composites write their own tokens, given this encoder.
        obj->Encode(*this);
    }
}

void TSLStreamEncoder::CheckCompositeName(const std::string& name) {
    CheckIdent(name);
    // The decoder reads a composite name as name-chars only, without separators.
    if (name.find_first_of(".:") != std::string::npos)
        throw Exception(Format("%s.PutObject: composite name '%s' cannot be read back (no '.' or ':' allowed)",
                               ClassName(), name));
    // It also looks composite names up without regard to case.
    if (!names_.insert(UpperCase(name)).second)
        throw Exception(Format("%s.PutObject: composite name '%s' is used twice (names ignore case)", ClassName(), name));
}

void TSLStreamEncoder::PutComposite(const TSLComposite& composite) {
    const int32_t index = composite.EncoderIndex();
    // A stored index counts only when its slot still holds this very composite. An index left by
    // an earlier Encode, whose written_ was cleared, fails this check, and the composite is
    // written in full. Example: the first composite gets 1, and a second visit writes "@1 ".
    if (index > 0 && static_cast<size_t>(index) < written_.size() && written_[static_cast<size_t>(index)] == &composite) {
        char text[16] = "@";
        char* end = std::to_chars(text + 1, text + sizeof text - 1, index).ptr;
        *end++ = ' ';
        Write(text, static_cast<size_t>(end - text));
        return;
    }
    TSLComposite::WalkGuard guard(composite, "Encode");
    // A record's name is its type's name, written with the type.
    static const std::string kNoName;
    const std::string& name = composite.Is<TSLRecord>() ? kNoName : composite.GetName();
    // The name is checked before the composite is numbered, so a rejected name throws before
    // anything about the composite is recorded or written.
    if (!name.empty()) CheckCompositeName(name);
    // The index is the size before the push, so it equals the slot the composite is about to take.
    composite.SetEncoderIndex(static_cast<int32_t>(written_.size()));
    written_.push_back(&composite);
    // The head is '[' and the one-character type code, then ":name" when there is a name, then a
    // space. The contents follow and "] " closes the composite.
    const char head[2] = {'[', composite.CompositeType()};
    Write(head, 2);
    if (!name.empty()) {
        Write(":", 1);
        Write(name);
    }
    Write(" ", 1);
    composite.EncodeContents(*this);
    Write("] ", 2);
}

std::string EncodeToString(const TSLObject* obj) {
    Ref<TSLStringStream> stream = New<TSLStringStream>();
    stream->Rewrite();
    Ref<TSLStreamEncoder> encoder = New<TSLStreamEncoder>();
    encoder->Encode(*stream, obj);
    return stream->TakeText();
}

}  // namespace tarvik::script
