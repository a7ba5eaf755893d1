// Saved oscilloscopes (".tko" files and data item dictionaries) and the CSV export: round trips,
// goldens, the channel mapping and bad input that must leave the oscilloscope as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "scope/chan_data.h"
#include "scope/osci_csv.h"
#include "scope/osci_file.h"
#include "scope/osci_protocol.h"
#include "scope/osci_scope.h"
#include "scope/recording_timing.h"
#include "script/notation/encoder.h"
#include "script/notation/notation.h"
#include "support/temp_dir.h"
#include "support/test_support.h"

namespace tarvik::scope {
namespace {

using script::Ref;
using script::TSLDictionary;

Ref<TSLDictionary> Dict(std::string_view text) {
    Ref<script::TSLObject> o = script::DecodeText(text);
    return Ref<TSLDictionary>(script::Cast<TSLDictionary>(o.get()));
}

using fixtures::Scope;

class OsciFileTest : public ::testing::Test {
protected:

    // Channel 0: signed 16-bit position in mm; 1 off; 2: bit 3 of a status word.
    static void Configure(Scope& s) {
        TChannelSettings& pos = s.settings.Channel(0);
        pos.ChannelOn = true;
        pos.DirName = "6090";
        pos.VarName = "6007";
        pos.DirCaption = "Motor";
        pos.VarCaption = "Actual position";
        pos.VarScale = 0.5;
        pos.VarOffset = 1.0;
        pos.VarUnit = "mm";
        pos.VarType = kVarSInt16;
        pos.VarSize = 2;
        TChannelSettings& bit = s.settings.Channel(2);
        bit.ChannelOn = true;
        bit.DirName = "6090";
        bit.VarName = "6010";
        bit.DirCaption = "Motor";
        bit.VarCaption = "In position";
        bit.VarType = kVarBool16;
        bit.BitValue = 3;
        bit.VarSize = 2;
        s.Prepare();
        s.Record(0, {0xFFFE, 0xFFFF, 0, 1, 0x7FFF});  // -2, -1, 0, 1, 32767 as read from the controller
        s.Record(2, {0, 8, 0xFFFF, 4, 8});
        s.offset = -0.002;
    }
    platform::THeadlessUI ui_;
    testing::TempDir dir_;
    // Taken out of the application context before what it names goes.
    platform::TContextEntry ui_entry_ = platform::Provide<platform::TUserInterface>(ui_);
};

TEST_F(OsciFileTest, ASavedOscilloscopeRoundTripsThroughAFile) {
    Scope saved;
    Configure(saved);
    saved.display.AxisXInfo.DivWidth = 0.5;
    const std::string path = dir_ / "run.tko";
    WriteOsciFile(path, *saved.Save());

    Scope loaded;
    loaded.Prepare();
    loaded.Load(*ReadOsciFile(path));
    EXPECT_EQ(script::EncodeToString(loaded.settings.Write().get()), script::EncodeToString(saved.settings.Write().get()));
    EXPECT_EQ(loaded.display.AxisXInfo.DivWidth, 0.5);
    EXPECT_EQ(loaded.display.AxisXInfo.Offset, -0.002);  // the time axis offset went into "AxisXInfo"
    EXPECT_EQ(loaded.offset, -0.002);
    EXPECT_EQ(loaded.data[0]->ScaledValues(), (std::vector<double>{0.0, 0.5, 1.0, 1.5, 16384.5}));
    EXPECT_EQ(loaded.data[0]->Raw(0), -2);  // a negative raw value, read back the same
    EXPECT_EQ(loaded.data[2]->ScaledValues(), (std::vector<double>{0, 1, 1, 0, 1}));
    EXPECT_EQ(loaded.data[2]->Raw(1), 8);  // the bit of the mask
    EXPECT_EQ(loaded.data[0]->FirstSampleTime, -0.002);
    EXPECT_EQ(loaded.data[2]->FirstSampleTime, -0.002);
    EXPECT_EQ(loaded.data[1]->ValueCount(), 1);  // off: untouched
    // What was loaded saves to the same file again.
    EXPECT_EQ(script::EncodeToString(loaded.Save().get()), script::EncodeToString(saved.Save().get()));
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

TEST_F(OsciFileTest, TheSavedDictionaryListsOnlyChannelsThatAreOn) {
    Scope s;
    Configure(s);
    s.Record(2, {});
    const Ref<TSLDictionary> d = s.Save();
    EXPECT_EQ(script::EncodeToString(d->Find("ChanDataArray")),
              script::EncodeToString(script::DecodeText("[A [D /DataArray [A 0.0 0.5 1.0 1.5 16384.5 ] ] [D ] ]").get()));
    EXPECT_EQ(script::EncodeToString(d->Find("OsciDescription")),
              script::EncodeToString(
                  Dict("[D /AddrRes 3 /IncrTime 0.0003124 /MaxBufSize 4096 /ChanCount 4 /TrigChanCount 2 ]").get()));
}

TEST_F(OsciFileTest, EntriesGoToTheChannelsThatAreOnInOrderAndSurplusIsIgnored) {
    Scope s;
    Configure(s);
    s.Load(*Dict("[D /DisplaySettings [D /AxisXInfo [D /Offset 0.25 ] ] "
                 "/ChanDataArray [A [D /DataArray [A 3.0 5 ] ] [D /DataArray [A 0 1 ] ] [D /DataArray [A 9 ] ] ] ]"));
    EXPECT_EQ(s.data[0]->ScaledValues(), (std::vector<double>{3.0, 5.0}));
    EXPECT_EQ(s.data[2]->ScaledValues(), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(s.data[3]->ValueCount(), 1);
    EXPECT_EQ(s.offset, 0.25);
    EXPECT_EQ(s.data[2]->FirstSampleTime, 0.25);
    // A channel that is on without an entry has no values afterwards.
    s.Load(*Dict("[D /ChanDataArray [A [D /DataArray [A 7 ] ] ] ]"));
    EXPECT_EQ(s.data[0]->ScaledValues(), (std::vector<double>{7.0}));
    EXPECT_EQ(s.data[2]->ValueCount(), 0);
}

TEST_F(OsciFileTest, BadInputFailsWithAMessageAndChangesNothing) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"[D /ChanDataArray 5 ]", "Invalid class typecast: key 'ChanDataArray'"},
        {"[D /ChanDataArray [A [D /DataArray [A 1 'x' ] ] ] ]", "Invalid class typecast: key 'DataArray'"},
        {"[D /DisplaySettings 'none' ]", "Invalid class typecast: key 'DisplaySettings'"},
        {"[D /GeneralSettings [D /NrOfSamples 'many' ] ]", "Invalid class typecast: key 'NrOfSamples'"},
        {"[D /OsciDescription [D /ChanCount 1.0E20 ] ]", "Value out of range: key 'ChanCount'"},
        // Values that cannot be stored: found only once the settings are applied.
        {"[D /GeneralSettings [D /Channels [A [D /ChannelOn #1 /VarType 1 /VarScale 0.0 ] ] ] "
         "/ChanDataArray [A [D /DataArray [A 1 ] ] ] ]",
         "TChanData.LoadData: the scale of the channel is 0."},
        {"[D /ChanDataArray [A [D /DataArray [A 1.0E12 ] ] ] ]",
         "TChanData.LoadData: value 1000000000000 (sample 0) does not fit in 32 bits."},
    };
    for (const Case& c : cases) {
        Scope s;
        Configure(s);
        const std::string before = script::EncodeToString(s.Save().get());
        const std::string csv_before = s.Csv();
        EXPECT_EQ(testing::MessageOf([&] { s.Load(*Dict(c.text)); }), c.message) << c.text;
        EXPECT_EQ(script::EncodeToString(s.Save().get()), before) << c.text;
        EXPECT_EQ(s.Csv(), csv_before) << c.text;
    }
}

TEST_F(OsciFileTest, CountsBeyondWhatARecordingHoldsAreRefusedBeforeAnythingGrows) {
    std::string long_array = "[A";
    for (int i = 0; i <= kMaxNrOfSamples; ++i) long_array += " 1";
    long_array += " ]";
    std::string many_entries = "[A";
    for (int i = 0; i <= kMaxScopeChannels; ++i) many_entries += " [D ]";
    many_entries += " ]";
    const std::pair<std::string, std::string> cases[] = {
        {"[D /GeneralSettings [D /NrOfSamples 2000000000 ] ]", "NrOfSamples 2000000000 is out of range (0 to 65535)"},
        {"[D /GeneralSettings [D /NrOfSamples -1 ] ]", "NrOfSamples -1 is out of range (0 to 65535)"},
        {"[D /ChanDataArray [A [D /DataArray " + long_array + " ] ] ]",
         "DataArray holds 65536 values; a recording has at most 65535"},
        {"[D /ChanDataArray " + many_entries + " ]", "ChanDataArray holds 9 entries; an oscilloscope has at most 8 channels"},
    };
    for (const auto& [text, message] : cases) {
        Scope s;
        Configure(s);
        const std::string csv_before = s.Csv();
        dir_.Write("hostile.tko", text);
        EXPECT_EQ(testing::MessageOf([&] { s.Load(*ReadOsciFile(dir_ / "hostile.tko")); }), message) << text.substr(0, 60);
        EXPECT_EQ(s.Csv(), csv_before);
    }
    // The most a recording holds still loads and exports, streamed in pieces to the same text.
    Scope s;
    Configure(s);
    s.settings.NrOfSamples = kMaxNrOfSamples;
    s.Prepare();
    std::vector<int32_t> raw(kMaxNrOfSamples);
    for (int i = 0; i < kMaxNrOfSamples; ++i) raw[static_cast<size_t>(i)] = i;
    s.Record(0, raw);
    ExportOsciCsv(dir_ / "long.csv", {*s.recording, s.ConstChannels(), s.offset});
    const std::string csv = dir_.Read("long.csv");
    EXPECT_EQ(csv, s.Csv());
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), kMaxNrOfSamples + 1);
}

TEST_F(OsciFileTest, FilesThatAreNotOscilloscopesFailWithAMessage) {
    dir_.Write("list.tko", "[A 1 2 ]");
    EXPECT_EQ(testing::MessageOf([&] { ReadOsciFile(dir_ / "list.tko"); }),
              "'" + (dir_ / "list.tko") + "' is not an oscilloscope file: it holds no dictionary.");
    dir_.Write("broken.tko", "[D /GeneralSettings [D ");
    EXPECT_NE(testing::MessageOf([&] { ReadOsciFile(dir_ / "broken.tko"); }), "(no failure)");
    // A settings dictionary that refers back to the file's dictionary would keep both alive for
    // ever (the leak check of the run shows it); refused, naming the file.
    dir_.Write("cycle.tko", "[D:file /GeneralSettings [D /Owner @file ] ]");
    EXPECT_EQ(testing::MessageOf([&] { ReadOsciFile(dir_ / "cycle.tko"); }),
              "[cycle.tko, 1] Syntax error: @file refers to an enclosing composite (a reference cycle)");
    EXPECT_NE(testing::MessageOf([&] { ReadOsciFile(dir_ / "missing.tko"); }), "(no failure)");
    dir_.Write("crlf.tko", "[D\r\n/ChanDataArray [A\r\n] ]\r\n");
    EXPECT_EQ(ReadSavedOscilloscope(*ReadOsciFile(dir_ / "crlf.tko")).channelData.size(), 0u);
}

TEST_F(OsciFileTest, CsvExportGolden) {
    Scope s;
    Configure(s);
    s.settings.Channel(2).VarUnit = "";
    s.Prepare();
    s.settings.Channel(0).ChannelOn = false;  // the user settings may change; the export follows the recording
    s.Record(2, {0, 8, 8});  // fewer values than samples
    EXPECT_EQ(s.Csv(),
              "Time(s),Motor - Actual position(mm),Motor - In position,\r\n"
              "-0.002,0,0,\r\n"
              "-0.001,0.5,1,\r\n"
              "0,1,1,\r\n"
              "0.001,1.5,,\r\n"
              "0.002,16384.5,,\r\n");
}

TEST_F(OsciFileTest, CsvTimeStartsAtTheOffsetWhenChannel0IsOffWhateverTheLocale) {
    Scope s;
    Configure(s);
    s.settings.Channel(0).ChannelOn = false;
    s.settings.Channel(2).ChannelOn = false;
    s.settings.Channel(3).ChannelOn = true;
    s.settings.Channel(3).VarCaption = "Velocity";
    s.settings.Channel(3).VarScale = 0.001;
    s.Prepare();
    s.data[0]->FirstSampleTime = 99.0;  // channel 0 is off: its first sample time says nothing
    s.Record(3, {1500, 1, 2, 3, 4});
    s.offset = 0.5;
    // A locale with a decimal comma, where one is installed: the text must not change.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved_locale = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const std::string csv = s.Csv();
    const std::string path = dir_ / "out.csv";
    ExportOsciCsv(path, {*s.recording, s.ConstChannels(), s.offset});
    std::setlocale(LC_ALL, saved_locale.c_str());
    EXPECT_EQ(csv,
              "Time(s), - Velocity,\r\n"
              "0.5,1.5,\r\n0.501,0.001,\r\n0.502,0.002,\r\n0.503,0.003,\r\n0.504,0.004,\r\n");
    EXPECT_EQ(dir_.Read("out.csv"), csv);
}

TEST_F(OsciFileTest, AFailedExportReportsItAndLeavesNoTemporaryFile) {
    Scope s;
    Configure(s);
    // A target that cannot be replaced (a folder holding a file), whoever runs the test.
    std::filesystem::create_directory(dir_.Path() / "taken.csv");
    dir_.Write("taken.csv/inside", "old");
    EXPECT_NE(testing::MessageOf([&] { ExportOsciCsv(dir_ / "taken.csv", {*s.recording, s.ConstChannels(), 0.0}); }),
              "(no failure)");
    EXPECT_EQ(dir_.Read("taken.csv/inside"), "old");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.Path())) ++entries;
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace tarvik::scope
