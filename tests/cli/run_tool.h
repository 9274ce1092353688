// Running the built hanzen tool from a test: its exit status, standard output
// and standard error, with standard input from a file and standard error on
// a pseudo-terminal when asked.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace hanzen_test {

using test_support::ReadBytes;
using test_support::WriteBytes;

struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

struct TRunOptions {
    std::string Stdin;       // a file for standard input; /dev/null when empty
    bool StderrOnTerminal = false;
    // "NAME=VALUE" entries that replace or add to this process's environment.
    std::vector<std::string> Environment;
};

// This process's environment with the given entries put in.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
    std::vector<std::string> env = entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& given : entries) replaced = replaced || given.compare(0, name.size(), name) == 0;
        if (!replaced) env.push_back(entry);
    }
    return env;
}

// Runs "hanzen ARGS..." in dir (the files for the streams go there too).
inline TRun RunHanzen(const std::string& dir, const std::vector<std::string>& args, const TRunOptions& options = {}) {
    std::vector<std::string> all = {HANZEN_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = dir + "/.stdout", err = dir + "/.stderr";
    const std::string in = options.Stdin.empty() ? "/dev/null" : options.Stdin;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int master = -1, slave = -1;
    if (options.StderrOnTerminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        posix_spawn_file_actions_adddup2(&actions, slave, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<std::string> env = EnvironmentWith(options.Environment);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    TRun run;
    pid_t pid;
    const bool spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (slave >= 0) ::close(slave);
    if (master >= 0) {
        // read until the child's end closes the terminal (EIO)
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            run.Err.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(master);
    }
    if (spawned) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.Out = ReadBytes(out);
    if (!options.StderrOnTerminal) run.Err = ReadBytes(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

// A fresh folder under the system's temporary folder, removed by the destructor.
class TTempDir {
public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hanzen_cli_test.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) FPath = pattern;
    }
    ~TTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

}  // namespace hanzen_test
