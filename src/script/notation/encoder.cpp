// TSLStreamEncoder: the token formats, composite numbering and the checks that keep the output
// readable by the decoder.
#include "script/notation/encoder.h"

#include <charconv>
#include <cmath>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/number_text.h"
#include "script/notation/scanners.h"
#include "script/objects/record.h"

namespace tarvik::script {

TSLStreamEncoder::TSLStreamEncoder(bool auto_release) : TSLObject(auto_release), buffer_(new char[kBufferSize]) {
    pos_ = buffer_.get();
    limit_ = pos_ + kBufferSize;
}

TSLStreamEncoder::~TSLStreamEncoder() = default;

void TSLStreamEncoder::Encode(TSLCharStream& stream, const TSLObject* root) {
    Finish();
    stream_ = &stream;
    Run(root);
    Finish();
}

std::string TSLStreamEncoder::EncodeToText(const TSLObject* root) {
    Finish();
    Run(root);
    // The full blocks, then what the buffer holds: nothing is flushed into a fresh buffer.
    const size_t rest = static_cast<size_t>(pos_ - buffer_.get());
    size_t total = rest;
    for (const Block& block : blocks_) total += block.size;
    std::string text;
    text.reserve(total);
    for (const Block& block : blocks_) text.append(block.data.get(), block.size);
    text.append(buffer_.get(), rest);
    Finish();
    return text;
}

void TSLStreamEncoder::Run(const TSLObject* root) {
    written_.push_back(nullptr);
    try {
        PutObject(root);
        if (stream_) Flush();
    } catch (...) {
        Finish();
        throw;
    }
}

void TSLStreamEncoder::Flush() {
    const size_t n = static_cast<size_t>(pos_ - buffer_.get());
    if (n == 0) return;
    if (stream_) {
        stream_->WriteBlock(buffer_.get(), n);
    } else {
        // The full buffer itself becomes a block.
        std::unique_ptr<char[]> fresh(new char[kBufferSize]);
        blocks_.push_back({std::move(buffer_), n});
        buffer_ = std::move(fresh);
        limit_ = buffer_.get() + kBufferSize;
    }
    pos_ = buffer_.get();
}

void TSLStreamEncoder::Emit(const char* text, size_t n) {
    if (stream_) {
        stream_->WriteBlock(text, n);
        return;
    }
    std::unique_ptr<char[]> copy(new char[n]);
    std::memcpy(copy.get(), text, n);
    blocks_.push_back({std::move(copy), n});
}

void TSLStreamEncoder::Finish() noexcept {
    stream_ = nullptr;
    pos_ = buffer_.get();
    written_.clear();
    names_.clear();
    blocks_.clear();
}

void TSLStreamEncoder::PutInteger(int64_t value) {
    constexpr size_t kMaxLength = 21;  // "-9223372036854775808 "
    // Reserve first: it may move on to another buffer, and with it limit_.
    char* const out = Reserve(kMaxLength);
    char* end = std::to_chars(out, limit_, value).ptr;
    *end++ = ' ';
    pos_ = end;
}

void TSLStreamEncoder::PutReal(double value) {
    if (!std::isfinite(value))
        throw Exception(Format("%s.PutReal: the real %s cannot be written (not finite)", ClassName(), FormatGeneral(value)));
    char* text = Reserve(kFixed15Capacity + 1);
    const size_t n = FormatFixed15(value, text);
    text[n] = ' ';
    pos_ = text + n + 1;
}

namespace {

// The escape letter after "@" of each byte that a string cannot hold as it is, 0 for the others.
struct EscapeTable {
    char letter[256] = {};
    constexpr EscapeTable() {
        letter[static_cast<unsigned char>('\n')] = 'l';
        letter[static_cast<unsigned char>('\r')] = 'n';
        letter[static_cast<unsigned char>('\'')] = '\'';
        letter[static_cast<unsigned char>('@')] = '@';
    }
};
constexpr EscapeTable kEscapes;

// IsNameChar of every byte, for the loop that copies names.
struct NameCharTable {
    bool is[256] = {};
    constexpr NameCharTable() {
        for (int c = 0; c < 256; ++c) is[c] = IsNameChar(static_cast<char>(c));
    }
};
constexpr NameCharTable kNameChars;

}  // namespace

void TSLStreamEncoder::PutString(std::string_view text) {
    // "'", every byte escaped at worst, "' ".
    if (text.size() > (kBufferSize - 3) / 2) {
        PutLongString(text);
        return;
    }
    char* out = Reserve(text.size() * 2 + 3);
    *out++ = '\'';
    for (const char c : text) {
        const char letter = kEscapes.letter[static_cast<unsigned char>(c)];
        if (letter) {
            *out++ = '@';
            *out++ = letter;
        } else {
            *out++ = c;
        }
    }
    *out++ = '\'';
    *out++ = ' ';
    pos_ = out;
}

void TSLStreamEncoder::PutLongString(std::string_view text) {
    Write("'", 1);
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char letter = kEscapes.letter[static_cast<unsigned char>(text[i])];
        if (!letter) continue;
        Write(text.data() + run, i - run);
        const char escape[2] = {'@', letter};
        Write(escape, 2);
        run = i + 1;
    }
    Write(text.data() + run, text.size() - run);
    Write("' ", 2);
}

void TSLStreamEncoder::PutBoolean(bool value) { Write(value ? "#1 " : "#0 ", 3); }

void TSLStreamEncoder::PutIdent(std::string_view name, bool executable) {
    // Most names have no separator: those are checked while they are copied.
    if (name.size() < kBufferSize / 2 && !name.empty() && IsNameStart(name[0])) {
        char* out = Reserve(name.size() + 2);
        if (!executable) *out++ = '/';
        const bool* name_chars = kNameChars.is;
        size_t i = 0;
        for (; i < name.size() && name_chars[static_cast<unsigned char>(name[i])]; ++i) out[i] = name[i];
        if (i == name.size()) {
            out[i] = ' ';
            pos_ = out + i + 1;
            return;
        }
    }
    CheckIdent(name);
    if (!executable) Write("/", 1);
    Write(name);
    Write(" ", 1);
}

void TSLStreamEncoder::CheckIdent(std::string_view name) const {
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
        Write("@0 ", 3);
        return;
    }
    // The leaves' classes are final: their kind says how they are written, without the round
    // trip through their Encode.
    switch (obj->Kind()) {
        case TObjKind::Longint: PutInteger(static_cast<const TSLLongint*>(obj)->Value()); return;
        case TObjKind::Double: PutReal(static_cast<const TSLDouble*>(obj)->Value()); return;
        case TObjKind::String: PutString(static_cast<const TSLString*>(obj)->Text()); return;
        case TObjKind::Boolean: PutBoolean(static_cast<const TSLBoolean*>(obj)->Value()); return;
        case TObjKind::Ident: {
            const auto* ident = static_cast<const TSLIdent*>(obj);
            PutIdent(ident->Name(), ident->Executable());
            return;
        }
        default: break;
    }
    if (const auto* composite = TryCast<TSLComposite>(obj)) {
        PutComposite(*composite);
    } else {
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
    if (!name.empty()) CheckCompositeName(name);
    composite.SetEncoderIndex(static_cast<int32_t>(written_.size()));
    written_.push_back(&composite);
    const char head[2] = {'[', composite.CompositeType()};
    Write(head, 2);
    if (!name.empty()) {
        Write(":", 1);
        Write(name);
    }
    Write(" ", 1);
    // Plain arrays and dictionaries are walked here, without a virtual call for each element,
    // asking for the elements well ahead: a tree built piece by piece from a churned object pool
    // lies scattered in memory, and waiting for each element in turn costs more than writing it.
    constexpr int32_t kAhead = 16;
    const TClassInfo& cls = composite.GetClass();
    if (&cls == &TSLArray::kClass) {
        const auto& array = static_cast<const TSLArray&>(composite);
        const int32_t n = array.Size();
        for (int32_t i = 0; i < n && i < kAhead; ++i) __builtin_prefetch(array.At(i));
        for (int32_t i = 0; i < n; ++i) {
            if (i + kAhead < n) __builtin_prefetch(array.At(i + kAhead));
            PutObject(array.At(i));
        }
    } else if (&cls == &TSLDictionary::kClass) {
        const auto& dictionary = static_cast<const TSLDictionary&>(composite);
        dictionary.EnsureOrdered();
        const int32_t n = dictionary.Size();
        for (int32_t i = 0; i < n && i < kAhead; ++i) __builtin_prefetch(dictionary.At(i));
        for (int32_t i = 0; i < n; ++i) {
            if (i + kAhead < n) __builtin_prefetch(dictionary.At(i + kAhead));
            PutIdent(dictionary.NameAt(i), false);
            PutObject(dictionary.At(i));
        }
    } else {
        composite.EncodeContents(*this);
    }
    Write("] ", 2);
}

std::string EncodeToString(const TSLObject* obj) {
    Ref<TSLStreamEncoder> encoder = New<TSLStreamEncoder>();
    return encoder->EncodeToText(obj);
}

}  // namespace tarvik::script
