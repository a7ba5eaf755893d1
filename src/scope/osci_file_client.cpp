// Saving, loading and exporting one oscilloscope client.
#include "scope/osci_file_client.h"

#include <vector>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "scope/chan_data.h"
#include "scope/osci_client.h"
#include "scope/osci_csv.h"
#include "scope/osci_file.h"
#include "scope/osci_service.h"

namespace tarvik::scope {

namespace {

// Connects one TOsciClient to the osci_file and CSV routines. It gathers the client's channels in
// channel order and its controller description, using the TSavedDescription defaults when no
// service is connected. Saving leaves the values out unless the client HasData, loading refuses
// while a recording runs or has been requested, and CSV export requires a complete recording.
// Loading reads and decodes the whole file before LoadData sees anything, so a file that cannot be
// read leaves the client untouched.
std::vector<const TChanData*> ChannelsOf(const TOsciClient& client) {
    std::vector<const TChanData*> channels;
    for (int i = 0; i < client.ChannelCount(); ++i) channels.push_back(&client.Channel(i));
    return channels;
}

TSavedDescription DescriptionOf(const TOsciClient& client) {
    TSavedDescription saved;
    if (const TOsciService* service = client.Service()) {
        const TOsciDescription& d = service->Description();
        // The braced list follows the field order of TSavedDescription.
        saved = {d.AddrRes, d.IncrTime, d.MaxBufSize, d.ChanCount, d.TrigChanCount};
    }
    return saved;
}

}  // namespace

script::Ref<script::TSLDictionary> SaveClient(const TOsciClient& client) {
    const std::vector<const TChanData*> channels = ChannelsOf(client);
    const TSavedDescription description = DescriptionOf(client);
    // Samples of a failed or running upload are no recording: only the settings are saved then.
    return SaveOscilloscope(
        {client.Settings(), client.Display(), description, channels, client.TimeAxisOffset, client.HasData()});
}

void SaveClientFile(const TOsciClient& client, const std::string& path) { WriteOsciFile(path, *SaveClient(client)); }

void LoadClientFile(TOsciClient& client, const std::string& path) {
    // Both conditions are checked, so a request made while the client is still idle also blocks
    // loading.
    if (client.RunState() != kRunIdle || client.Requested())
        throw Exception(Format("%s.LoadFile: recording in progress", client.ClassName()));
    const script::Ref<script::TSLDictionary> saved = ReadOsciFile(path);
    client.LoadData(*saved);
}

void ExportClientCsv(const TOsciClient& client, const std::string& path) {
    if (!client.HasData()) throw Exception(Format("%s.ExportCSV: no complete recording to export", client.ClassName()));
    const std::vector<const TChanData*> channels = ChannelsOf(client);
    ExportOsciCsv(path, {client.Recording(), channels, client.TimeAxisOffset});
}

}  // namespace tarvik::scope
