// The simulated controller's firmware image: the flash it starts with, the image record, a reset
// that restarts from flash (the same firmware, another one written over it, or a damaged image),
// start refusing a damaged image, and the image files the writer makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/controller/controller.h"
#include "sim/firmware/firmware_image.h"
#include "sim/firmware/image_files.h"
#include "support/temp_dir.h"

namespace tarvik::sim {
namespace {

const std::string kFirmwareDir = TARVIK_FIRMWARE_DIR;
const std::string kUpdateModel = std::string(TARVIK_SIM_MODELS_DIR) + "/tk40_v3s3.ini";

Bytes Le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}
Bytes Request(uint8_t command, uint32_t address, const Bytes& rest = {}) {
    Bytes request{command};
    for (uint8_t b : Le32(address)) request.push_back(b);
    request.insert(request.end(), rest.begin(), rest.end());
    return request;
}

std::string TreeName(Controller& c, uint8_t index) {
    const Bytes answer = c.Answer({0x88, 16, index});
    if (answer.size() < 3 || answer[1] != 0) return "status " + std::to_string(answer.size() > 1 ? answer[1] : -1);
    return std::string(answer.begin() + 3, answer.end());
}

// The RAM text of a string parameter, up to its first zero byte.
std::string TextParameter(Controller& c, uint16_t upid) {
    const Bytes answer = c.Answer({0x88, 1, static_cast<uint8_t>(upid), static_cast<uint8_t>(upid >> 8)});
    if (answer.size() < 2 || answer[1] != 0) return "status";
    std::string text(answer.begin() + 2, answer.end());
    return text.substr(0, text.find('\0'));
}

// Installs `segments` as an installer does over the wire: erases every sector they touch, then
// programs them in block writes of at most 200 bytes; answers the first status that is not 0.
uint8_t Install(Controller& c, const std::vector<ImageSegment>& segments) {
    const Memory& memory = c.GetMemory();
    const uint32_t sector_addresses = memory.Map().sector_bytes / memory.DataSize() * memory.AddrIncrement();
    for (const ImageSegment& s : segments) {
        const uint32_t last = memory.Advance(s.address, static_cast<uint32_t>(s.data.size()) - memory.DataSize());
        for (uint32_t a = s.address - (s.address - memory.Map().flash_base) % sector_addresses; a <= last;
             a += sector_addresses)
            if (uint8_t status = c.Answer(Request(0x23, a))[1]) return status;
    }
    for (const ImageSegment& s : segments)
        for (size_t at = 0; at < s.data.size(); at += 200) {
            Bytes piece(s.data.begin() + static_cast<std::ptrdiff_t>(at),
                        s.data.begin() + static_cast<std::ptrdiff_t>(std::min(s.data.size(), at + 200)));
            if (uint8_t status = c.Answer(Request(0x32, memory.Advance(s.address, static_cast<uint32_t>(at)), piece))[1])
                return status;
        }
    return 0;
}

Model UpdateModel() { return LoadModel(kUpdateModel, kFirmwareDir); }
std::string Release(const Model& m) { return ParameterStore(m.parameters).Text(kFirmwareTextUpid); }

TEST(SimImage, TheControllerStartsWithAWholeImage) {
    Controller c(DefaultModel(kFirmwareDir));
    const std::optional<FlashFirmware> firmware = ReadFlashFirmware(c.GetMemory(), 0x100000);
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->modules, (std::vector<std::string>{"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"}));
    EXPECT_EQ(firmware->release, "TK40 V3.2.0 ");
    // The record sits in the last two words of flash: length 8192, then the CRC.
    EXPECT_EQ(ImageRecordAddress(c.GetMemory()), 0x11FFFCu);
    const Bytes record = c.Answer(Request(0x30, 0x11FFFC, {8}));
    EXPECT_EQ(Bytes(record.begin() + 2, record.begin() + 6), Le32(8192));
    EXPECT_EQ(TreeName(c, 0), "OS_TK40_V2S4");
    EXPECT_EQ(TreeName(c, 3), "APP_TK40_V1S0");
    EXPECT_EQ(TreeName(c, 4), "status 5");
    EXPECT_EQ(c.Answer({0x20}), (Bytes{0x20, 0}));
    EXPECT_TRUE(c.StatusWord() & kProgramRunning);
}

TEST(SimImage, Crc32IsTheCommonOne) {
    const std::string check = "123456789";
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

TEST(SimImage, AResetWithTheSameFirmwareKeepsTheStoredValuesAndTheLogin) {
    Controller c(DefaultModel(kFirmwareDir));
    c.Answer({0x01, 'x'});
    // 4608 "Digital Inputs Polarity": ROM 9, RAM 3; the reset brings the ROM value back.
    ASSERT_EQ(c.Answer({0x89, 0, 0x00, 0x12, 9}), (Bytes{0x89, 0}));
    ASSERT_EQ(c.Answer({0x89, 1, 0x00, 0x12, 3}), (Bytes{0x89, 0}));
    EXPECT_EQ(c.Answer({0x22}), (Bytes{0x22, 0}));
    EXPECT_EQ(c.Answer({0x88, 1, 0x00, 0x12}), (Bytes{0x88, 0, 9}));
    EXPECT_TRUE(c.LoggedIn());
    EXPECT_EQ(c.LoginText(), "x");
}

TEST(SimImage, TheUpdateWrittenAndResetRunsItsModules) {
    Controller c(DefaultModel(kFirmwareDir));
    c.Answer({0x01});
    ASSERT_EQ(c.Answer({0x89, 2, 0xC0, 0x0C, 'p', 'w'}), (Bytes{0x89, 0}));  // 3264 the USER password
    ASSERT_EQ(c.Answer({0x89, 0, 0x00, 0x12, 9}), (Bytes{0x89, 0}));         // 4608, kept by the update
    const Model update = UpdateModel();
    ASSERT_EQ(Install(c, BuildFirmwareImage(update, Release(update))), 0);
    // Written, not yet restarted: the running firmware is the old one.
    EXPECT_EQ(TreeName(c, 1), "MC_TK40_V3S2");
    EXPECT_EQ(c.Answer({0x22}), (Bytes{0x22, 0}));
    EXPECT_EQ(TreeName(c, 1), "MC_TK40_V3S3");
    EXPECT_EQ(c.RunningModules().size(), 4u);
    EXPECT_EQ(TextParameter(c, 1060), "TK40 V3.3.0 ");
    EXPECT_EQ(TextParameter(c, 1120), "MC_TK40_V3S3");
    EXPECT_EQ(TextParameter(c, 5038), "TK40 V3.3.0 ");  // the update's own release parameter
    EXPECT_EQ(TextParameter(c, 3264), "pw");
    EXPECT_EQ(c.Answer({0x88, 1, 0x00, 0x12}), (Bytes{0x88, 0, 9}));
    const Bytes firmware_text = c.Answer({0x30, 0x48, 0x07, 0x20, 0x20});
    EXPECT_EQ(std::string(firmware_text.begin() + 2, firmware_text.begin() + 14), "TK40 V3.3.0 ");
    EXPECT_TRUE(c.LoggedIn());
    EXPECT_EQ(c.Answer({0x20}), (Bytes{0x20, 0}));
}

TEST(SimImage, ADamagedImageDoesNotStartAndAResetLeavesNoModules) {
    struct Case {
        const char* what;
        uint32_t address;  // a sector to erase, or a word to clear bits of
        bool erase;
    };
    const Case cases[] = {
        {"the information list erased", 0x100000, true},
        {"the program erased", 0x102800, true},
        {"the record erased", 0x11FFFC, true},
        {"one program word changed", 0x102100, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Controller c(DefaultModel(kFirmwareDir));
        c.Answer({0x01});
        const Bytes change = k.erase ? Request(0x23, k.address) : Request(0x12, k.address, {0x00, 0x00});
        ASSERT_EQ(c.Answer(change)[1], 0);
        EXPECT_EQ(c.Answer({0x20}), (Bytes{0x20, kNoFirmware}));
        EXPECT_FALSE(c.StatusWord() & kProgramRunning);
        EXPECT_EQ(c.Answer({0x22}), (Bytes{0x22, 0}));
        EXPECT_TRUE(c.RunningModules().empty());
        EXPECT_EQ(TreeName(c, 0), "status 5");
        EXPECT_EQ(c.Answer({0x20}), (Bytes{0x20, kNoFirmware}));
        EXPECT_TRUE(c.LoggedIn());
        // Installing a whole image again repairs it.
        const Model base = DefaultModel(kFirmwareDir);
        ASSERT_EQ(Install(c, BuildFirmwareImage(base, Release(base))), 0);
        EXPECT_EQ(c.Answer({0x22}), (Bytes{0x22, 0}));
        EXPECT_EQ(TreeName(c, 1), "MC_TK40_V3S2");
        EXPECT_EQ(TextParameter(c, 1060), "TK40 V3.2.0 ");
        EXPECT_EQ(c.Answer({0x20}), (Bytes{0x20, 0}));
    }
}

TEST(SimImage, OtherGeometriesHoldTheirImageToo) {
    for (const char* model : {"byte_addressed.ini", "long_words.ini"}) {
        SCOPED_TRACE(model);
        const Model m = LoadModel(std::string(TARVIK_SIM_MODELS_DIR) + "/" + model, kFirmwareDir);
        Controller c(m);
        ASSERT_TRUE(ReadFlashFirmware(c.GetMemory(), m.flash_base));
        EXPECT_EQ(c.Answer({0x20}), (Bytes{0x20, 0}));
        ASSERT_EQ(c.Answer(Request(0x23, m.flash_base))[1], 0);
        EXPECT_EQ(c.Answer({0x20}), (Bytes{0x20, kNoFirmware}));
    }
}

// The spare flash region lies in flash, holds none of the image and reads erased on every
// geometry, so the shipped example hex file can be loaded without erasing first.
TEST(SimImage, TheSpareFlashRegionStaysErased) {
    for (const char* model : {"", "byte_addressed.ini", "long_words.ini"}) {
        SCOPED_TRACE(model);
        const Model m = *model ? LoadModel(std::string(TARVIK_SIM_MODELS_DIR) + "/" + model, kFirmwareDir)
                               : DefaultModel(kFirmwareDir);
        Controller c(m);
        const Memory& memory = c.GetMemory();
        if (!*model) {
            EXPECT_EQ(memory.SpareBegin(), 0x110000u);
            EXPECT_EQ(memory.SpareEnd(), 0x118000u);
        }
        for (const ImageSegment& s : BuildFirmwareImage(m, Release(m)))
            EXPECT_TRUE(memory.Advance(s.address, static_cast<uint32_t>(s.data.size())) <= memory.SpareBegin() ||
                        s.address >= memory.SpareEnd())
                << std::hex << s.address;
        Bytes spare;
        ASSERT_EQ(memory.Read(memory.SpareBegin(), memory.Map().spare_bytes, spare), 0);
        EXPECT_EQ(spare, Bytes(memory.Map().spare_bytes, 0xFF));
    }
}

// The hex image read back the way the program's loader reads it: device addresses, extended
// linear address records, checksums that add up to 0, the end record last.
TEST(SimImage, TheHexImageHoldsTheSegmentsAtTheirAddresses) {
    const Model m = DefaultModel(kFirmwareDir);
    const std::vector<ImageSegment> segments = BuildFirmwareImage(m, Release(m));
    ASSERT_EQ(segments.size(), 3u);  // information list, program, record
    const std::string text = HexImageText(segments, m.data_size, m.addr_increment);
    std::vector<ImageSegment> read;
    uint32_t base = 0, end_records = 0, next = 0;
    for (size_t at = 0; at < text.size();) {
        ASSERT_EQ(text[at], ':');
        const size_t eol = text.find("\r\n", at);
        ASSERT_NE(eol, std::string::npos);
        Bytes record;
        for (size_t i = at + 1; i + 1 < eol; i += 2)
            record.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        uint8_t sum = 0;
        for (uint8_t b : record) sum = static_cast<uint8_t>(sum + b);
        EXPECT_EQ(sum, 0) << text.substr(at, eol - at);
        ASSERT_EQ(record.size(), record[0] + 5u);
        const uint32_t address = base + static_cast<uint32_t>(record[1] << 8 | record[2]);
        if (record[3] == 4) base = static_cast<uint32_t>(record[4] << 8 | record[5]) << 16;
        if (record[3] == 1) ++end_records;
        if (record[3] == 0) {
            if (read.empty() || address != next) read.push_back({address, {}});
            read.back().data.insert(read.back().data.end(), record.begin() + 4, record.end() - 1);
            next = address + record[0] / m.data_size * m.addr_increment;
        }
        at = eol + 2;
    }
    EXPECT_EQ(end_records, 1u);
    ASSERT_EQ(read.size(), segments.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].address, segments[i].address);
        EXPECT_EQ(read[i].data, segments[i].data);
    }
}

TEST(SimImage, TheWriterWritesEachFormatAndRefusesOthers) {
    testing::TempDir dir;
    const Model m = DefaultModel(kFirmwareDir);
    const std::string hex = (dir.Path() / "a.hx2").string(), notation = (dir.Path() / "a.GR3").string();
    WriteImageFile(m, hex);
    WriteImageFile(m, notation);
    const std::vector<ImageSegment> segments = BuildFirmwareImage(m, Release(m));
    EXPECT_EQ(platform::ReadWholeFile(hex), HexImageText(segments, m.data_size, m.addr_increment));
    const std::string gr3 = platform::ReadWholeFile(notation);
    EXPECT_NE(gr3.find("[D /Type 'MemoryImage' /Segments [A"), std::string::npos);
    EXPECT_NE(gr3.find("[D /Address $102000 /Data '"), std::string::npos);
    EXPECT_THROW(WriteImageFile(m, (dir.Path() / "a.bin").string()), Exception);
}

}  // namespace
}  // namespace tarvik::sim
