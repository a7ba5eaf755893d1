// The hex file test client.
#include "loader/hex_file_client.h"

#include <algorithm>

#include "loader/loader_service.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/text_format.h"

namespace tarvik::loader {

namespace {
std::string ReadHexFile(const std::string& path) {
    // Existence is checked first, so a missing file raises a message that names it.
    if (!platform::FileExists(path)) throw Exception(Format("file with name '%s' doesn't exist", path));
    return platform::ReadWholeFile(path);
}
}  // namespace

THexFileClient::THexFileClient(const std::string& path) : reader_(ReadHexFile(path)) { Title = "Load Hex-File"; }

void THexFileClient::Start(TLoaderService& service) {
    Connect(service);
    // Marking the run as ended lets THexFileLoads drop it on the next Start.
    OnRunEnded = [this](TLoaderClient&) { ended_ = true; };
    Execute([this](TLoaderClient& client) { Step(client); });
}

// Each step sends at most one data record and returns. Records that carry no data are read in the
// same step.
void THexFileClient::Step(TLoaderClient&) {
    if (first_) {
        first_ = false;
        // A bad record found half-way would leave the flash half written: the whole file is
        // checked before anything is sent.
        uint32_t bad_record = 0;
        if (!reader_.CheckToEnd(bad_record)) {
            // The action text shows the number of the first bad record, and nothing is sent.
            SetActionText("Line Nr. " + std::to_string(bad_record));
            return RefuseFormat();
        }
        SetPlugin("WriteFlash");
    }
    // An abort is checked once per step, before the next record is read.
    if (AbortRequested) {
        Abort();
        AddLogText("file loading aborted by user.");
        return;
    }
    for (;;) {
        const THexResult result = reader_.ReadRecord();
        SetActionText("Line Nr. " + std::to_string(reader_.RecordNumber()));
        // The end record leaves at most a line feed unread: done is all of it.
        const bool done = result == THexResult::Done || reader_.Size() == 0;
        // For example, position 500 of 2000 shows 25. A size of 0 counts as done, which also
        // avoids dividing by zero.
        SetProgress(static_cast<uint32_t>(done ? 100 : reader_.Position() * 100 / reader_.Size()));
        switch (result) {
            case THexResult::Continue: continue;
            case THexResult::Data:
                // SetData gets a pointer into piece_, so the bytes stay valid until the next step
                // overwrites them.
                piece_ = reader_.Data();
                SetData(reader_.Address(), piece_.data(), false, static_cast<uint32_t>(piece_.size()));
                return;
            case THexResult::Done:
                Finish("file successfully loaded.");
                return;
            case THexResult::FormatError: return RefuseFormat();
        }
    }
}

void THexFileClient::RefuseFormat() {
    Abort();
    AddLogText("format error in hex file.");
}

THexFileClient& THexFileLoads::Start(TLoaderService& service, const std::string& path) {
    // Ended runs are collected first. A run whose Start throws is removed again, so Count never
    // includes it.
    std::erase_if(runs_, [](const auto& run) { return run->Ended(); });
    runs_.push_back(std::make_unique<THexFileClient>(path));
    THexFileClient& client = *runs_.back();
    try {
        client.Start(service);
    } catch (...) {
        runs_.pop_back();
        throw;
    }
    return client;
}

}  // namespace tarvik::loader
