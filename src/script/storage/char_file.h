// TSLCharFile, the buffered file stream every storage reads and writes through, and TSLCryptFile,
// which adds the byte cipher of enciphered notation text ("%SLE" files and archive entries).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "script/notation/char_stream.h"

namespace tarvik::script {

// Reads go through a 1024-byte buffer; writes go straight to the file at the logical position
// and update the buffered copy of the bytes they overwrite, so read-write use stays consistent.
class TSLCharFile : public TSLCharStream {
    TSL_CLASS(TSLCharFile, TSLCharStream)

    static constexpr size_t kBufferSize = 1024;

    explicit TSLCharFile(std::string file_name = {}, bool auto_release = false);
    ~TSLCharFile() override;

    // The name as given (a storage path; "\" allowed); it becomes a native path when opened.
    const std::string& GetFileName() const noexcept { return file_name_; }
    void SetFileName(std::string name) { file_name_ = std::move(name); }
    bool IsOpen() const noexcept { return fd_ >= 0; }
    int64_t GetSize() const noexcept { return size_; }

    void Reset(int mode) override;
    void Rewrite() override;
    void Close() override;
    int64_t GetPos() const override { return pos_; }
    char ReadChar() override;
    void WriteChar(char c) override;
    void Seek(int64_t pos) override;
    bool IsEof() const override { return eof_; }
    size_t ReadBlock(char* dst, size_t max) override;
    void WriteBlock(const char* src, size_t count) override;

private:
    void CheckOpen() const;
    void Fill();

    std::string file_name_;
    int fd_ = -1;
    std::array<char, kBufferSize> buffer_{};
    // File offset of buffer_[0] and the number of valid bytes from there.
    int64_t buffer_start_ = 0;
    size_t buffer_fill_ = 0;
    bool eof_ = false;
    int64_t pos_ = 0;
    int64_t size_ = 0;
};

// The running key of the byte cipher: c = p XOR high byte of key, then
// key := (c + key) * multiplier + increment (mod 65536), c being the enciphered byte.
struct TSLCipherKey {
    static constexpr uint16_t kStartKey = 20517;
    static constexpr uint16_t kMultiplier = static_cast<uint16_t>(88734);
    static constexpr uint16_t kIncrement = static_cast<uint16_t>(88963);

    uint16_t key = kStartKey;

    char Encipher(char plain) noexcept {
        const auto c = static_cast<uint8_t>(static_cast<uint8_t>(plain) ^ (key >> 8));
        Advance(c);
        return static_cast<char>(c);
    }
    char Decipher(char enciphered) noexcept {
        const auto c = static_cast<uint8_t>(enciphered);
        const auto p = static_cast<uint8_t>(c ^ (key >> 8));
        Advance(c);
        return static_cast<char>(p);
    }

private:
    void Advance(uint8_t c) noexcept { key = static_cast<uint16_t>((c + key) * kMultiplier + kIncrement); }
};

// The marker that begins enciphered text, written and read without enciphering.
inline constexpr char kCryptMarker[] = "%SLE";

class TSLCryptFile final : public TSLCharFile {
    TSL_CLASS(TSLCryptFile, TSLCharFile)

    explicit TSLCryptFile(std::string file_name = {}, bool auto_release = false);

    bool GetCipher() const noexcept { return cipher_; }
    void SetCipher(bool on) noexcept { cipher_ = on; }

    char ReadChar() override;
    void WriteChar(char c) override;
    size_t ReadBlock(char* dst, size_t max) override;
    void WriteBlock(const char* src, size_t count) override;

    // The marker, then four random bytes through the cipher (enciphered when it is on).
    void WriteCryptHeader();
    // Fails with "wrong crypt header in stream" unless the marker follows; skips the random bytes.
    void ReadCryptHeader();
    // 2 (enciphered) when "%SLE" follows, else 1 (plain); the position is kept.
    int DetectFormat();

private:
    TSLCipherKey key_;
    bool cipher_ = false;
};

// Four bytes for a cipher header from the platform's pseudo-random generator.
std::array<char, 4> RandomCipherBytes();

}  // namespace tarvik::script
