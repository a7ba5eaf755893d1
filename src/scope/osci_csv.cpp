// Writing an oscilloscope's data as comma-separated text.
#include "scope/osci_csv.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "scope/chan_data.h"
#include "script/objects/number_text.h"

namespace tarvik::scope {

namespace {

constexpr const char* kLineEnd = "\r\n";

constexpr size_t kPieceSize = 64 * 1024;

// The export handed to put in pieces, so a long one never sits in memory whole.
void WriteCsv(const TOsciCsvParts& parts, const std::function<void(std::string_view)>& put) {
    // Columns: the channels that are on, among those the settings and the data both have.
    const size_t count = std::min(parts.channels.size(), static_cast<size_t>(parts.recording.ChannelCount()));
    std::vector<size_t> columns;
    for (size_t c = 0; c < count; ++c)
        if (parts.channels[c] && parts.channels[c]->ChannelOn) columns.push_back(c);

    std::string text = "Time(s),";
    for (size_t c : columns) {
        const TChannelSettings& ch = parts.recording.Channel(static_cast<int>(c));
        text += ch.DirCaption;
        text += " - ";
        text += ch.VarCaption;
        text += ch.VarUnit.empty() ? std::string(",") : "(" + ch.VarUnit + "),";
    }
    text += kLineEnd;

    std::vector<std::vector<double>> values;
    for (size_t c : columns) values.push_back(parts.channels[c]->ScaledValues());
    // Every channel of a recording has the same sample time; channel 0's is the one set even
    // when it is off.
    const double sample_time = parts.channels.empty() || !parts.channels[0] ? 1.0 : parts.channels[0]->SampleTime;
    const int samples = std::clamp(parts.recording.NrOfSamples, 0, kMaxNrOfSamples);
    for (int i = 0; i < samples; ++i) {
        text += script::FormatGeneral(parts.timeAxisOffset + i * sample_time);
        text += ',';
        for (const std::vector<double>& column : values) {
            if (static_cast<size_t>(i) < column.size()) text += script::FormatGeneral(column[static_cast<size_t>(i)]);
            text += ',';
        }
        text += kLineEnd;
        if (text.size() >= kPieceSize) {
            put(text);
            text.clear();
        }
    }
    put(text);
}

}  // namespace

std::string OsciCsvText(const TOsciCsvParts& parts) {
    std::string text;
    WriteCsv(parts, [&text](std::string_view piece) { text += piece; });
    return text;
}

void ExportOsciCsv(const std::string& path, const TOsciCsvParts& parts) {
    platform::TAtomicFile file(platform::NativePath(path));
    WriteCsv(parts, [&file](std::string_view piece) { file.Write(piece); });
    file.Commit();
}

}  // namespace tarvik::scope
