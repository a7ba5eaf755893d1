// Where the error reference documents are written.
#pragma once

#include <string>

namespace tarvik::logs {

// "DOC/RefDoc" below the program folder (the application's, else the executable's) when the
// program may write there, else below the user's state folder (as the log files); "" when
// neither is known.
std::string ReferenceFolder();

}  // namespace tarvik::logs
