// The stored form of a curve: written and read back whole, and refused with a message naming
// what is wrong when the version or the data is not sound.
#include <gtest/gtest.h>

#include "curves/curve.h"
#include "curves/curve_creation.h"
#include "curves/curves_fixture.h"
#include "script/notation/encoder.h"
#include "script/notation/notation.h"
#include "script/objects/typed_access.h"

namespace tarvik::curves {
namespace {

using script::Ref;
using script::TSLObject;

// Fixture whose helpers decode notation text into a header and content object and open a curve
// from them, so each test gives its stored form as text.
class CurveStoredFormTest : public testing::CurvesTest {
protected:
    // Decodes both texts and hands them to a fresh TCurve bound to the fixture's manager and
    // units. The decoded objects are released on return, and only the curve that Open returns is
    // inspected.
    std::unique_ptr<TCurve> Open(const std::string& header, const std::string& content) {
        const Ref<TSLObject> h = script::DecodeText(header);
        const Ref<TSLObject> c = script::DecodeText(content);
        return TCurve(&manager_, &units_).Open(h.get(), c.get());
    }
    // Wraps the info entries and data in the content layout under an accepted header, and returns
    // the message of what Open throws. The default data of two setpoints matches NoOfSetPoints 2
    // in kInfo.
    std::string OpenFails(const std::string& info, const std::string& data = "[A 1 2 ]") {
        return ::tarvik::testing::MessageOf(
            [&] { Open(kHeader, "[D /Info [D " + info + " ] /Data " + data + " ]"); });
    }
    // A header that Open accepts: type 0, version 3, name 'C'.
    static constexpr const char* kHeader = "[D /Type 0 /Version 3 /Name 'C' ]";
    // A complete info dictionary that Open accepts. The tests change one entry at a time, so each
    // refusal can be traced to that entry alone.
    static constexpr const char* kInfo =
        "/DataOffset 70 /ObjType 259 /NoOfSetPoints 2 /DataTypeSize 2 /CurveName 'C' /ID 4 /XLength 1000 "
        "/XDimUUID 30 /YDimUUID 35 /WizardType 257 /WizardPar1 1000 /WizardPar2 0 /WizardPar3 0 /WizardPar4 0 "
        "/WizardPar5 0 /WizardPar6 0 /WizardPar7 0";
};

// Builds a curve with a wizard, writes its header and content, and opens them again. Name,
// setpoints, text block, download flag and version must survive, and encoding the content again
// must give the same text.
TEST_F(CurveStoredFormTest, RoundTrip) {
    TCurveWizard& sine = Wizard("SinPosTime");
    ASSERT_EQ(sine.Validate({"0.01", "0", "0.1"}, &units_, units::TUnitSystem::SI), std::nullopt);
    auto curve = CreateCurve(manager_, &units_, units::TUnitSystem::SI, {"Lift", &sine, 1, 7, 11, ""});
    // Set to true so the round trip shows the flag is written and read back, since a missing entry
    // reads as false.
    curve->SetDownloaded(true);
    const auto header = curve->WriteHeader();
    const auto content = curve->WriteContent();
    EXPECT_EQ(script::GetInt(*header, "Type"), 0);
    EXPECT_EQ(script::GetInt(*header, "Version"), 3);
    EXPECT_EQ(script::GetStr(*header, "Name"), "Lift");
    const auto back = TCurve(&manager_, &units_).Open(header.get(), content.get());
    EXPECT_EQ(back->Name(), "Lift");
    EXPECT_EQ(back->Data(), curve->Data());
    EXPECT_EQ(back->TextBlock(), curve->TextBlock());
    EXPECT_TRUE(back->Info().Downloaded);
    // A curve that has just been opened counts as unmodified.
    EXPECT_FALSE(back->IsModified());
    EXPECT_EQ(back->Version(), 3);
    EXPECT_EQ(script::EncodeToString(back->WriteContent().get()), script::EncodeToString(content.get()));
}

// kInfo declares 2 setpoints but three follow, and the curve reports 3, so the count is taken from
// the data.
TEST_F(CurveStoredFormTest, MissingDownloadedIsFalseAndACountUnlikeTheDataFollowsTheData) {
    auto curve = Open(kHeader, std::string("[D /Info [D ") + kInfo + " ] /Data [A 1 2 3 ] ]");
    EXPECT_FALSE(curve->Info().Downloaded);
    EXPECT_EQ(curve->Info().NoOfSetPoints, 3);
    EXPECT_EQ(curve->Name(), "C");
}

// Each header is refused with the same message: version 2, type 1, no type or version at all, and
// an array in place of a dictionary.
TEST_F(CurveStoredFormTest, UnknownVersionOrType) {
    for (const char* header : {"[D /Type 0 /Version 2 /Name 'C' ]", "[D /Type 1 /Version 3 ]", "[D /Name 'C' ]", "[A ]"})
        EXPECT_EQ(::tarvik::testing::MessageOf([&] { Open(header, std::string("[D /Info [D ") + kInfo + " ] /Data [A ] ]"); }),
                  "TCurve.CreateOpen: unknown type or version!")
            << header;
}

TEST_F(CurveStoredFormTest, InvalidDataIsNamed) {
    const std::string info = kInfo;
    // Returns kInfo with one value replaced. It finds "/key ", then the next " /" after it, and
    // splices the new value between them; for example with("ID", "65536") turns "/ID 4 /XLength"
    // into "/ID 65536 /XLength". The last key has no " /" after it, so the rest of the text is
    // dropped.
    const auto with = [&](const std::string& key, const std::string& value) {
        const size_t at = info.find("/" + key + " ");
        const size_t end = info.find(" /", at + 1);
        return info.substr(0, at) + "/" + key + " " + value + (end == std::string::npos ? "" : info.substr(end));
    };
    const std::string prefix = "TCurve.CreateOpen: invalid curve data (";
    EXPECT_EQ(OpenFails(with("DataOffset", "71")), prefix + "DataOffset 71)");
    EXPECT_EQ(OpenFails(with("DataTypeSize", "3")), prefix + "DataTypeSize 3)");
    EXPECT_EQ(OpenFails(with("ID", "65536")), prefix + "ID 65536)");
    EXPECT_EQ(OpenFails(with("ObjType", "-1")), prefix + "ObjType -1)");
    EXPECT_EQ(OpenFails(with("XLength", "'long'")), prefix + "XLength 'long')");
    EXPECT_EQ(OpenFails(with("CurveName", "5")), prefix + "CurveName 5)");
    EXPECT_EQ(OpenFails(info, "[A 1 2.5 ]"), prefix + "Data[1] 2.5)");
    EXPECT_EQ(OpenFails(info, "[D ]"), prefix + "Data TSLDictionary)");
    EXPECT_EQ(OpenFails(info + " /Downloaded 1"), prefix + "Downloaded 1)");
    // Cutting the text at " /WizardPar7" removes that last entry, so the message names the key as
    // missing.
    EXPECT_EQ(OpenFails(info.substr(0, info.find(" /WizardPar7"))), prefix + "WizardPar7 missing)");
    // 40000 is a valid integer, so it passes the data check and then fails the size check for
    // DataTypeSize 2, which has its own message naming the setpoint index.
    EXPECT_EQ(OpenFails(info, "[A 1 40000 ]"),
              "TCurve.CheckRange: setpoint 1 (40000) of curve 'C' does not fit into 2 bytes");
    // Info given as an array is named by its type, in the same way as Data given as a dictionary
    // above.
    EXPECT_EQ(::tarvik::testing::MessageOf([&] { Open(kHeader, "[D /Info [A ] /Data [A ] ]"); }),
              prefix + "Info TSLArray)");
}

}  // namespace
}  // namespace tarvik::curves
