// The loader service against tarvik-sim: runs of scripted clients and of the hex file client,
// how data are cut into blocks, the error lines of failed runs and the misuse of the protocol.
#include <fstream>
#include <iterator>

#include "loader/loader_plugins.h"
#include "loader_fixture.h"
#include "support/test_support.h"

namespace tarvik::loader::testing {
namespace {

using Step = TScriptedClient::StepFn;
using tarvik::testing::MessageOf;

// The block telegrams of a transcript: command, address and byte count.
std::vector<std::string> Blocks(const std::vector<std::string>& sent, const std::string& command) {
    std::vector<std::string> blocks;
    for (const std::string& line : sent) {
        // Keeps only lines that begin with the command byte and a space, so a telegram that is the
        // command alone, or one where the same digits come later, is not counted.
        if (line.rfind(command + " ", 0) != 0) continue;
        // Each byte is two hex digits plus a space, with none after the last, so n bytes make 3n −
        // 1 characters; the command byte and four address bytes are then taken away. For 255
        // bytes, 764 characters give 765 / 3 − 5 = 250 data bytes.
        const size_t bytes = (line.size() + 1) / 3 - 5;
        // Characters 3 to 13 are the four address bytes as sent, lowest first: "00 10 00 00" is
        // address 0x1000.
        blocks.push_back(line.substr(3, 11) + " +" + std::to_string(bytes));
    }
    return blocks;
}

// Each case is a fresh client's run of one step. All three runs share the one headless dialog,
// which counts three showings, and after each run its log must hold only that run's line.
TEST_F(LoaderTest, ARunWithoutACommandOrWithoutAPluginEndsWithItsErrorLine) {
    Login();
    struct Case {
        Step step;
        std::string line;
    };
    // Static, so the capture-less lambda in the table can still use it.
    static const std::string data(4, 'x');
    const Case cases[] = {
        {[](TScriptedClient&) {}, "*** ERROR: missing client action ***"},
        {[](TScriptedClient& c) { c.SetData(0, data.data(), true, 4); }, "*** ERROR: no plugin selected ***"},
        {[](TScriptedClient&) { throw Exception("the client failed"); }, "the client failed"},
    };
    for (const Case& c : cases) {
        TScriptedClient client;
        RunClient(client, {c.step});
        // After each failed run the client is Connected again and the service is idle with no
        // current client, so the next case starts from the same state.
        EXPECT_EQ(Log(), std::vector<std::string>{c.line});
        EXPECT_EQ(Dialog().ButtonCaption(), "Close");
        EXPECT_EQ(client.ClientState(), TClientState::Connected);
        EXPECT_EQ(Loader().WorkState(), TLoaderService::kIdle);
        EXPECT_EQ(Loader().Current(), nullptr);
    }
    // A scripted client sets no caption, so it stays empty.
    EXPECT_EQ(Dialog().Caption(), "");
    EXPECT_EQ(Dialog().Shown(), 3);
}

TEST_F(LoaderTest, AThousandBytesGoAsABlockOf512AndOneOf488) {
    Login();
    const std::string bytes = Pattern(1000);
    TScriptedClient client;
    // Telegrams from the login are left out of the count.
    const size_t before = Sent().size();
    RunClient(client, {[&](TScriptedClient& c) {
                           c.SetPlugin("WriteMemory");
                           // Marked as the last piece, so nothing waits for more. The first 512
                           // bytes go as telegrams of 250, 250 and 12, and the remaining 488 as
                           // 250 and 238.
                           c.SetData(0x1000, bytes.data(), true, 1000);
                       }});
    auto sent = Sent();
    // 512 bytes are 256 words: the second block starts 256 addresses on.
    EXPECT_EQ(Blocks({sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()}, "31"),
              (std::vector<std::string>{"00 10 00 00 +250", "7D 10 00 00 +250", "FA 10 00 00 +12",
                                        "00 11 00 00 +250", "7D 11 00 00 +238"}));
    EXPECT_EQ(ReadMemory(0x1000, 1000), bytes);
    EXPECT_EQ(client.calls, 2);  // the data, then Finish
    EXPECT_TRUE(Log().empty());
}

TEST_F(LoaderTest, APieceAtAnotherAddressFlushesTheBlockBeforeIt) {
    // With this model one address holds one byte: the second piece at 1000 goes out as "E8 03 00
    // 00".
    Login({}, "[D /DataSize 1 ]");
    const std::string a = Pattern(100, 1), b = Pattern(100, 2);
    TScriptedClient client;
    std::vector<size_t> sent_at_call;
    RunClient(client, {[&](TScriptedClient& c) {
                           c.SetPlugin("WriteMemory");
                           c.SetData(0, a.data(), false, 100);
                       },
                       [&](TScriptedClient& c) {
                           // At the second callback nothing has been sent yet, because a piece not
                           // marked last is held.
                           sent_at_call.push_back(Blocks(Sent(), "31").size());
                           c.SetData(1000, b.data(), false, 100);
                       },
                       [&](TScriptedClient& c) {
                           // The piece at 1000 does not continue the first one (0 + 100), so the
                           // held block went out before it was taken. The second block goes only
                           // at Finish.
                           sent_at_call.push_back(Blocks(Sent(), "31").size());
                           c.Finish();
                       }});
    EXPECT_EQ(sent_at_call, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(Blocks(Sent(), "31"), (std::vector<std::string>{"00 00 00 00 +100", "E8 03 00 00 +100"}));
    EXPECT_EQ(ReadMemory(0, 100), a);
    EXPECT_EQ(ReadMemory(1000, 100), b);
}

TEST_F(LoaderTest, PluginsAreSelectedOnlyByTheCurrentClientAndNeverOverUnprocessedData) {
    TLoaderService& loader = Login();
    static const std::string data(10, 'y');
    std::vector<std::string> raised;
    TScriptedClient client;
    // Selecting is refused while the client has no run.
    EXPECT_EQ(MessageOf([&] { client.SetPlugin("WriteMemory"); }), "TLoaderClient.SetPlugin: not current client");
    RunClient(client, {[&](TScriptedClient& c) {
                           c.SetPlugin("WriteMemory");
                           // Not the last piece, so the 10 bytes stay in the plug-in, and that
                           // blocks the change of plug-in in the next step.
                           c.SetData(0x20, data.data(), false, 10);
                       },
                       [&](TScriptedClient& c) {
                           raised.push_back(MessageOf([&] { c.SetPlugin("WriteFlash"); }));
                           // Abort is this callback's one command, so the Finish after it raises.
                           c.Abort();
                           raised.push_back(MessageOf([&] { c.Finish(); }));
                       }});
    EXPECT_EQ(ReadMemory(0x20, 10), std::string(10, '\0'));  // aborted: the block was dropped
    TScriptedClient second;
    RunClient(second, {[&](TScriptedClient& c) {
                  raised.push_back(MessageOf([&] { c.SetPlugin("NoSuch"); }));
                  c.Finish();
              }});
    EXPECT_EQ(raised, (std::vector<std::string>{
                          "TLoaderService.SetCurrentPlugin: plugin TMemoryWriterPlugin contains unprocessed data",
                          "TLoaderClient.Finish: only one command allowed in callback method",
                          "TLoaderService.SetCurrentPlugin: plugin NoSuch not found"}));
    EXPECT_EQ(loader.PluginCount(), 4u);
}

TEST_F(LoaderTest, ClientProtocolMisuseRaisesItsMessages) {
    TLoaderService& loader = Login();
    TScriptedClient client;
    // Execute needs Connect first, Finish and SetData have to be called inside the callback, and
    // the three display calls need the client to be current.
    EXPECT_EQ(MessageOf([&] { client.Execute({}); }), "TLoaderClient.Execute: not connected to loader service");
    EXPECT_EQ(MessageOf([&] { client.Finish(); }), "TLoaderClient.Finish: command is only allowed in callback method");
    EXPECT_EQ(MessageOf([&] { client.SetData(0, nullptr, true, 0); }),
              "TLoaderClient.SetData: command is only allowed in callback method");
    EXPECT_EQ(MessageOf([&] { client.SetActionText("x"); }), "TLoaderClient.SetActionText: not current client");
    EXPECT_EQ(MessageOf([&] { client.SetProgress(1); }), "TLoaderClient.SetProgress: not current client");
    EXPECT_EQ(MessageOf([&] { client.AddLogText("x"); }), "TLoaderClient.AddLogText: not current client");
    client.Connect(loader);
    EXPECT_EQ(MessageOf([&] { client.Connect(loader); }), "TLoaderClient.Connect: already connected");
    // Execute only queues the run: the client waits until the event loop calls back, and in that
    // time Disconnect and an unknown action both raise.
    client.Execute([](TLoaderClient& c) { c.Finish(); });
    EXPECT_EQ(client.ClientState(), TClientState::Waiting);
    EXPECT_EQ(MessageOf([&] { client.Disconnect(); }), "TLoaderService: client state error");
    EXPECT_EQ(MessageOf([&] { loader.ClientAction(client, TLoaderAction::Other); }),
              "TLoaderService.ClientAction: unknown action");
    // Once the run ends the client is Connected again and may leave.
    RunUntil([&] { return client.ClientState() == TClientState::Connected; });
    client.Disconnect();
    EXPECT_TRUE(loader.Clients().empty());
    // The hex file client checks for the file when it is constructed.
    EXPECT_EQ(MessageOf([] { THexFileClient("/no/such.h86"); }), "file with name '/no/such.h86' doesn't exist");
}

TEST_F(LoaderTest, AHexFileWithSegmentsLandsByteExactInFlash) {
    Login();
    const std::string low = Pattern(48, 3), high = Pattern(1200, 4);
    // At two bytes an address, the 48 bytes at 0x104000 take 24 addresses, and the 1200 bytes at
    // 0x110000 need a second base record.
    RunFile(HexData(0x104000, low, 2) + HexData(0x110000, high, 2) + HexEndRecord());
    EXPECT_EQ(Log(), std::vector<std::string>{"file successfully loaded."});
    EXPECT_EQ(Dialog().Caption(), "Load Hex-File");
    EXPECT_EQ(Dialog().ActionText(), "Line Nr. 81");  // 2 base records, 3 + 75 data records, the end
    EXPECT_EQ(Dialog().Progress(), 100);
    EXPECT_GT(Dialog().ProgressSteps().size(), 10u);
    EXPECT_EQ(ReadMemory(0x104000, 48), low);
    EXPECT_EQ(ReadMemory(0x110000, 1200), high);
    EXPECT_EQ(ReadMemory(0x104000 + 24, 4), std::string(4, '\xFF'));  // nothing after the data
    // Every flash telegram fits, and no block is longer than 512 bytes: 1200 bytes at one
    // address run are sent as blocks of 512, 512 and 176.
    std::vector<std::string> blocks = Blocks(Sent(), "32");
    // The 48 bytes go in one telegram. Each of the two 512-byte blocks takes three telegrams (250,
    // 250, 12) and the last 176 bytes take one: 1 + 2 × 3 + 1.
    EXPECT_EQ(blocks.size(), 1u + 2 * 3 + 1);
    // Index 3 is the third telegram of the first block at 0x110000. Its 250 + 250 bytes before it
    // are 250 addresses, 0xFA, so it starts at 0x1100FA.
    EXPECT_EQ(blocks[3], "FA 00 11 00 +12");  // 512 = 250 + 250 + 12
}

TEST_F(LoaderTest, DamagedHexFilesStopWithAFormatErrorAndWriteNothingMore) {
    Login();
    // A base record that sets the upper address to 0x0010, then sixteen data bytes. Each case puts
    // its damage after these, followed by a good record and the end record.
    const std::string good = HexRecord(4, 0, std::string("\x00\x10", 2)) + HexRecord(0, 0, Pattern(16));
    auto with = [&](std::string bad) { return good + bad + HexRecord(0, 8, Pattern(16, 2)) + HexEndRecord(); };
    std::string bad_sum = HexRecord(0, 8, "ab");
    // The third character from the end is the checksum's last digit before "\r\n". Setting it to
    // '1' when it is '0', and to '0' otherwise, always changes it, so the sum no longer fits.
    bad_sum[bad_sum.size() - 3] = bad_sum[bad_sum.size() - 3] == '0' ? '1' : '0';
    std::string lower = HexRecord(0, 8, std::string("\xAB\xCD", 2));
    // Lowers every character, the hex digits included.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string cases[] = {
        with(HexRecord(0x0A, 8, "ab")),                          // an unknown type
        with(bad_sum),                                        // a wrong checksum
        with(":03000800616263646B\r\n"),                      // more digits than the count
        with(":04000800616263CE\r\n"),                        // fewer digits than the count
        with(":0100000400FB\r\n"),                            // a base record cut short
        with(":00000001FF00\r\n"),                            // an end record with more
        with(":000000010\r\n"),                               // nine digits
        with(lower),                                          // lower-case digits
        with("\n" + HexRecord(0, 8, "ab")),                      // two line feeds before a record
        with("x" + HexRecord(0, 8, "ab")),                       // a byte outside a record
        good + ":0200080061",                                 // the file ends inside a record
    };
    // Each case is its own load in the same dialog. The error must be the only line, so no success
    // is reported for the records read before the damage.
    for (const std::string& text : cases) {
        RunFile(text);
        EXPECT_EQ(Log(), std::vector<std::string>{"format error in hex file."}) << text;
        // The first record sat in the block that the abort dropped.
        EXPECT_EQ(ReadMemory(0x104000, 32), std::string(32, '\xFF')) << text;
    }
    // An empty file has no records; the reader returns Done at once, and the load counts as a
    // success.
    RunFile("");
    EXPECT_EQ(Log(), std::vector<std::string>{"file successfully loaded."});
}

TEST_F(LoaderTest, ABadRecordLateInTheFileLeavesTheFlashUntouched) {
    Login();
    // Eighty good records (1,280 bytes: several blocks' worth) before the bad checksum.
    const std::string good = HexData(0x104000, Pattern(1280, 5), 2);
    std::string bad = HexRecord(0, 0x0A00, Pattern(16, 6));
    // Same checksum change as above: the last digit before "\r\n" flips between '0' and '1'.
    bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';
    // Telegrams from the login and earlier are left out.
    const size_t sent_before = Sent().size();
    RunFile(good + bad + HexEndRecord());
    EXPECT_EQ(Log(), std::vector<std::string>{"format error in hex file."});
    EXPECT_EQ(Dialog().ActionText(), "Line Nr. 82");  // the base record, eighty data records, the bad one
    EXPECT_EQ(ReadMemory(0x104000, 1280), std::string(1280, '\xFF'));
    const std::vector<std::string> all = Sent();
    const std::vector<std::string> sent(all.begin() + static_cast<std::ptrdiff_t>(sent_before), all.end());
    // Not one flash telegram may go out, although the good records fill several 512-byte blocks.
    // The whole file must therefore read without error before flashing starts.
    EXPECT_TRUE(Blocks(sent, "32").empty());
}

// The last block goes to the controller only at Finish: its failure is the run's end, with no
// success line before it.
TEST_F(LoaderTest, ALastBlockTheControllerRefusesAddsTheErrorLine) {
    Login();
    WriteMemory(0x104000, std::string(16, '\0'), true);  // programmed: a 1 cannot come back
    // A base of 0x0010 and an offset of 0x4000 put the sixteen bytes at 0x104000, on top of the
    // programmed zeros.
    RunFile(HexRecord(4, 0, std::string("\x00\x10", 2)) + HexRecord(0, 0x4000, Pattern(16)) + HexEndRecord());
    EXPECT_EQ(Log(), (std::vector<std::string>{"*** ERROR: plugin error ***",
                                               "flash write at 104000h failed: status 08h (flash not erased)"}));
    // The refused block changed nothing in flash.
    EXPECT_EQ(ReadMemory(0x104000, 16), std::string(16, '\0'));
}

// A block refused in the middle of a file: the load stops there, and the user learns which block
// and what the controller answered.
TEST_F(LoaderTest, ARefusedBlockNamesItsAddressAndTheControllersStatus) {
    Login();
    WriteMemory(0x104100, std::string(16, '\0'), true);  // in the second block of 512 bytes
    // The 2048 bytes are four blocks of 512. At two bytes an address each block spans 0x100
    // addresses, so the second one starts at 0x104100.
    RunFile(HexData(0x104000, Pattern(2048), 2) + HexEndRecord());
    EXPECT_EQ(Log(), (std::vector<std::string>{"*** ERROR: plugin error ***",
                                               "flash write at 104100h failed: status 08h (flash not erased)"}));
    // The first block had been written before the refusal.
    EXPECT_EQ(ReadMemory(0x104000, 512), Pattern(2048).substr(0, 512));
    EXPECT_EQ(ReadMemory(0x104200, 16), std::string(16, '\xFF'));  // nothing after the refused block
}

// The shipped example goes into the simulated controller's spare flash region as it comes.
TEST_F(LoaderTest, TheShippedExampleLoadsIntoTheSpareFlashRegion) {
    Login();
    // TARVIK_DATA_DIR comes from the build. A failed open reads as empty, and the assertion below
    // catches that.
    std::ifstream in(std::string(TARVIK_DATA_DIR) + "/Examples/SpareFlash.h86", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    std::string expected;
    THexReader reader(text);
    for (THexResult r; (r = reader.ReadRecord()) != THexResult::Done;) {
        ASSERT_NE(r, THexResult::FormatError);
        if (r == THexResult::Data) {
            // The records must follow on from 0x110000 at two bytes an address, so the expected
            // bytes can be read back as one range.
            EXPECT_EQ(reader.Address(), 0x110000u + expected.size() / 2);
            expected.append(reader.Data().begin(), reader.Data().end());
        }
    }
    RunFile(text);
    EXPECT_EQ(Log(), std::vector<std::string>{"file successfully loaded."});
    EXPECT_EQ(ReadMemory(0x110000, static_cast<uint32_t>(expected.size())), expected);
    RunFile(text);  // the same bytes again clear no further bits
    EXPECT_EQ(Log(), std::vector<std::string>{"file successfully loaded."});
}

// Selecting is not per run: a client's later runs keep its plug-in; a client that never selected
// has none.
TEST_F(LoaderTest, AClientKeepsItsPluginForItsNextRun) {
    Login();
    static const std::string first(8, 'a'), second(8, 'b');
    TScriptedClient client;
    RunClient(client, {[&](TScriptedClient& c) {
                  c.SetPlugin("WriteMemory");
                  c.SetData(0x100, first.data(), true, 8);
              }});
    // This run has no SetPlugin, so the plug-in chosen in the first run is used.
    RunClient(client, {[&](TScriptedClient& c) { c.SetData(0x200, second.data(), true, 8); }});
    EXPECT_FALSE(client.RunFailed()) << ::testing::PrintToString(client.RunLog());
    EXPECT_EQ(ReadMemory(0x100, 8), first);
    EXPECT_EQ(ReadMemory(0x200, 8), second);
    TScriptedClient other;
    RunClient(other, {[&](TScriptedClient& c) { c.SetData(0x300, first.data(), true, 8); }});
    EXPECT_EQ(other.RunLog(), std::vector<std::string>{"*** ERROR: no plugin selected ***"});
}

TEST_F(LoaderTest, AFailureInsideTheTaskEndsTheRunAndTheTaskGoesOn) {
    Login();
    // Three bytes cannot be written as 2-byte words.
    RunFile(HexRecord(4, 0, std::string("\x00\x10", 2)) + HexRecord(0, 0, "abc") + HexEndRecord());
    // The writer's exception text becomes the run's only log line.
    EXPECT_EQ(Log(), (std::vector<std::string>{"TBlockWriter.PutSendBuffer: data word size error"}));
    const std::string bytes = Pattern(64);
    // The same service then loads a good file as usual.
    RunFile(HexData(0x101000, bytes, 2) + HexEndRecord());
    EXPECT_EQ(Log(), std::vector<std::string>{"file successfully loaded."});
    EXPECT_EQ(ReadMemory(0x101000, 64), bytes);
}

TEST_F(LoaderTest, TalkCommandsOfEveryKind) {
    Login();
    // Builds one TTalkCommandRecord. Here text and maxLength matter only for kinds 6 and 7.
    auto command = [](uint8_t kind, uint32_t address = 0, uint32_t value = 0, std::string text = {}, uint8_t max = 0) {
        TTalkCommandRecord r;
        r.kind = kind;
        r.address = address;
        r.value = value;
        r.text = std::move(text);
        r.maxLength = max;
        return r;
    };
    std::vector<TTalkCommandRecord> commands = {
        command(4, 0x20, 0x55AA), command(3, 0x20),          command(5, 0x104010, 0x1234),
        command(2, 0x104000),     command(7, 0x80000, 0, "hello world", 5), command(6, 0x80000, 0, {}, 10),
        command(1),               command(0),                command(3, 0xF0000),
        command(9),
    };
    std::deque<Step> steps;
    // Each step hands over one record. The plug-in writes status, value and text back into it, so
    // the records have to outlive the run.
    steps.push_back([&](TScriptedClient& c) {
        c.SetPlugin("TalkCommand");
        c.SetData(0, &commands[0], false, 1);
    });
    for (size_t i = 1; i < commands.size(); ++i)
        steps.push_back([&, i](TScriptedClient& c) { c.SetData(0, &commands[i], false, 1); });
    const size_t before = Sent().size();
    TScriptedClient client;
    RunClient(client, steps);
    auto sent = Sent();
    // Kind 7 sends only maxLength characters of its text, followed by a zero. Kind 9 sends no
    // telegram.
    EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()),
              (std::vector<std::string>{"11 20 00 00 00 AA 55", "10 20 00 00 00", "12 10 40 10 00 34 12",
                                        "23 00 40 10 00", "35 00 00 08 00 68 65 6C 6C 6F 00", "34 00 00 08 00 00 0A",
                                        "20", "21", "10 00 00 0F 00"}));
    // The last two are checked on their own: kind 3 at 0xF0000 gets status 0x05, and kind 9 ends
    // the run.
    for (size_t i = 0; i + 2 < commands.size(); ++i) EXPECT_EQ(commands[i].status, 0) << i;
    // Kind 3 reads back the word that kind 4 wrote at 0x20.
    EXPECT_EQ(commands[1].value, 0x55AAu);
    // Kind 6 reads back the string that kind 7 wrote at 0x80000, already cut to five characters.
    EXPECT_EQ(commands[5].text, "hello");
    EXPECT_EQ(commands[8].status, 0x05);
    EXPECT_EQ(Log(), (std::vector<std::string>{"*** ERROR: plugin error ***", "unknown command"}));
}

TEST_F(LoaderTest, TheReaderReadsEachPieceIntoItsOwnTarget) {
    Login();
    const std::string bytes = Pattern(20);
    // Puts 20 known bytes at 0x3000 for the reads to find.
    WriteMemory(0x3000, bytes);
    std::string first(10, '\0'), second(10, '\0'), large(700, '\0');
    TScriptedClient client;
    RunClient(client, {[&](TScriptedClient& c) {
                           c.SetPlugin("ReadMemory");
                           c.SetData(0x3000, first.data(), false, 10);
                       },
                       [&](TScriptedClient& c) { c.SetData(0x3005, second.data(), false, 10); },
                       [&](TScriptedClient& c) { c.SetData(0x3000, large.data(), true, 700); }});
    EXPECT_EQ(first, bytes.substr(0, 10));
    // At two bytes an address, 0x3005 lies 10 bytes on, so the second piece holds bytes 10 to 19.
    EXPECT_EQ(second, bytes.substr(10));
    // Only the first 20 bytes are known; the rest of the 700 is not checked.
    EXPECT_EQ(large.substr(0, 20), bytes);
    EXPECT_TRUE(Log().empty());
}

TEST_F(LoaderTest, TheDialogsButtonAbortsTheRunThenCloses) {
    Login();
    // 4096 bytes are eight 512-byte blocks, enough for the run to still be in transfer when the
    // button is pressed.
    const std::string bytes = Pattern(4096);
    std::ofstream(dir_ / "big.h86", std::ios::binary) << HexData(0x104000, bytes, 2) + HexEndRecord();
    THexFileClient& client = loads_.Start(Loader(), (dir_ / "big.h86").string());
    RunUntil([&] { return Loader().WorkState() == TLoaderService::kTransfer; });
    EXPECT_EQ(Dialog().ButtonCaption(), "Abort");
    // While the run is going the button aborts it. After the run ends the button reads Close and
    // hides the dialog.
    Dialog().PressButton();
    RunUntil([&] { return client.Ended(); });
    EXPECT_EQ(Log(), std::vector<std::string>{"file loading aborted by user."});
    EXPECT_LT(Dialog().Progress(), 100);
    EXPECT_EQ(Dialog().ButtonCaption(), "Close");
    EXPECT_TRUE(Dialog().Visible());
    Dialog().PressButton();
    EXPECT_FALSE(Dialog().Visible());
}

TEST_F(LoaderTest, ClientsThatGoWhileWaitingOrCurrentLeaveTheService) {
    // The simulator gets --faults options for command 31, the memory-write telegram of these
    // transcripts.
    TLoaderService& loader = Login({"--faults", "busy=31:3,busygap=100"});
    const std::string bytes = Pattern(600);
    auto running = std::make_unique<TScriptedClient>();
    auto waiting = std::make_unique<TScriptedClient>();
    running->Start(loader, {[&](TScriptedClient& c) {
                       c.SetPlugin("WriteMemory");
                       c.SetData(0x4000, bytes.data(), true, 600);
                   }});
    // With no steps this client would finish at its first callback, but it waits behind the
    // running one.
    waiting->Start(loader, {});
    RunUntil([&] { return loader.WorkState() == TLoaderService::kTransfer; });
    EXPECT_EQ(loader.Current(), running.get());
    // A waiting client that is destroyed leaves the list at once.
    waiting.reset();
    EXPECT_EQ(loader.Clients().size(), 1u);
    running.reset();  // its block is on the wire
    EXPECT_TRUE(loader.Clients().empty());
    // The block already on the wire still has to complete before the plug-in stops being busy;
    // after that the plug-in is closed.
    RunUntil([&] { return loader.WorkState() == TLoaderService::kIdle && !loader.Plugin()->Busy(); });
    EXPECT_FALSE(loader.Plugin()->IsOpen());
    // The service serves the next client as usual; a restart keeps its plug-ins.
    TLoaderPlugin* writer = loader.FindPlugin("WriteMemory");
    // Stopping and starting the device keeps the same plug-in objects.
    StopDevice(*device_);
    StartDevice(*device_);
    EXPECT_EQ(loader.FindPlugin("WriteMemory"), writer);
    EXPECT_EQ(loader.PluginCount(), 4u);
    TScriptedClient next;
    RunClient(next, {[&](TScriptedClient& c) {
                  c.SetPlugin("WriteMemory");
                  c.SetData(0x4000, bytes.data(), true, 600);
              }});
    EXPECT_EQ(ReadMemory(0x4000, 600), bytes);
}

}  // namespace
}  // namespace tarvik::loader::testing
