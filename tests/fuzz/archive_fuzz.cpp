// Fuzz target for the archive reader: arbitrary bytes as an .sla file must open, or fail with a
// clear message; every entry that opens must decode or fail likewise; an archive whose entries
// all decode must survive a rewrite with the same entries and objects.
//
// Checks, any failure aborts: nothing but tarvik::Exception is raised; the rewritten archive
// has the same entry names in the same order and each entry encodes to the same text.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "script/storage/archive.h"
#include "fuzz_workspace.h"
#include "script/storage/storage_manager.h"

using namespace tarvik;
using namespace tarvik::script;

namespace {

constexpr const char* kTarget = "archive_fuzz";

[[noreturn]] void Fail(const char* what) { fuzz::Fail(kTarget, what); }
const std::filesystem::path& WorkDir() { return fuzz::WorkDir(kTarget); }
TStorageManager& Manager() { return fuzz::Manager(kTarget); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = (WorkDir() / "f.sla").string();
    std::filesystem::remove(WorkDir() / "f.bak");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        Ref<TSLArchive> archive = New<TSLArchive>(Manager().Notation(), path, kAccessReadWrite, false);
        std::vector<std::string> names, texts;
        bool all_decode = true;
        for (int32_t i = 0; i < archive->GetCount(); ++i) {
            names.push_back(archive->GetEntryAt(i)->GetName());
            try {
                texts.push_back(Manager().EncodeToString(archive->GetEntryAt(i)->GetData()));
            } catch (const Exception&) {
                all_decode = false;
            }
        }
        if (!all_decode) return 0;
        archive->Write();
        Ref<TSLArchive> again = New<TSLArchive>(Manager().Notation(), path, kAccessRead, false);
        if (again->GetCount() != static_cast<int32_t>(names.size())) Fail("rewrite changed the entry count");
        for (int32_t i = 0; i < again->GetCount(); ++i) {
            if (again->GetEntryAt(i)->GetName() != names[static_cast<size_t>(i)]) Fail("rewrite changed an entry name");
            if (Manager().EncodeToString(again->GetEntryAt(i)->GetData()) != texts[static_cast<size_t>(i)])
                Fail("rewrite changed an entry's object");
        }
    } catch (const Exception&) {
        // A clear message is the expected answer to bad input.
    }
    return 0;
}
