// The files of one oscilloscope client: its saved dictionary (for a ".tko" file or a
// configuration's data item), saving and loading ".tko" files, and its CSV export. What the
// window's Save, Load and Export CSV buttons, the script class and the data interface share.
#pragma once

#include <string>

#include "script/objects/dictionary.h"

namespace tarvik::scope {

class TOsciClient;

// The saved-oscilloscope dictionary: user settings, display settings with the time axis offset,
// the connected service's description (the offline one when not connected), the values of the
// channels that are on when they hold a complete recording.
script::Ref<script::TSLDictionary> SaveClient(const TOsciClient& client);
// ".tko" files, replaced atomically. Loading refuses an oscilloscope that records or waits to
// ("TOsciClient.LoadFile: recording in progress") and leaves settings and data as they were when
// the file cannot be loaded. Raise with the message of the failure.
void SaveClientFile(const TOsciClient& client, const std::string& path);
void LoadClientFile(TOsciClient& client, const std::string& path);
// The CSV export of the last complete recording (or loaded data), written atomically; without
// one (none made yet, or the last upload failed or still runs) it raises
// "TOsciClient.ExportCSV: no complete recording to export".
void ExportClientCsv(const TOsciClient& client, const std::string& path);

}  // namespace tarvik::scope
