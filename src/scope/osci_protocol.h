// The oscilloscope's controller protocol without a link: the bytes of every request the service
// sends with the three scope message numbers, the reading of their answers, the check of a
// recording's settings before anything is sent, the ring rotation of uploaded samples, and the
// unique names of oscilloscopes. Multi-byte numbers are little-endian on the wire.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scope/general_settings.h"
#include "scope/recording_timing.h"

namespace tarvik::scope {

class TChanData;

// Message numbers of the scope patterns and of the controller's events.
inline constexpr uint8_t kScopeQuery = 132;    // 0x84: queries, answers carry data
inline constexpr uint8_t kScopeSetup = 133;    // 0x85: set-up commands
inline constexpr uint8_t kScopeControl = 134;  // 0x86: control commands
inline constexpr uint8_t kScopeEvent = 135;    // 0x87: unsolicited event frames

// Event codes of the event frames (frame byte 1).
inline constexpr uint8_t kEventSamplingStarted = 0;
inline constexpr uint8_t kEventSamplingEnded = 2;
inline constexpr uint8_t kEventPeriod = 3;

// More channels or trigger channels than this are refused at a recording's start.
inline constexpr int kMaxScopeChannels = 8;

// The controller's oscilloscope ("OsciDescription"); the defaults are the offline ones.
struct TOsciDescription {
    int32_t AddrRes = 3;          // bytes of a RAM address in answers
    double IncrTime = 0.0003124;  // base sample period, seconds
    int32_t MaxBufSize = 4096;    // samples per channel buffer
    int32_t ChanCount = 4;
    int32_t TrigChanCount = 2;
    bool operator==(const TOsciDescription&) const = default;
};

// Requests: the bytes after the message number.
namespace osci_request {
std::string Describe();                        // 132: 21
std::string Status();                          // 132: 20
std::string ChannelAddress(int channel);       // 132: 60 channel
std::string BufferStart();                     // 132: 23
std::string TriggerIndex();                    // 132: 24
std::string SampleCount();                     // 132: 25
std::string SetupInit();                       // 133: 00 08 (once, after the description)
std::string SetupReset();                      // 133: 00 0F (first of every recording)
std::string Timing(int32_t divider, int32_t offset);  // 133: 02 divider(2) offset(2, two's complement)
std::string Samples(int32_t samples);          // 133: 03 samples(2)
std::string TriggerMode(TTrigCond cond);       // 133: 01 mode (5 None, 0 A or B, 4 otherwise)
std::string TriggerSetup(int trigger, const TTriggerSettings& t);
std::string ChannelSize(int channel, const TChannelSettings& c);    // 133: 40 (1 shl channel) size
std::string ChannelSource(int channel, const TChannelSettings& c);  // 133: 41 ch addr(3) 00, or 42 ch UPID(2)
std::string Prepare();                         // 134: 01
std::string Arm();                             // 134: 00
std::string StopSampling();                    // 134: 03
}  // namespace osci_request

// The raw trigger level: trunc((Level - VarOffset) / VarScale), clamped to what "VarSize" bytes
// hold (unsigned for the unsigned types, else two's complement).
int64_t TriggerLevelRaw(const TTriggerSettings& t);

// An unsigned little-endian number of `count` bytes at `offset` of an answer; an answer shorter
// than that raises "Actor Result = 177" (a malformed answer).
uint32_t AnswerNumber(const std::string& data, size_t offset, size_t count);
// The description answer (132: 21): period in ns (4), buffer size (2), channels (1), trigger
// channels (1); "AddrRes" is the Talk service's address width.
TOsciDescription ParseDescription(const std::string& data, int32_t addr_res);

// Refuses settings the protocol cannot carry, with the message shown to the user: a divider,
// sample count or trigger offset outside 16 bits, a trigger that is on with "VarScale" 0, a
// channel that is on without a source ("VarUPID" -1 and no RAM address) or with a sample size
// other than 1 to 8 bytes, and more than 8 channels or trigger channels.
void CheckRecordable(const TGeneralSettings& copy, const TRecordingTiming& timing, int channel_count, int trigger_count);
// Why the settings cannot be recorded as they stand, in words for the user, or empty: a channel
// that is on, or a trigger the condition uses, without its variable, or no channel on at all.
std::string RecordingProblem(const TGeneralSettings& settings);

// Bytes to upload for one channel: "VarSize" x samples, rounded up to whole data units.
uint32_t UploadByteCount(int32_t var_size, int32_t samples, uint32_t data_unit);

// Stores the uploaded samples of one channel, rotating the controller's ring so that the oldest
// sample comes first: sample i goes to i - start when i >= start, else to count + i - start;
// only positions 0 <= p < count are stored. `start` and `count` above `samples` are clamped to
// it; the value count becomes `count`. `bytes` holds at least var_size x samples bytes.
void StoreSamples(TChanData& channel, std::string_view bytes, int32_t var_size, int32_t samples, int32_t start,
                  int32_t count);

// The name an oscilloscope is added under: an empty name becomes "Untitled"; otherwise trailing
// blanks and a trailing group in parentheses go; a name in use gets " (2)", " (3)", ... .
std::string UniqueOsciName(std::string_view name, const std::function<bool(const std::string&)>& in_use);

}  // namespace tarvik::scope
