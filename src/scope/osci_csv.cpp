// Writing an oscilloscope's data as comma-separated text.
#include "scope/osci_csv.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "scope/chan_data.h"
#include "script/objects/number_text.h"

namespace tarvik::scope {

namespace {
constexpr const char* kLineEnd = "\r\n";
}  // namespace

std::string OsciCsvText(const TOsciCsvParts& parts) {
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
    const int samples = std::max(parts.recording.NrOfSamples, 0);
    for (int i = 0; i < samples; ++i) {
        text += script::FormatGeneral(parts.timeAxisOffset + i * sample_time);
        text += ',';
        for (const std::vector<double>& column : values) {
            if (static_cast<size_t>(i) < column.size()) text += script::FormatGeneral(column[static_cast<size_t>(i)]);
            text += ',';
        }
        text += kLineEnd;
    }
    return text;
}

void ExportOsciCsv(const std::string& path, const TOsciCsvParts& parts) {
    platform::WriteFileAtomically(platform::NativePath(path), OsciCsvText(parts));
}

}  // namespace tarvik::scope
