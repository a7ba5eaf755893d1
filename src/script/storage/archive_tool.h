// The commands of tarvik-archive: list, extract, pack and add .sla archives. Kept in the library
// so that they are testable without the program.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvik::script {

// args without the program name:
//   list ARCHIVE                  one line per entry: name, TAB, data length, TAB, ASCII or EASCII
//   extract ARCHIVE DIR           every entry's stored bytes to DIR\<entry name>
//   pack ARCHIVE DIR              a new archive of every file below DIR, in name order, each
//                                 checked to decode; replaces ARCHIVE when complete
//   add ARCHIVE NAME FILE         FILE's bytes as entry NAME (replacing an entry of that name)
// Answers 0, or 2 with the usage or the failure's message on err.
int RunArchiveTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tarvik::script
