// TSLLookaheadStream: block buffering, unread, and the line counter.
#include "script/notation/lookahead_stream.h"

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::script {

TSLLookaheadStream::TSLLookaheadStream(TSLCharStream* stream, bool auto_release)
    : TSLObject(auto_release), buffer_(new char[kBufferSize]) {
    block_ = cur_ = end_ = buffer_.get();
    SetStream(stream);
}

TSLLookaheadStream::~TSLLookaheadStream() {
    if (stream_) stream_->ReleaseQuietly();
}

void TSLLookaheadStream::SetStream(TSLCharStream* stream) {
    if (stream) stream->Retain();
    if (stream_) {
        try {
            Sync();
        } catch (...) {
            // The old stream cannot seek back; it is dropped either way.
        }
        stream_->ReleaseQuietly();
    }
    stream_ = stream;
    block_ = cur_ = end_ = buffer_.get();
    pending_ = false;
    last_ = before_last_ = -1;
    line_ = 1;
}

void TSLLookaheadStream::UnreadChar() {
    if (pending_ || last_ < 0)
        throw Exception(Format("%s.UnreadChar: Only one character can be unread!", ClassName()));
    pending_ = true;
    if (EndsLine(last_)) --line_;
}

bool TSLLookaheadStream::Refill() {
    if (!stream_ || stream_->IsEof()) return false;
    base_pos_ = stream_->GetPos();
    // Blocks keep their size in place too, so that tokens cut by a block end read alike.
    const std::string_view lent = stream_->ReadInPlace(kBufferSize);
    if (!lent.empty()) {
        block_ = cur_ = lent.data();
        end_ = cur_ + lent.size();
        return true;
    }
    const size_t n = stream_->ReadBlock(buffer_.get(), kBufferSize);
    block_ = cur_ = buffer_.get();
    end_ = cur_ + n;
    return n > 0;
}

char TSLLookaheadStream::ReadSlow() {
    if (!stream_) throw Exception(Format("%s.ReadChar: no stream", ClassName()));
    int c;
    if (Refill()) {
        c = static_cast<unsigned char>(*cur_++);
    } else {
        // Nothing left: the wrapped stream reports the end in its own words.
        c = static_cast<unsigned char>(stream_->ReadChar());
    }
    before_last_ = last_;
    last_ = c;
    if (EndsLine(c)) ++line_;
    return static_cast<char>(c);
}

int64_t TSLLookaheadStream::GetPos() const {
    int64_t pos = 0;
    if (end_ != block_)
        pos = base_pos_ + (cur_ - block_);
    else if (stream_)
        pos = stream_->GetPos();
    return pos + offset_ - (pending_ ? 1 : 0);
}

void TSLLookaheadStream::Sync() {
    const bool unread = stream_ && cur_ != end_;
    const int64_t pos = base_pos_ + (cur_ - block_);
    // Forget the block first: it may be a view into the stream's own memory, which must not be
    // read again should the seek fail.
    block_ = cur_ = end_ = buffer_.get();
    if (unread) stream_->Seek(pos);
}

}  // namespace tarvik::script
