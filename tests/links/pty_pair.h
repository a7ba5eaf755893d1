// A pseudo-terminal pair for tests: the test holds the master side, the code under test opens
// the port path.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarvik::links::testing {

class PtyPair {
public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        char name[256];
        ptsname_r(master_, name, sizeof name);
        path_ = name;
    }
    ~PtyPair() { CloseMaster(); }
    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }
    int Master() const { return master_; }
    const std::string& Path() const { return path_; }
    void Write(const std::vector<uint8_t>& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    // Reads exactly `count` bytes, or what came within a wide margin.
    std::vector<uint8_t> Read(size_t count, int timeout_ms = 5000) const {
        std::vector<uint8_t> got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (got.size() < count) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now()).count();
            pollfd p{master_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
            uint8_t buf[512];
            ssize_t n = read(master_, buf, std::min(sizeof buf, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    // True when nothing arrives within `ms`.
    bool Quiet(int ms) const {
        pollfd p{master_, POLLIN, 0};
        return poll(&p, 1, ms) == 0;
    }

private:
    int master_ = -1;
    std::string path_;
};

}  // namespace tarvik::links::testing
