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
#include "fuzz_workspace.h"
#include "script/storage/storage_manager.h"

using namespace tarvik;
using namespace tarvik::script;

namespace {

constexpr const char* kTarget = "crypt_fuzz";

[[noreturn]] void Fail(const char* what) { fuzz::Fail(kTarget, what); }
const std::filesystem::path& WorkDir() { return fuzz::WorkDir(kTarget); }
TStorageManager& Manager() { return fuzz::Manager(kTarget); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = (WorkDir() / "f.stx").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    try {
        Ref<TSLFileStorageObject> obj = New<TSLFileStorageObject>(Manager().Notation(), path, kAccessRead, false);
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
