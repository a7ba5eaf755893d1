// "PackInst\Load.sct" checks the whole firmware file before it touches a controller: damaged
// records, checksums, segments and memory images are refused with the line or address and the
// reason, and the script never gets as far as the controller. Run by a headless tarvik without
// any device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace tarvik::testing {
namespace {

// The program path is fixed at build time through TARVIK_BIN_DIR.
const std::string kTarvik = TARVIK_BIN_DIR "/tarvik";

// One hex record with its checksum.
std::string Record(int type, int offset, const std::vector<int>& data) {
    static const char* digits = "0123456789ABCDEF";
    // Record bytes in order: data length, 16-bit offset high byte then low byte, type, then the
    // data. Each byte is written as two uppercase hex digits.
    std::vector<int> bytes{static_cast<int>(data.size()), offset >> 8, offset & 0xFF, type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    int sum = 0;
    std::string out = ":";
    for (int b : bytes) {
        out += digits[(b >> 4) & 15];
        out += digits[b & 15];
        sum += b;
    }
    // The checksum makes all bytes plus it sum to 0 modulo 256, and the outer % 256 turns a sum of
    // 0 into 00. For example, a sum of 0x1FA gives (256 - 250) % 256 = 6.
    const int check = (256 - sum % 256) % 256;
    out += digits[check >> 4];
    out += digits[check & 15];
    return out + "\r\n";
}

const std::string kBase = Record(4, 0, {0x00, 0x10});  // addresses from 0x100000
const std::string kData = Record(0, 0, {0xAA, 0xBB, 0xCC, 0xDD});
// Length 0, offset 0 and type 1 sum to 1, so the check is FF and the record reads ":00000001FF".
const std::string kEnd = Record(1, 0, {});

TEST(FirmwareFileCheck, DamagedFilesAreRefusedBeforeTheController) {
    std::string bad_sum = kData;
    // size-3 is the checksum's low digit, just before "\r\n". Switching it between '0' and another
    // digit keeps the record hex but breaks the sum.
    bad_sum[bad_sum.size() - 3] = bad_sum[bad_sum.size() - 3] == '0' ? '1' : '0';
    std::string not_hex = kData;
    // Index 10 is the low digit of the first data byte, so the record's length stays right.
    not_hex[10] = 'G';
    struct Case {
        const char* file;
        std::string content;
        std::string reason;
    };
    // The extension picks the check in either letter case, as .HX2 and .GR2 show. The unknown
    // extension is reported in upper case.
    const Case cases[] = {
        {"a.h86", kBase + bad_sum + kEnd, "line 2: checksum error"},
        {"a.h86", kBase + not_hex + kEnd, "line 2: not hexadecimal"},
        {"a.h86", "00000001FF\r\n", "line 1: not a hex record"},
        {"a.h86", kBase + ":0400\r\n" + kEnd, "line 2: not a hex record"},
        {"a.h86", kBase + kData, "the end record is missing"},
        {"a.h86", kBase + kEnd + kData, "line 3: data after the end record"},
        {"a.h86", kBase + Record(0x0A, 0, {1, 2}) + kEnd, "line 2: unknown record type 10"},
        {"a.hx2", Record(0, 0, {1, 2}) + kEnd, "segment at $00000000 outside the flash"},
        {"a.HX2", kBase + Record(0, 0, {1, 2, 3}) + kEnd, "not whole words at $00100000"},
        {"a.gr3", "[D /Type 'Other' /Segments [A ] ]", "not a memory image"},
        {"a.GR2", "[D /Type 'MemoryImage' /Segments [A [D /Address $100000 /Data 'G1' ] ] ]",
         "not hexadecimal at $00100000"},
        {"a.gr3", "[D /Type 'MemoryImage' /Segments [A [D /Address $100000 /Data 'ABC' ] ] ]",
         "odd number of hexadecimal digits at $00100000"},
        {"a.gr3", "[D /Type 'MemoryImage' /Segments [A [D /Data '0102' ] ] ]", "a segment without an address"},
        {"a.gr3", "[D /Type 'MemoryImage' /Segments [A ] ]", "the file holds no data"},
        {"a.gr3", "[D /Type 'MemoryImage' /Segments [A [D /Address $11FFFE /Data '0102030405060708' ] ] ]",
         "segment at $0011FFFE outside the flash"},
        {"a.bin", kBase + kData + kEnd, "unknown file extension .BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        TempDir work;
        work.Write(c.file, c.content);
        // Each case runs in a fresh directory. DeviceName is set and the file name is pushed
        // before Load.sct runs, with no -Simulate or COM option given.
        work.Write("install.sct", std::string("[B /DeviceName 'Box1' def '") + c.file +
                                      "' 'PackInst\\Load.sct' loadobj exec ]");
        const ProgramResult r = RunProgram(kTarvik, {"-NoForm", "-NoAuto", "-Script:" + (work / "install.sct")}, work);
        // Status 1, with the refusal and its reason in stderr.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Runtime error: File refused, nothing was written: " + c.reason), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("TalkInterface"), std::string::npos) << r.err;  // the controller was never reached
    }
    TempDir work;
    // A file that does not exist is refused through the same message.
    work.Write("install.sct", "[B /DeviceName 'Box1' def 'none.h86' 'PackInst\\Load.sct' loadobj exec ]");
    const ProgramResult r = RunProgram(kTarvik, {"-NoForm", "-NoAuto", "-Script:" + (work / "install.sct")}, work);
    EXPECT_NE(r.err.find("File refused, nothing was written: file not found: none.h86"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tarvik::testing
