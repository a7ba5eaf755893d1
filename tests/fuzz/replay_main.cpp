// Runs the decoder fuzz target without libFuzzer: over built-in tricky inputs and every file of
// the corpus folders given on the command line. Used as a test under GCC.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

// Declared with C linkage so that main can call the same entry point libFuzzer would; Feed ignores
// its return value, so a failing input shows only as a crash or an abort inside it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The length is passed separately from the data, so embedded NUL bytes, as in one of the tricky
// inputs, reach the target as they are.
void Feed(const std::string& text) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Concatenates n copies of s; n of zero or less gives an empty string. For example, Repeat("[A ",
// 2) is "[A [A ".
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The first four inputs sit at kMaxNesting: exactly that deep, one level deeper, nested
// dictionaries, and arrays that are never closed.
std::vector<std::string> TrickyInputs() {
    const int deepest = tarvik::script::kMaxNesting;
    return {
        Repeat("[A ", deepest) + Repeat("] ", deepest),
        Repeat("[A ", deepest + 1) + Repeat("] ", deepest + 1),
        Repeat("[D /k ", deepest) + "1" + Repeat(" ]", deepest),
        Repeat("[A ", deepest),
        "[A:self @self [D /up @1 ] ]",
        "[R:r [D:T /a @r ] [A @1 ] ]",
        "[A @" + std::string(400, '9') + " ]",
        std::string(100000, '1'),
        "1" + std::string(5000, '0') + "e-5000",
        "'" + std::string(70000, '@'),
        "[D " + Repeat("/k 1 ", 3) + "/K 2 ]",
        std::string("\0\b\t\n\r [A\0]", 11),
        "[A 1e]",
        "[A -]",
        "[A $]",
        "%",
        "/",
        "a.",
        "[A a: ]",
    };
}

}  // namespace

int main(int argc, char** argv) {
    size_t count = 0;
    for (const std::string& input : TrickyInputs()) {
        Feed(input);
        ++count;
    }
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        // A missing folder makes the iterator throw filesystem_error, which nothing here catches.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i]))
            if (entry.is_regular_file()) files.push_back(entry.path());
        // Directory iteration order is unspecified, so sorting makes every run feed the files in
        // the same order.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            Feed(std::string(std::istreambuf_iterator<char>(in), {}));
            ++count;
        }
    }
    // Reached only when no input crashed or aborted.
    std::printf("decoder_fuzz_replay: %zu inputs, no failure\n", count);
    return 0;
}
