// "TalkInterface", "BlockReader" and "BlockWriter" against tarvik-sim: memory round trips in each
// addressing, statuses in GetResult, creation failures, shared objects and bad operands.
#include "device_class_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

const std::string kLongWords = TARVIK_SIM_MODELS_DIR "/long_words.ini";
const std::string kByteAddressed = TARVIK_SIM_MODELS_DIR "/byte_addressed.ini";

// The simulator's geometries: words of 2 bytes per address, 2 bytes per 2 addresses, and 4 bytes
// per 2 addresses in telegrams of 64 bytes.
struct Addressing {
    const char* name;
    std::string model;
    const char* word;        // a word with its top bit set, as WriteMemory takes it
    const char* word_value;  // as GetData answers it
    const char* next;        // the address of the word after $1000
    const char* pair;        // the bytes of two words, as GetHexData answers them
};

void PrintTo(const Addressing& a, std::ostream* os) { *os << a.name; }

class TalkClassTest : public DeviceClassTest, public ::testing::WithParamInterface<Addressing> {
protected:
    void LoginWith(const Addressing& a) { Login(a.model.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--model", a.model}); }
};

TEST_P(TalkClassTest, WordsAndBlocksRoundTrip) {
    const Addressing& a = GetParam();
    LoginWith(a);
    // A word with the top bit set reads back zero-extended.
    EXPECT_EQ(Run(std::string("'BOX1' Create:TalkInterface /ti exch def "
                              "$1000 ") + a.word + " ti.WriteMemory ti.GetResult "
                              "$1000 ti.ReadMemory ti.GetResult ti.GetData ti.GetAddress"),
              std::string("[S 0 0 ") + a.word_value + " 4096 ]");
    // Twelve bytes written as hexadecimal text come back as text, raw bytes and words.
    EXPECT_EQ(Run("'BOX1' Create:BlockWriter /bw exch def 'BOX1' Create:BlockReader /br exch def "
                  "$2000 '0102030405060708090A0B0C' #0 bw.WriteBlock bw.GetResult bw.GetSize "
                  "$2000 6 br.ReadBlock br.GetResult br.GetSize 5 br.GetHexData 2 br.GetBinData "
                  "br.GetData 99 br.GetHexData"),
              "[S 0 12 0 12 '0102030405' '\x06\x07' [A 513 1027 1541 2055 2569 3083 ] '' ]");
    // A word written after the first one through the Talk interface is where the block reader
    // finds the second word.
    EXPECT_EQ(Run(std::string("'BOX1' Create:TalkInterface /ti exch def ") + a.next +
                  " $00FF ti.WriteMemory 'BOX1' Create:BlockReader /br exch def "
                  "$1000 " + std::to_string(std::string(a.pair).size() / 2) + " br.Setup br.Execute br.GetResult 99 br.GetHexData"),
              std::string("[S 0 '") + a.pair + "' ]");
}

INSTANTIATE_TEST_SUITE_P(Addressings, TalkClassTest,
                         ::testing::Values(Addressing{"WordAddressed", "", "$FFFF", "65535", "$1001", "FFFFFF00"},
                                           Addressing{"ByteAddressed", kByteAddressed, "$FFFF", "65535", "$1002", "FFFFFF00"},
                                           Addressing{"LongWords", kLongWords, "$FFFFFFFF", "4294967295", "$1002", "FFFFFFFFFF000000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Word writes (0x11) and RAM block writes (0x31) answered with error statuses; a read past the
// end of RAM fails in the controller.
TEST_F(DeviceClassTest, ControllerStatusesReachGetResult) {
    Login({"--faults", "status=11:05,status=31:07"});
    EXPECT_EQ(Run("'BOX1' Create:TalkInterface /ti exch def $10 1 ti.WriteMemory ti.GetResult "
                  "'BOX1' Create:BlockWriter /bw exch def $2000 '0102' #0 bw.WriteBlock bw.GetResult "
                  "'BOX1' Create:BlockReader /br exch def $7FFFFFF0 2 br.ReadBlock br.GetResult 0 ne "
                  "br.GetData count 4 br.GetHexData"),
              "[S 5 7 #1 0 '' ]");
}

// Creation operands and lookups: what fails pushes nothing, so the marker stays on top.
TEST_F(DeviceClassTest, CreationFailuresPushNothing) {
    Login();
    auto& profiles = *script::Cast<script::TSLDictionary>(
        script::Cast<script::TSLDictionary>(config_.Root().Find("Devices"))->Find("Profiles"));
    script::Ref<script::TSLObject> bare = script::DecodeText("[D /DeviceType 'Offline' /Services [A ] ]");
    profiles.SetObjWithName("Bare", bare.get());
    manager_->CreateDevice("BARE", "Bare").CreateServices();
    for (const char* cls : {"TalkInterface", "BlockReader", "BlockWriter"}) {
        SCOPED_TRACE(cls);
        EXPECT_EQ(Run(std::string("/marker [B 'BARE' Create:") + cls + " ] [B pop ] tryexcept /marker"),
                  "[S /marker /marker ]");
        EXPECT_EQ(Run(std::string("'BARE' Create:") + cls),
                  "error: TDevice.GetService: service with name 'TalkService' not found");
        EXPECT_EQ(Run(std::string("'NOBOX' Create:") + cls),
                  "error: TDeviceManager.GetDevice: device with name 'NOBOX' not found");
        EXPECT_EQ(Run(std::string("7 Create:") + cls), "error: Invalid class typecast");
    }
    EXPECT_EQ(factory_->InterfaceCount(), 0u);
}

// A copy refers to the same native object, which goes with the last reference.
TEST_F(DeviceClassTest, DupSharesTheNativeObject) {
    Login();
    EXPECT_EQ(Run("'BOX1' Create:TalkInterface dup /a exch def /b exch def "
                  "$1000 $2A a.WriteMemory $1000 b.ReadMemory a.GetData b.GetData "
                  "'BOX1' Create:TalkInterface /c exch def c.GetData"),
              "[S 42 42 0 ]");
    EXPECT_EQ(factory_->InterfaceCount(), 0u);
}

TEST_F(DeviceClassTest, BadOperandsAreScriptErrors) {
    Login();
    const std::pair<const char*, const char*> cases[] = {
        {"'BOX1' Create:BlockWriter /bw exch def $2000 '010' #0 bw.WriteBlock",
         "error: HexToBin: length of string must be a multiple of 2"},
        {"'BOX1' Create:BlockWriter /bw exch def $2000 #0 bw.Put 'G1' bw.PutData", "error: '$G1' is not a valid integer value"},
        {"'BOX1' Create:BlockWriter /bw exch def $2000 '01' 0 bw.WriteBlock", "error: Invalid class typecast"},
        {"'BOX1' Create:BlockWriter /bw exch def '01' bw.PutHexData", "error: TBlockWriter.PutData: not initialized"},
        {"'BOX1' Create:BlockWriter /bw exch def $2000 #0 bw.Put '010203' bw.PutHexData bw.Execute",
         "error: TBlockWriter.PutSendBuffer: data word size error"},
        {"'BOX1' Create:BlockReader /br exch def $2000 3 br.Setup", "error: TBlockReader.Put: data word size error"},
        {"'BOX1' Create:BlockReader /br exch def $2000 -1 br.ReadBlock",
         "error: TTalkBlockReader.ReadBlock: word count -1 out of range"},
        {"'BOX1' Create:BlockReader /br exch def $2000 2 br.ReadBlock -1 br.GetBinData",
         "error: TTalkBlockReader.GetBinData: negative byte count -1"},
        {"'BOX1' Create:TalkInterface /ti exch def 'x' ti.ReadMemory", "error: Invalid class typecast"},
    };
    for (const auto& [script, outcome] : cases) EXPECT_EQ(Run(script), outcome) << script;
    // The command byte and 254 request bytes fill the longest telegram.
    EXPECT_EQ(Run("'BOX1' Create:TalkInterface /ti exch def '" + std::string(255, 'A') + "' ti.GetParWithUPID"),
              "error: TTalkScriptObject.GetParWithUPID: 255 request bytes do not fit a telegram of 255 bytes");
    // A failed start leaves no wait behind: the script goes on and can catch it.
    EXPECT_EQ(Run("'BOX1' Create:BlockWriter /bw exch def [B $2000 #0 bw.Put '010203' bw.PutHexData bw.Execute ] "
                  "[B pop 'caught' ] tryexcept 1"),
              "[S 'caught' 1 ]");
}

// Addresses and values are taken modulo 2^32; an instance text comes back with GetDataStr.
TEST_F(DeviceClassTest, AddressesWrapAndTextsComeBack) {
    Login();
    EXPECT_EQ(Run("'BOX1' Create:TalkInterface /ti exch def $100001000 $100000007 ti.WriteMemory "
                  "$1000 ti.ReadMemory ti.GetData ti.GetAddress 1 ti.GetInstanceTreeName ti.GetResult ti.GetDataStr length 0 gt"),
              "[S 7 4096 0 #1 ]");
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
