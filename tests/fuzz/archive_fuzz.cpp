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
#include "script/storage/storage_manager.h"

using namespace tarvik;
using namespace tarvik::script;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "archive_fuzz: %s\n", what);
    std::abort();
}

// Outlives the exit handler that removes it.
const std::filesystem::path& WorkDir() {
    static const std::filesystem::path* const dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("tarvik-archive-fuzz-" + std::to_string(::getpid()));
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
    const std::string path = (WorkDir() / "f.sla").string();
    std::filesystem::remove(WorkDir() / "f.bak");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        Ref<TSLArchive> archive = New<TSLArchive>(Manager(), path, kAccessReadWrite, false);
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
        Ref<TSLArchive> again = New<TSLArchive>(Manager(), path, kAccessRead, false);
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
