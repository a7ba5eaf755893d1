// The simulated controller running firmware modules from their descriptions: the information list
// in flash and its walk, parameters by UPID with their statuses, reset, the login texts, and the
// model files beside the default.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "sim/controller/controller.h"
#include "sim/firmware/firmware_descriptions.h"
#include "sim/wire/pty_runner.h"
#include "sim/wire/session.h"
#include "support/temp_dir.h"

namespace tarvik::sim {
namespace {

const std::string kFirmwareDir = TARVIK_FIRMWARE_DIR;
const std::string kModelsDir = TARVIK_SIM_MODELS_DIR;

Bytes Upid(uint8_t command, uint8_t mode, uint16_t upid, Bytes value = {}) {
    Bytes request{command, mode, static_cast<uint8_t>(upid), static_cast<uint8_t>(upid >> 8)};
    request.insert(request.end(), value.begin(), value.end());
    return request;
}

struct Node {
    uint32_t address;
    uint16_t type;
    std::string tree_name;
    uint32_t start;
    uint16_t version, sub_version;
};

Bytes Le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}
Bytes Request(uint8_t command, uint32_t address, const Bytes& rest) {
    Bytes request{command};
    for (uint8_t b : Le32(address)) request.push_back(b);
    request.insert(request.end(), rest.begin(), rest.end());
    return request;
}

// Walks the information list as the program does: from the flash base, each next search at the
// node's address + size / DataSize * AddrIncrement, each node read in blocks of whole words that
// fit a telegram.
std::vector<Node> Walk(Controller& c) {
    const Model& m = c.GetModel();
    const size_t block_bytes = std::min<size_t>(100, (m.max_telegram - 2u) / m.data_size * m.data_size);
    std::vector<Node> nodes;
    uint32_t key = m.flash_base;
    for (int guard = 0; guard < 300; ++guard) {
        const Bytes found = c.Answer(Request(0x25, key, {0}));
        if (found[1] != 0) {
            EXPECT_EQ(found, (Bytes{0x25, kBadAddress}));  // the end: a controller status
            break;
        }
        const uint32_t address = found[2] | found[3] << 8 | found[4] << 16 | static_cast<uint32_t>(found[5]) << 24;
        const uint16_t size = static_cast<uint16_t>(found[7] | found[8] << 8);
        EXPECT_EQ(size, 136);
        Bytes node;
        while (node.size() < size) {
            const uint32_t at = static_cast<uint32_t>(address + node.size() / m.data_size * m.addr_increment);
            const uint8_t count = static_cast<uint8_t>(std::min<size_t>(block_bytes, size - node.size()));
            const Bytes block = c.Answer(Request(0x30, at, {count}));
            EXPECT_EQ(block.size(), 2u + count);
            if (block.size() != 2u + count) return nodes;
            node.insert(node.end(), block.begin() + 2, block.end());
        }
        auto number = [&](size_t position, size_t bytes) {  // 1-based
            uint32_t v = 0;
            for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(node[position - 1 + i]) << (8 * i);
            return v;
        };
        std::string tree(node.begin() + 74, node.end());
        tree = tree.substr(0, tree.find('\0'));
        nodes.push_back({address, static_cast<uint16_t>(number(5, 2)), tree, number(29, 4),
                         static_cast<uint16_t>(number(45, 2)), static_cast<uint16_t>(number(47, 2))});
        EXPECT_EQ(found[6], nodes.back().type);
        key = address + size / m.data_size * m.addr_increment;
    }
    return nodes;
}

std::vector<std::string> TreeNames(const std::vector<Node>& nodes) {
    std::vector<std::string> names;
    for (const Node& n : nodes)
        if (n.type == 5) names.push_back(n.tree_name);
    return names;
}

std::string LoginText(Controller& c, const Bytes& read) {
    const Bytes answer = c.Answer(read);
    std::string text(answer.begin() + 2, answer.end());
    text = text.substr(0, text.find_first_of(std::string("\0\xFF", 2)));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}
const Bytes kFirmwareRead{0x30, 0x48, 0x07, 0x20, 0x20};
const Bytes kUserPasswordRead{0x50, 0x19, 0xE8, 0x5D};

TEST(SimFirmware, TheDefaultModelRunsFourModulesListedInFlash) {
    Controller c(DefaultModel(kFirmwareDir));
    const std::vector<Node> nodes = Walk(c);
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[0].type, 2);
    EXPECT_EQ(nodes[0].address, 0x100000u);
    EXPECT_EQ(nodes[0].start, 0x00102000u);  // the program start, 1056768
    EXPECT_EQ(TreeNames(nodes), (std::vector<std::string>{"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"}));
    EXPECT_EQ(nodes[2].version, 3);
    EXPECT_EQ(nodes[2].sub_version, 2);
    EXPECT_EQ(LoginText(c, kFirmwareRead), "TK40 V3.2.0");
    EXPECT_EQ(LoginText(c, kUserPasswordRead), "");
    // The parameters of all four descriptions.
    for (uint16_t upid : {1, 1060, 4352, 16386, 32771, 65534})
        EXPECT_EQ(c.Answer(Upid(0x88, 1, upid))[1], 0) << upid;
}

// The list lies in flash whatever the word geometry: found node after node at the addresses its
// words span, and what flash writes and erases leave is what the walk finds.
TEST(SimFirmware, TheListIsWalkedInEveryGeometryAndFollowsTheFlash) {
    for (const char* file : {"", "/byte_addressed.ini", "/long_words.ini"}) {
        SCOPED_TRACE(file);
        Controller c(*file ? LoadModel(kModelsDir + file, kFirmwareDir) : DefaultModel(kFirmwareDir));
        const Model& m = c.GetModel();
        const uint32_t node_addresses = 136 / m.data_size * m.addr_increment;
        std::vector<Node> nodes = Walk(c);
        ASSERT_EQ(nodes.size(), 5u);
        for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].address, m.flash_base + i * node_addresses) << i;
        EXPECT_EQ(nodes[0].start, kProgramStart);
        EXPECT_EQ(TreeNames(nodes).back(), "APP_TK40_V1S0");
        // A key inside a node finds the next one.
        Bytes next{0x25, 0};
        for (uint8_t b : Le32(nodes[2].address)) next.push_back(b);
        next.insert(next.end(), {5, 136, 0});
        EXPECT_EQ(c.Answer(Request(0x25, nodes[1].address + m.addr_increment, {0})), next);

        // Programming clears bits of a node's type: 5 becomes 4, and back to 5 is refused.
        const uint32_t type_word = nodes[1].address + 4 / m.data_size * m.addr_increment;
        Bytes word = c.Answer(Request(0x10, type_word, {}));
        ASSERT_EQ(word.size(), 2u + m.data_size);
        word.erase(word.begin(), word.begin() + 2);
        word[0] = 4;
        EXPECT_EQ(c.Answer(Request(0x12, type_word, word)), (Bytes{0x12, 0}));
        EXPECT_EQ(Walk(c).at(1).type, 4);
        word[0] = 5;
        EXPECT_EQ(c.Answer(Request(0x12, type_word, word)), (Bytes{0x12, kFlashNotErased}));
        // Erasing the sector takes the whole list; a program node programmed there is all it finds.
        EXPECT_EQ(c.Answer(Request(0x23, m.flash_base, {})), (Bytes{0x23, 0}));
        EXPECT_EQ(c.Answer(Request(0x25, 0, {0})), (Bytes{0x25, kBadAddress}));
        Bytes program_type(m.data_size, 0xFF);
        program_type[0] = 2;
        if (m.data_size > 1) program_type[1] = 0;
        EXPECT_EQ(c.Answer(Request(0x12, m.flash_base + 4 / m.data_size * m.addr_increment, program_type)), (Bytes{0x12, 0}));
        nodes = Walk(c);
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].type, 2);
    }
}

TEST(SimFirmware, ParameterStatusesLimitsAndReset) {
    Controller c(DefaultModel(kFirmwareDir));
    struct Case {
        Bytes request;
        Bytes answer;
    };
    const Case cases[] = {
        {Upid(0x88, 0, 1), {0x88, 0, 0x02, 0x03}},                           // 770, from ROM
        {Upid(0x88, 0, 8), {0x88, 0, 0xA0, 0x0F}},                           // 4000
        {Upid(0x88, 0, 4609), {0x88, 0, 0xFF, 0xFF}},                        // -1
        {Upid(0x88, 1, 4608), {0x88, 0, 5}},
        {Upid(0x88, 0, 6000), {0x88, kUnknownUpid}},                         // kept free
        {Upid(0x88, 0, 2), {0x88, kUnknownUpid}},                            // a directory holds no value
        {Upid(0x88, 2, 1), {0x88, kBadLength}},
        {Upid(0x89, 2, 1, {1, 3}), {0x89, kAccessRefused}},                  // a constant
        {Upid(0x89, 2, 4608, {1, 0}), {0x89, kBadLength}},                   // UInt8 takes one byte
        {Upid(0x89, 2, 4352, {0x01, 0x94, 0x35, 0x77}), {0x89, kOutsideLimits}},  // 2000000001
        {Upid(0x89, 2, 4352, {0x00, 0x94, 0x35, 0x77}), {0x89, 0}},               // 2000000000
        {Upid(0x89, 1, 4352, {0x00, 0x6C, 0xCA, 0x88}), {0x89, 0}},               // -2000000000, RAM only
        {Upid(0x89, 1, 4352, {0xFF, 0x6B, 0xCA, 0x88}), {0x89, kOutsideLimits}},  // one below
        {Upid(0x88, 1, 4352), {0x88, 0, 0x00, 0x6C, 0xCA, 0x88}},
        {Upid(0x88, 0, 4352), {0x88, 0, 0x00, 0x94, 0x35, 0x77}},
        {Upid(0x89, 2, 4609, {0x00, 0x80}), {0x89, 0}},                           // -32768 fits SInt16
        {Upid(0x89, 1, 1000, {'A', 'x', 'i', 's', ' ', '2'}), {0x89, 0}},         // texts up to MaxSize
        {Upid(0x89, 1, 1000, Bytes(33, 'x')), {0x89, kBadLength}},
        {{0x22}, {0x22, 0}},                                                      // reset: RAM takes ROM
        {Upid(0x88, 1, 4352), {0x88, 0, 0x00, 0x94, 0x35, 0x77}},
    };
    for (const Case& k : cases) EXPECT_EQ(c.Answer(k.request), k.answer) << int(k.request[0]) << " " << int(k.request[2] | k.request[3] << 8);
    // A text reads in its full size, zeros after the value; the name written went with the reset.
    Bytes name{0x88, 0, 'T', 'K', '4', '0', ' ', 'A', 'x', 'i', 's'};
    name.resize(2 + 32, 0);
    EXPECT_EQ(c.Answer(Upid(0x88, 1, 1000)), name);
}

TEST(SimFirmware, ChoicesTakeOnlyTheirMembersValues) {
    Controller c(DefaultModel(kFirmwareDir));
    // "Baud Rate" of the serial port: an enumeration with the values 0 to 4.
    const Model& m = c.GetModel();
    const SimParameter* baud = nullptr;
    for (const SimParameter& p : m.parameters)
        if (p.choices == std::vector<int64_t>{0, 1, 2, 3, 4}) baud = &p;
    ASSERT_NE(baud, nullptr);
    EXPECT_EQ(c.Answer(Upid(0x89, 2, baud->upid, {4, 0})), (Bytes{0x89, 0}));
    EXPECT_EQ(c.Answer(Upid(0x89, 2, baud->upid, {5, 0})), (Bytes{0x89, kOutsideLimits}));
}

TEST(SimFirmware, LoginTextsAreParameterValues) {
    // A password written by UPID is the one the login reads next.
    Controller c(ModelFromText("[D /Parameters [A [D /UPID 3269 /Ram 'svc' /Rom 'svc' ] ] ]", kFirmwareDir));
    EXPECT_EQ(c.Answer(Upid(0x89, 2, 3264, {'u', 's', 'r'})), (Bytes{0x89, 0}));
    EXPECT_EQ(LoginText(c, kUserPasswordRead), "usr");
    EXPECT_EQ(LoginText(c, {0x00, 0x33, 0xA8, 0x3F}), "svc");
    // The older keys set the same parameters.
    Controller d(ModelFromText("[D /Firmware 'FW 9' /Passwords [D /USER 'u1' ] ]", kFirmwareDir));
    EXPECT_EQ(LoginText(d, kFirmwareRead), "FW 9");
    Bytes release{0x88, 0, 'F', 'W', ' ', '9'};
    release.resize(2 + 32, 0);
    EXPECT_EQ(d.Answer(Upid(0x88, 0, 1060)), release);
    EXPECT_EQ(LoginText(d, kUserPasswordRead), "u1");
}

TEST(SimFirmware, ModelFilesBesideTheDefault) {
    Controller newer(LoadModel(kModelsDir + "/newer_model.ini", kFirmwareDir));
    EXPECT_EQ(TreeNames(Walk(newer)),
              (std::vector<std::string>{"OS_TK40_V2S4", "MC_TK40_V3S8", "IF_TK40_V1S1", "APP_TK40_V1S0"}));
    EXPECT_EQ(LoginText(newer, kFirmwareRead), "TK40 V3.8.0");
    EXPECT_EQ(newer.Parameters().Text(1120), "MC_TK40_V3S8");
    EXPECT_EQ(newer.Answer(Upid(0x88, 0, 4608)), (Bytes{0x88, 0, 5}));  // the V3S2 description runs

    Controller unknown(LoadModel(kModelsDir + "/unknown-module_model.ini", kFirmwareDir));
    const std::vector<Node> nodes = Walk(unknown);
    EXPECT_EQ(TreeNames(nodes).size(), 5u);
    EXPECT_EQ(TreeNames(nodes).back(), "XY_TK40_V1S0");
    EXPECT_EQ(LoginText(unknown, kFirmwareRead), "TK40 V3.2.0");

    // tarvik-sim and tarvik -Simulate:FILE take them as --model.
    SimOptions options = ParseSimOptions({"--model", kModelsDir + "/newer_model.ini", "--firmware", kFirmwareDir});
    EXPECT_EQ(options.model.modules.at(1).tree_name, "MC_TK40_V3S8");
}

TEST(SimFirmware, DescriptionsAreFoundIgnoringCaseAndBadOnesRefused) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "b" / "Deep");
    std::filesystem::create_directories(dir.Path() / "a");
    dir.Write("b/Deep/os_tk40_v2s4.in2",
              "[D /ParameterArray [A [R [D:UInt16 /UPID 0 /Level 1 /AddrUsage 5 /MinValue 0 /MaxValue 9 /DefValue 0 ]"
              " [A 77 1 5 0 9 3 ] ] ] ]");
    dir.Write("a/bad.IN2", "[D /ParameterArray [A [R [D:Float /UPID 0 ] [A 1 ] ] ] ]");
    dir.Write("a/low.IN2", "[D /ParameterArray [A [R [D:UInt8 /UPID 0 /AddrUsage 5 /MinValue 5 /MaxValue 9 /DefValue 2 ] [A 1 5 5 9 2 ] ] ] ]");
    EXPECT_EQ(FindDescriptionFile(dir.Path().string(), "OS_TK40_V2S4.IN2"), dir / "b/Deep/os_tk40_v2s4.in2");
    const std::string one = "[D /Modules [A [D /TreeName 'OS_TK40_V2S4' ] ] ]";
    Controller c(ModelFromText(one, dir.Path().string()));
    EXPECT_EQ(c.Answer(Upid(0x88, 0, 77)), (Bytes{0x88, 0, 3, 0}));
    EXPECT_EQ(c.Answer(Upid(0x88, 0, 1060))[1], kUnknownUpid);  // none but the file's
    // A module without a file runs without parameters; a Description named but missing, a type
    // the controller does not know, or a default outside the limits refuse the model.
    Controller without(ModelFromText("[D /Modules [A [D /TreeName 'ZZ_X_V1S0' ] ] ]", dir.Path().string()));
    EXPECT_EQ(TreeNames(Walk(without)), std::vector<std::string>{"ZZ_X_V1S0"});
    for (const char* description : {"missing.IN2", "bad.IN2", "low.IN2"}) {
        const std::string model = std::string("[D /Modules [A [D /TreeName 'X' /Description '") + description + "' ] ] ]";
        try {
            ModelFromText(model, dir.Path().string());
            ADD_FAILURE() << description;
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(description == std::string("missing.IN2") ? "no description" : description),
                      std::string::npos)
                << e.what();
        }
    }
}

// A link that stops answering half-way through the walk: --faults silent=N leaves the Nth
// request without an answer, so the program's start can be tried against a time-out mid-walk.
TEST(SimFirmware, AWalkCanBeCutByALinkTimeOut) {
    Controller c(DefaultModel(kFirmwareDir));
    Session::Options options;
    options.faults = ParseFaults("silent=3");
    int answers = 0;
    Session session(c, options, [&](const Bytes&, int64_t) { ++answers; });
    const Bytes find = EncodeFrame({0x25, 0x00, 0x00, 0x10, 0x00, 0});
    for (int i = 0; i < 3; ++i) session.Feed(find.data(), find.size(), i * 1000);
    EXPECT_EQ(answers, 2);
}

}  // namespace
}  // namespace tarvik::sim
