// The loader's test client: loads a hex file into the flash of a device through its loader
// service ("WriteFlash"), showing the record number and the share of the file read. THexFileLoads
// keeps the runs a user started until they have ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "loader/hex_reader.h"
#include "loader/loader_client.h"

namespace tarvik::loader {

inline constexpr const char* kHexFileFilter = "Hex-File (*.h86)|*.h86|all files (*.*)|*.*";

class THexFileClient final : public TLoaderClient {
public:
    // Reads the file; raises "file with name '%s' doesn't exist".
    explicit THexFileClient(const std::string& path);
    const char* ClassName() const override { return "THexFileClient"; }

    // Connects to `service` and asks for a turn.
    void Start(TLoaderService& service);
    bool Ended() const noexcept { return ended_; }

private:
    void Step(TLoaderClient&);
    void RefuseFormat();

    THexReader reader_;
    std::vector<uint8_t> piece_;  // the bytes of the last SetData, valid until the next call
    bool first_ = true;
    bool ended_ = false;
};

class THexFileLoads {
public:
    // Starts loading `path` into the device's flash; the file's errors raise.
    THexFileClient& Start(TLoaderService& service, const std::string& path);
    // Runs still going or not yet collected.
    size_t Count() const noexcept { return runs_.size(); }

private:
    std::vector<std::unique_ptr<THexFileClient>> runs_;
};

}  // namespace tarvik::loader
