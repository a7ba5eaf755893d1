// The attribute bits that directory searches and filegetattr report, as scripts know them.
//
// Scripts were written for a system whose directory search reports these bits; we derive them
// from POSIX file status:
//   kFileAttrReadOnly  0x01  the owner has no write permission
//   kFileAttrHidden    0x02  the name starts with "."
//   kFileAttrSystem    0x04  neither a regular file nor a directory (device, fifo, socket, or a
//                            symbolic link whose target is missing)
//   kFileAttrDirectory 0x10  a directory
//   kFileAttrArchive   0x20  a regular file
// A search mask selects entries the same way for every caller (see FindFiles): an entry that
// carries the hidden, system or directory bit is listed only when the mask holds that bit too.
#pragma once

#include <cstdint>

namespace tarvik::platform {

inline constexpr int32_t kFileAttrReadOnly = 0x01;
inline constexpr int32_t kFileAttrHidden = 0x02;
inline constexpr int32_t kFileAttrSystem = 0x04;
inline constexpr int32_t kFileAttrDirectory = 0x10;
inline constexpr int32_t kFileAttrArchive = 0x20;
// The bits that exclude an entry from a search unless the mask asks for them.
inline constexpr int32_t kFileAttrSearchSpecial = kFileAttrHidden | kFileAttrSystem | kFileAttrDirectory;

}  // namespace tarvik::platform
