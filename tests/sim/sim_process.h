// Runs tarvik-sim as a separate process for tests; its first output line is the port path.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern char** environ;

namespace tarvik::sim {

// Runs tarvik-sim with its stdin and stdout on pipes; closing stdin ends it. The pipes are
// close-on-exec, so a simulator started later does not hold an earlier one's stdin open (which
// would keep that one running, and its Stop waiting, until the later one ends).
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        int in[2], out[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        args.insert(args.begin(), TARVIK_SIM_PATH);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, TARVIK_SIM_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        // The first line is the port path.
        char c;
        while (read(stdout_, &c, 1) == 1 && c != '\n') path_ += c;
    }
    ~SimProcess() {
        if (stdin_ >= 0) Stop();
        close(stdout_);
    }
    int Stop() {
        close(stdin_);
        stdin_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        return status;
    }
    const std::string& Path() const { return path_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string path_;
};

}  // namespace tarvik::sim
