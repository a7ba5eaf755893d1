// The build's bin folder as a program directory: every "archive://" name used by the program,
// its tools and its shipped scripts resolves there, and each packed archive holds exactly the
// files of its data folder, each decoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "platform/app_context.h"
#include "script/storage/archive.h"
#include "script/storage/storage_manager.h"

namespace tarvik::script {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // Binary mode copies the bytes unchanged, so line ends and escapes are scanned exactly as
    // stored.
    s << in.rdbuf();
    return s.str();
}

// name -> the file that uses it.
std::map<std::string, std::string> ArchiveNamesUsed() {
    const fs::path source(TARVIK_SOURCE_DIR);
    // The top-level "run" file is scanned along with every regular file under src, tools and data.
    std::vector<fs::path> files{source / "run"};
    for (const char* dir : {"src", "tools", "data"})
        for (const auto& e : fs::recursive_directory_iterator(source / dir))
            if (e.is_regular_file()) files.push_back(e.path());
    const std::regex pattern(R"re(archive://[^"'\s\])]+)re");
    std::map<std::string, std::string> names;
    for (const fs::path& file : files) {
        const std::string text = ReadText(file);
        const bool cpp = file.extension() == ".cpp" || file.extension() == ".h";
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
            std::string name = it->str();
            // In C++ string literals a "\" is written twice.
            if (cpp) name = std::regex_replace(name, std::regex(R"(\\\\)"), "\\");
            // emplace keeps the first file recorded for a name; later uses of the same name do not
            // replace it.
            names.emplace(name, file.string());
        }
    }
    return names;
}

class ShippedDataTest : public ::testing::Test {
protected:
    // Rooting the manager at the build's bin folder makes names resolve as they would in an
    // installed program.
    ShippedDataTest() : manager_(TARVIK_BIN_DIR) {
        manager_.AddStandardPlugins();
        storage_entry_.emplace(platform::Provide<script::TStorageManager>(manager_));
    }
    // manager_ is declared before storage_entry_, so the context entry is destroyed first, while
    // the manager it names still exists.
    TStorageManager manager_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> storage_entry_;
};

TEST_F(ShippedDataTest, EveryArchiveNameUsedResolvesInTheProgramDirectory) {
    const auto names = ArchiveNamesUsed();
    // Without this check, a scan that found no names would let the loop below pass with nothing
    // tested.
    EXPECT_FALSE(names.empty());
    for (const auto& [name, user] : names) {
        EXPECT_TRUE(manager_.ObjectExists(name)) << name << " (used in " << user << ")";
        // GetData decodes the object, so a name that exists but holds undecodable data also fails
        // here.
        EXPECT_NO_THROW(manager_.GetObject(name)->GetData()) << name;
    }
}

TEST_F(ShippedDataTest, EachArchiveHoldsItsDataFolder) {
    const fs::path data = fs::path(TARVIK_SOURCE_DIR) / "data/Archives";
    size_t archives = 0;
    for (const auto& dir : fs::directory_iterator(data)) {
        if (!dir.is_directory()) continue;
        ++archives;
        // Each folder under data/Archives, e.g. Config, must have a packed
        // bin/Archives/Config.sla.
        const fs::path packed = fs::path(TARVIK_BIN_DIR) / "Archives" / (dir.path().filename().string() + ".sla");
        ASSERT_TRUE(fs::exists(packed)) << packed;
        std::set<std::string> expected;
        for (const auto& f : fs::recursive_directory_iterator(dir.path()))
            if (f.is_regular_file()) {
                std::string name = fs::relative(f.path(), dir.path()).generic_string();
                // Archive entry names use backslashes, so a relative path such as Sub/x.stx is
                // expected as Sub\x.stx.
                std::replace(name.begin(), name.end(), '/', '\\');
                expected.insert(name);
            }
        // The archive is opened for reading only, so the shipped file is left untouched.
        Ref<TSLArchive> archive = New<TSLArchive>(manager_.Notation(), packed.string(), kAccessRead, false);
        std::set<std::string> found;
        for (int32_t i = 0; i < archive->GetCount(); ++i) {
            found.insert(archive->GetEntryAt(i)->GetName());
            // Each entry is decoded, not just listed, so a packed entry with bad data fails here.
            EXPECT_NO_THROW(archive->GetEntryAt(i)->GetData()) << archive->GetEntryAt(i)->GetName();
        }
        // The sets are compared without regard to order; a missing, extra or differently spelled
        // entry fails.
        EXPECT_EQ(found, expected) << packed;
    }
    // At least one data folder must exist, or the checks inside the loop never ran.
    EXPECT_GT(archives, 0u);
}

}  // namespace
}  // namespace tarvik::script
