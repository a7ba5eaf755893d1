// Fuzz target for the deciphering reader: arbitrary bytes as a notation file, plain or beginning
// with "%SLE", must read or fail with a clear message; and any bytes enciphered by the char file
// must read back unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/exception.h"
#include "script/storage/char_file.h"
#include "script/storage/file_storage.h"
#include "script/storage/storage_manager.h"

using namespace tarvik;
using namespace tarvik::script;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "crypt_fuzz: %s\n", what);
    std::abort();
}

// Outlives the exit handler that removes it.
const std::filesystem::path& WorkDir() {
    static const std::filesystem::path* const dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("tarvik-crypt-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(WorkDir(), ec);
        });
        return new std::filesystem::path(d);
    }();
    return *dir;
}

// Never destroyed: script objects must not die after the reference-counting machinery has gone.
TStorageManager& Manager() {
    static TStorageManager* const manager = new TStorageManager(WorkDir().string());
    return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = (WorkDir() / "f.stx").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    try {
        Ref<TSLFileStorageObject> obj = New<TSLFileStorageObject>(Manager(), path, kAccessRead, false);
        obj->Read();
        if (obj->GetFormat() != kFormatASCII) Fail("a read left the format enciphered");
    } catch (const Exception&) {
    }

    // Enciphering then deciphering gives the bytes back, whatever they are.
    const std::string crypt_path = (WorkDir() / "c.stx").string();
    Ref<TSLCryptFile> out = New<TSLCryptFile>(crypt_path);
    out->Rewrite();
    out->SetCipher(true);
    out->WriteCryptHeader();
    out->WriteBlock(bytes.data(), bytes.size());
    out->Close();
    Ref<TSLCryptFile> in = New<TSLCryptFile>(crypt_path);
    in->Reset(TSLCharStream::kModeRead);
    if (in->DetectFormat() != kFormatEASCII) Fail("enciphered file without its marker");
    in->SetCipher(true);
    in->ReadCryptHeader();
    std::string back(bytes.size(), '\0');
    if (in->ReadBlock(back.data(), back.size()) != bytes.size() || back != bytes || !in->IsEof())
        Fail("deciphering did not give the bytes back");
    return 0;
}
