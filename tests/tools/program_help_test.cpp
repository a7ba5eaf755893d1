// Every program answers --help with its usage on standard output and status 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads a whole file into one string for comparing or printing captured output.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Programs, AnswerHelpWithTheirUsageOnStandardOutput) {
    const auto dir = std::filesystem::temp_directory_path() / ("tarvik-help-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Program {
        const char* path;
        const char* name;
    };
    const Program programs[] = {
        {TARVIK_SIM_PATH, "tarvik-sim"}, {TARVIK_SCRIPT_PATH, "tarvik-script"}, {TARVIK_ARCHIVE_PATH, "tarvik-archive"}};
    for (const Program& p : programs) {
        // Paths are single-quoted for the shell; input from /dev/null gives a program that reads
        // end of file instead of a wait, and each ">" truncates the previous program's files.
        const std::string command = std::string("'") + p.path + "' --help >'" + (dir / "out").string() + "' 2>'" +
                                    (dir / "err").string() + "' </dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << p.name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << p.name;
        // rfind from position 0 matches only at the start, so the output must begin with "usage:
        // ", the program's name and a blank.
        EXPECT_EQ(ReadFile(dir / "out").rfind(std::string("usage: ") + p.name + " ", 0), 0u) << ReadFile(dir / "out");
        EXPECT_EQ(ReadFile(dir / "err"), "") << p.name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
