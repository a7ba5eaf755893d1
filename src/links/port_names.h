// Port names to device paths: "COM1".."COM8" (and any other registered name) map to a path from
// the configuration or the -COMn:PATH option; anything else is taken as a path itself.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace tarvik::links {

class TPortNames {
public:
    // The defaults: "COMn" is "/dev/ttyS<n-1>".
    TPortNames();
    void SetPath(const std::string& name, const std::string& path);
    // The registered path of `name` (case ignored), else `name` itself.
    std::string Resolve(const std::string& name) const;

private:
    mutable std::mutex lock_;
    std::map<std::string, std::string> paths_;  // keys upper-cased
};

// The table every port of the process resolves its name through.
TPortNames& ProcessPortNames();

}  // namespace tarvik::links
