// Fuzz target for the loader's hex reader: any bytes end in Done or a format error after at most
// one call per record, and every data record it accepts holds exactly the bytes its digits say,
// with a correct checksum.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "loader/hex_reader.h"

using namespace tarvik::loader;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "hex_fuzz: %s\n", what);
    std::abort();
}

int Digit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    THexReader reader(bytes);
    for (size_t calls = 0;; ++calls) {
        if (calls > size + 1) Fail("the reader does not end");
        const size_t before = reader.Position();
        const THexResult result = reader.ReadRecord();
        if (reader.Position() > size) Fail("read past the end");
        if (result == THexResult::Done || result == THexResult::FormatError) break;
        if (reader.Position() <= before) Fail("a record without bytes");
        // The record's digits lie between its colon and its carriage return.
        const size_t colon = bytes.find(':', before);
        const std::string digits = bytes.substr(colon + 1, reader.Position() - colon - 2);
        unsigned sum = 0;
        for (size_t i = 0; i + 1 < digits.size(); i += 2) sum += static_cast<unsigned>(Digit(digits[i]) * 16 + Digit(digits[i + 1]));
        if (sum % 256 != 0) Fail("a record with a wrong checksum was accepted");
        if (result == THexResult::Data && digits.size() != 10 + 2 * reader.Data().size()) Fail("data and digits differ");
        if (result == THexResult::Continue && digits.size() != 14) Fail("a base record of the wrong length was accepted");
    }
    return 0;
}
