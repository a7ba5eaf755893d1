// The simulated memory: word geometry per model, the memory map, and flash that behaves like flash.
#include <gtest/gtest.h>

#include "sim/controller/controller.h"
#include "sim/controller/memory.h"
#include "sim/wire/session.h"

namespace tarvik::sim {
namespace {

Bytes Le(uint32_t value, size_t size) {
    Bytes out;
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The answer telegrams of one request, with the times they are due.
struct Answers {
    explicit Answers(Model model)
        : controller(std::move(model)),
          session(controller, {}, [this](const Bytes& frame, int64_t due) {
              telegrams.emplace_back(frame.begin() + 3, frame.end());
              dues.push_back(due);
          }) {}
    Bytes Ask(const Bytes& request) {
        telegrams.clear();
        dues.clear();
        Bytes frame = EncodeFrame(request);
        session.Feed(frame.data(), frame.size(), 0);
        return telegrams.empty() ? Bytes{} : telegrams.back();
    }
    Controller controller;
    Session session;
    std::vector<Bytes> telegrams;
    std::vector<int64_t> dues;
};

TEST(SimMemory, WordsSpanTheirAddressesInEveryShippedModel) {
    struct Case {
        const char* file;
        uint8_t data_size, addr_increment, max_telegram;
    };
    const Case cases[] = {
        {"", 2, 1, 255},
        {TARVIK_SIM_MODELS_DIR "/byte_addressed.ini", 2, 2, 255},
        {TARVIK_SIM_MODELS_DIR "/long_words.ini", 4, 2, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Model model = *c.file ? LoadModel(c.file) : DefaultModel();
        ASSERT_EQ(model.data_size, c.data_size);
        ASSERT_EQ(model.addr_increment, c.addr_increment);
        ASSERT_EQ(model.max_telegram, c.max_telegram);
        Answers a(model);
        const size_t d = c.data_size;
        // Two words written one after the other land back to back in a block read.
        const uint32_t first = 0x100, second = first + c.addr_increment;
        EXPECT_EQ(a.Ask(Cat(Cat({0x11}, Le(first, 4)), Le(0x11223344, d))), (Bytes{0x11, 0}));
        EXPECT_EQ(a.Ask(Cat(Cat({0x11}, Le(second, 4)), Le(0x55667788, d))), (Bytes{0x11, 0}));
        Bytes block = a.Ask(Cat(Cat({0x30}, Le(first, 4)), {static_cast<uint8_t>(2 * d)}));
        EXPECT_EQ(block, Cat(Cat({0x30, 0}, Le(0x11223344, d)), Le(0x55667788, d)));
        // A block write is read back word by word at the addresses the words span.
        EXPECT_EQ(a.Ask(Cat(Cat({0x31}, Le(0x200, 4)), Cat(Le(0xA1A2A3A4, d), Le(0xB1B2B3B4, d)))), (Bytes{0x31, 0}));
        EXPECT_EQ(a.Ask(Cat({0x10}, Le(0x200 + c.addr_increment, 4))), Cat({0x10, 0}, Le(0xB1B2B3B4, d)));
        // Off a word boundary: refused.
        if (c.addr_increment > 1) {
            EXPECT_EQ(a.Ask(Cat({0x10}, Le(first + 1, 4))), (Bytes{0x10, kBadAddress}));
            EXPECT_EQ(a.Ask(Cat(Cat({0x31}, Le(first + 1, 4)), Le(0, d))), (Bytes{0x31, kBadAddress}));
        }
        // RAM is 512 KiB from 0: its last word answers, the next address does not.
        const uint32_t ram_words = 512 * 1024 / c.data_size;
        const uint32_t last = (ram_words - 1) * c.addr_increment;
        EXPECT_EQ(a.Ask(Cat({0x10}, Le(last, 4))).at(1), 0);
        EXPECT_EQ(a.Ask(Cat({0x10}, Le(last + c.addr_increment, 4))), (Bytes{0x10, kBadAddress}));
        // Flash is 256 KiB from the flash base; its last 8 bytes hold the firmware image's record,
        // the word before them is erased.
        const uint32_t flash_last = 0x100000 + (256 * 1024 / c.data_size - 1) * c.addr_increment;
        const uint32_t below_record = flash_last - 8 / c.data_size * c.addr_increment;
        EXPECT_EQ(a.Ask(Cat({0x10}, Le(flash_last, 4))).at(1), 0);
        EXPECT_EQ(a.Ask(Cat({0x10}, Le(below_record, 4))), Cat({0x10, 0}, Le(0xFFFFFFFF, d)));
        EXPECT_EQ(a.Ask(Cat({0x10}, Le(flash_last + c.addr_increment, 4))), (Bytes{0x10, kBadAddress}));
    }
}

TEST(SimMemory, FlashIsErasedBySectorAndProgrammingOnlyClearsBits) {
    Model model = DefaultModel();
    model.flash_time_ms = 0;  // answers at once
    Answers a(model);
    Memory& memory = a.controller.GetMemory();
    const uint32_t base = 0x110000;  // a sector well after the information list
    // 0x0F then 0x05 clears bits; 0x0F again would set one: refused, nothing changed.
    EXPECT_EQ(a.Ask(Cat(Cat({0x32}, Le(base, 4)), {0x0F, 0xF0})), (Bytes{0x32, 0}));
    EXPECT_EQ(a.Ask(Cat(Cat({0x12}, Le(base, 4)), {0x05, 0x30})), (Bytes{0x12, 0}));
    EXPECT_EQ(a.telegrams.size(), 1u) << "FlashTime 0 answers at once";
    EXPECT_EQ(a.Ask(Cat(Cat({0x32}, Le(base, 4)), {0x0F, 0x00, 0x00, 0x00})), (Bytes{0x32, kFlashNotErased}));
    Bytes read;
    ASSERT_EQ(memory.Read(base, 4, read), 0);
    EXPECT_EQ(read, (Bytes{0x05, 0x30, 0xFF, 0xFF}));
    // RAM copied to flash follows the same rule.
    ASSERT_EQ(memory.Write(0x10, Bytes{0xFF, 0xFF}.data(), 2), 0);
    EXPECT_EQ(a.Ask(Cat(Cat(Cat({0x33}, Le(0x10, 4)), Le(base, 4)), Le(2, 2))), (Bytes{0x33, kFlashNotErased}));
    // Erase: the whole 4 KiB sector (2048 addresses of 2-byte words) and nothing beyond it.
    ASSERT_TRUE(memory.Load(base + 2048, Bytes{0x12, 0x34}.data(), 2));
    ASSERT_TRUE(memory.Load(base + 2047, Bytes{0x00, 0x00}.data(), 2));
    EXPECT_EQ(a.Ask(Cat({0x23}, Le(base + 100, 4))), (Bytes{0x23, 0}));
    read.clear();
    ASSERT_EQ(memory.Read(base, 2, read), 0);
    ASSERT_EQ(memory.Read(base + 2047, 4, read), 0);
    EXPECT_EQ(read, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34}));
    EXPECT_EQ(a.Ask(Cat(Cat(Cat({0x33}, Le(0x10, 4)), Le(base, 4)), Le(2, 2))), (Bytes{0x33, 0}));
    // Flash commands outside flash, RAM commands on flash.
    EXPECT_EQ(a.Ask(Cat(Cat({0x32}, Le(0x10, 4)), {0, 0})), (Bytes{0x32, kBadAddress}));
    EXPECT_EQ(a.Ask(Cat({0x23}, Le(0x10, 4))), (Bytes{0x23, kBadAddress}));
    EXPECT_EQ(a.Ask(Cat(Cat({0x31}, Le(base, 4)), {0, 0})), (Bytes{0x31, kBadAddress}));
}

TEST(SimMemory, LongFlashJobsRepeatStillWorkingEveryTenSeconds) {
    struct Case {
        uint32_t flash_ms;
        std::vector<int64_t> dues;  // of every answer, the final one last
    };
    const Case cases[] = {
        {0, {0}},
        {20, {0, 20'000}},
        {10'000, {0, 10'000'000}},
        {25'000, {0, 10'000'000, 20'000'000, 25'000'000}},
    };
    for (const Case& c : cases) {
        Model model = DefaultModel();
        model.flash_time_ms = c.flash_ms;
        Answers a(model);
        EXPECT_EQ(a.Ask(Cat({0x23}, Le(0x100000, 4))), (Bytes{0x23, 0}));
        EXPECT_EQ(a.dues, c.dues) << c.flash_ms;
        for (size_t i = 0; i + 1 < a.telegrams.size(); ++i) EXPECT_EQ(a.telegrams[i], (Bytes{0x23, kStillWorking}));
    }
}

TEST(SimMemory, TextAreaAndLoadOutsideTheMap) {
    Memory memory(4, 2);
    EXPECT_EQ(memory.Map().text_base, 0x80000u);
    EXPECT_EQ(memory.WriteText(0x80001, reinterpret_cast<const uint8_t*>("abc"), 4), 0);  // one character per address
    Bytes text;
    EXPECT_EQ(memory.ReadText(0x80001, 2, text), 0);
    EXPECT_EQ(text, (Bytes{'a', 'b'}));
    EXPECT_EQ(memory.WriteText(0x80000 + 4095, reinterpret_cast<const uint8_t*>("ab"), 2), kBadAddress);
    EXPECT_FALSE(memory.Load(0xF0000, Bytes{1}.data(), 1));
    EXPECT_EQ(memory.Advance(0x100000, 136), 0x100000u + 68);
}

TEST(SimMemory, ACutAnswerKeepsCommandAndStatus) {
    Bytes out;
    Controller controller;
    Session::Options options;
    options.faults = ParseFaults("cut=30:3");
    Session session(controller, options, [&](const Bytes& frame, int64_t) { out.assign(frame.begin() + 3, frame.end()); });
    Bytes request = EncodeFrame({0x30, 0, 0, 0, 0, 4});
    session.Feed(request.data(), request.size(), 0);
    EXPECT_EQ(out, (Bytes{0x30, 0, 0}));
    request = EncodeFrame({0x30, 0, 0, 0, 0x7F, 4});  // a refusal stays whole
    session.Feed(request.data(), request.size(), 0);
    EXPECT_EQ(out, (Bytes{0x30, kBadAddress}));
}

}  // namespace
}  // namespace tarvik::sim
