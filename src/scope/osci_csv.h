// The comma-separated export of an oscilloscope's data: a header of channel captions, then one
// line per sample with its time and the value of every channel that is on. Numbers in the general
// form with up to 15 significant digits and "." as decimal point whatever the locale; every line
// ends with a comma (and CR-LF).
#pragma once

#include <span>
#include <string>

#include "scope/general_settings.h"

namespace tarvik::scope {

class TChanData;

inline constexpr const char* kOsciCsvExt = ".csv";
inline constexpr const char* kOsciCsvFilter = "Osci data files(*.csv)|*.csv";

// What an export is made from: the recording copy of the settings (captions and units of the
// channels, "NrOfSamples"), the channel data in channel order, and the time of the first sample.
struct TOsciCsvParts {
    const TGeneralSettings& recording;
    std::span<const TChanData* const> channels;
    double timeAxisOffset = 0.0;
};

// The whole export as text. The time of line i is timeAxisOffset + i x the sample time of the
// channels; a channel with fewer values than "NrOfSamples" leaves its later cells empty.
std::string OsciCsvText(const TOsciCsvParts& parts);
// Writes the export to a temporary file beside path and renames it over path, so a failed export
// leaves an existing file as it was. Raises with the message of the failure.
void ExportOsciCsv(const std::string& path, const TOsciCsvParts& parts);

}  // namespace tarvik::scope
