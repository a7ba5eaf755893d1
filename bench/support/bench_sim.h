// tarvik-sim as a child process for the benchmarks: its stdin and stdout on pipes (closing stdin
// ends it), its first output line the port path.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tarvik::bench {

// `options` for tarvik-sim, "--pace" first when `paced`. Smoke runs of benchmarks whose size the
// model fixes run unpaced, so that they end in seconds under the sanitizers.
inline std::vector<std::string> Paced(bool paced, std::vector<std::string> options) {
    if (paced) options.insert(options.begin(), "--pace");
    return options;
}

struct BenchSim {
    pid_t pid = -1;
    int in = -1;
    std::string path;
    explicit BenchSim(std::vector<std::string> args) {
        int i[2], o[2];
        if (pipe2(i, O_CLOEXEC) != 0 || pipe2(o, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_adddup2(&a, i[0], 0);
        posix_spawn_file_actions_adddup2(&a, o[1], 1);
        args.insert(args.begin(), TARVIK_SIM_PATH);
        std::vector<char*> argv;
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, TARVIK_SIM_PATH, &a, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start tarvik-sim");
        posix_spawn_file_actions_destroy(&a);
        close(i[0]);
        close(o[1]);
        in = i[1];
        char c;
        while (read(o[0], &c, 1) == 1 && c != '\n') path += c;
        close(o[0]);
        if (path.empty()) throw std::runtime_error("tarvik-sim printed no port");
    }
    ~BenchSim() {
        close(in);
        waitpid(pid, nullptr, 0);
    }
    BenchSim(const BenchSim&) = delete;
    BenchSim& operator=(const BenchSim&) = delete;
};

}  // namespace tarvik::bench
