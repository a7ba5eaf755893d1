// The plug-in contract and the block plug-in's cutting of data into blocks.
#include "loader/loader_plugin.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::loader {

void TLoaderPlugin::RaiseStateError(const char* operation) const {
    throw Exception(Format("%s.%s: plugin state error", ClassName(), operation));
}

void TLoaderPlugin::CallDone() {
    if (on_done_) {
        DoneEvent done = on_done_;  // the handler may reopen the plug-in
        done(*this);
    }
}

void TBlockLoaderPlugin::Open(DoneEvent done) {
    if (open_ || busy_) RaiseStateError("Open");
    on_done_ = std::move(done);
    open_ = true;
    busy_ = false;
    error_ = false;
    error_text_.clear();
    drain_ = false;
    abandoned_ = false;
}

void TBlockLoaderPlugin::Close(bool abort) {
    if (busy_) RaiseStateError("Close");
    open_ = false;
    remaining_ = 0;
    source_ = nullptr;
    if (filled_ > 0 && !abort) {
        FlushBlock();
    } else if (abort) {
        filled_ = 0;  // the block's bytes are dropped
    }
    CallDone();
}

void TBlockLoaderPlugin::PutData(uint32_t address, const void* data, bool last, uint32_t count) {
    if (busy_ || !open_) RaiseStateError("PutData");
    if (address != address_ && filled_ > 0) FlushBlock();
    address_ = address;
    source_ = static_cast<const uint8_t*>(data);
    remaining_ = count;
    drain_ = last;
    if (!busy_) {
        Fill();
        // A reader reads each piece once: it never waits for a second piece to fill its block,
        // which would read over the first piece's target.
        if (filled_ == block_size_ || (filled_ > 0 && (drain_ || IsReader()))) {
            // A piece that fills a block is written out completely; then the plug-in closes.
            drain_ = true;
            FlushBlock();
        }
    }
    CallDone();
}

void TBlockLoaderPlugin::Abandon() {
    remaining_ = 0;
    source_ = nullptr;
    drain_ = false;
    abandoned_ = busy_;
    if (!busy_) {
        filled_ = 0;
        open_ = false;
    }
}

void TBlockLoaderPlugin::Fill() {
    const uint32_t n = std::min(remaining_, block_size_ - filled_);
    if (n == 0) return;
    if (filled_ == 0) {
        block_start_ = address_;
        BeginBlock(address_);
    }
    AddData(source_, n);
    filled_ += n;
    source_ += n;
    remaining_ -= n;
    address_ += n / word_size_ * word_step_;
}

void TBlockLoaderPlugin::FlushBlock() {
    busy_ = true;
    filled_ = 0;
    try {
        Flush();
    } catch (...) {
        busy_ = false;
        error_ = true;
        open_ = false;
        throw;
    }
}

void TBlockLoaderPlugin::BlockDone(bool failed, const std::string& reason) {
    busy_ = false;
    if (failed || abandoned_) {
        if (failed) {
            error_ = true;
            error_text_ = reason;
        }
        abandoned_ = false;
        Close(true);
        return;
    }
    Fill();
    if (filled_ == block_size_ || (filled_ > 0 && (drain_ || IsReader()))) {
        FlushBlock();
    } else if (drain_) {
        Close(false);
    } else {
        CallDone();
    }
}

}  // namespace tarvik::loader
