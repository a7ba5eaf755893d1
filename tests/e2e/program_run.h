// Runs a program of the build as its own process, without a display in its environment (unless
// the test gives one): to its end, with standard output and error captured into files, or left
// running with standard error on a pipe the test reads while it runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace tarvik::testing {

struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Starts `program` in `work` with the test's environment less its display, plus `extra_env`
// entries ("NAME=value"); answers its process id.
inline pid_t SpawnProgram(const std::string& program, std::vector<std::string> args, const TempDir& work,
                          const std::vector<std::string>& extra_env, posix_spawn_file_actions_t& actions) {
    posix_spawn_file_actions_addchdir_np(&actions, work.Path().c_str());
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") || entry.starts_with("QT_QPA_PLATFORM="))
            continue;
        env_text.push_back(entry);
    }
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline int WaitForExit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline ProgramResult RunProgram(const std::string& program, std::vector<std::string> args, const TempDir& work,
                                const std::vector<std::string>& extra_env = {}) {
    const std::string out_path = work / "stdout.txt";
    const std::string err_path = work / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ProgramResult result;
    result.status = WaitForExit(SpawnProgram(program, std::move(args), work, extra_env, actions));
    result.out = work.Read("stdout.txt");
    result.err = work.Read("stderr.txt");
    return result;
}

// A program left running, its standard error on a pipe; killed when still running at the end.
class RunningProgram {
public:
    RunningProgram(const std::string& program, std::vector<std::string> args, const TempDir& work,
                   const std::vector<std::string>& extra_env = {}) {
        int err[2];
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        pid_ = SpawnProgram(program, std::move(args), work, extra_env, actions);
        close(err[1]);
        err_fd_ = err[0];
    }
    ~RunningProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            WaitForExit(pid_);
        }
        close(err_fd_);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Reads standard error until it holds `text`; false when the program closed it first or
    // `ms` passed.
    bool WaitForError(const std::string& text, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (err_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd fd{err_fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t n = read(err_fd_, buffer, sizeof buffer);
            if (n <= 0) return false;
            err_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // Ends the program with SIGTERM and answers its status (128 + the signal when it died of it).
    int Terminate() {
        kill(pid_, SIGTERM);
        const int status = WaitForExit(pid_);
        pid_ = -1;
        return status;
    }
    pid_t Pid() const noexcept { return pid_; }
    const std::string& Err() const noexcept { return err_; }

private:
    pid_t pid_ = -1;
    int err_fd_ = -1;
    std::string err_;
};

}  // namespace tarvik::testing
