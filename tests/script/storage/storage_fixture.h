// Test fixture for storage: a temporary program directory with its own storage manager
// installed as the current one, and a separate temporary current directory. Also the archive
// bytes and the cipher written out by hand, so that tests compare against the format itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/app_context.h"
#include "support/temp_dir.h"
#include "script/storage/storage_manager.h"

namespace tarvik::script::testing {

class StorageTest : public ::testing::Test {
protected:
    StorageTest() : guard_(cwd_.Path()), manager_(program_.Path().string()) {
        manager_.AddStandardPlugins();
        storage_entry_.emplace(platform::Provide<script::TStorageManager>(manager_));
    }

    // The encoding of the root object of the storage object name.
    std::string Load(const std::string& name) { return manager_.EncodeToString(manager_.GetObject(name)->GetData()); }
    // Names of the entries of a directory, sorted.
    static std::string Listing(const std::filesystem::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names) out += n + " ";
        return out;
    }

    tarvik::testing::TempDir program_;
    tarvik::testing::TempDir cwd_;
    tarvik::testing::CurrentDirGuard guard_;
    TStorageManager manager_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> storage_entry_;
};

// Little-endian bytes of an integer.
inline std::string LE(uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// One archive entry as it lies in the file.
inline std::string EntryBytes(const std::string& name, const std::string& data, uint16_t version = 10) {
    return std::string("\x53\x4C\x41\x04\0\0\0\0", 8) + LE(version, 2) + LE(data.size(), 8) + LE(name.size(), 2) +
           LE(0, 2) + name + data;
}

// "%SLE", the four given header bytes and the text, enciphered with the start key 20517,
// multiplier 88734 and increment 88963.
inline std::string Encipher(const std::string& text, const std::string& random4 = std::string(4, '\0'),
                            uint16_t start_key = 20517) {
    uint32_t key = start_key;
    std::string out = "%SLE";
    for (unsigned char p : random4 + text) {
        const unsigned char c = static_cast<unsigned char>(p ^ (key >> 8));
        out.push_back(static_cast<char>(c));
        key = ((c + key) * 88734u + 88963u) & 0xFFFFu;
    }
    return out;
}

// The text of an enciphered file: marker checked, the four header bytes dropped.
inline std::string Decipher(const std::string& file) {
    if (file.substr(0, 4) != "%SLE") return "<no marker>";
    uint32_t key = 20517;
    std::string out;
    for (size_t i = 4; i < file.size(); ++i) {
        const auto c = static_cast<unsigned char>(file[i]);
        out.push_back(static_cast<char>(c ^ (key >> 8)));
        key = ((c + key) * 88734u + 88963u) & 0xFFFFu;
    }
    return out.size() < 4 ? "<short>" : out.substr(4);
}

}  // namespace tarvik::script::testing
