// Running a program from a test: the built hanzen tool with its exit status,
// standard output and standard error (standard error on a pseudo-terminal
// when asked), or any program with a deadline.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bytes.h"

namespace hanzen::test_support {

// Where a child's standard streams go: files by path (/dev/null when empty,
// written ones created or emptied); ErrFd >= 0 puts standard error on that
// descriptor instead.
struct TStreams {
    std::string In, Out, Err;
    int ErrFd = -1;
};

// This process's environment with the given "NAME=VALUE" entries put in
// (replacing any of the same name).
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

// Starts args (args[0] is the program's path) in this process's environment
// with the given entries put in; -1 when it cannot be started.
inline pid_t Spawn(const std::vector<std::string>& args, const TStreams& streams = {},
                   const std::vector<std::string>& environment = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto orNull = [](const std::string& path) { return path.empty() ? "/dev/null" : path.c_str(); };
    constexpr int kWritten = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, orNull(streams.In), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, orNull(streams.Out), kWritten, 0644);
    if (streams.ErrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.ErrFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, orNull(streams.Err), kWritten, 0644);
    std::vector<std::string> env = EnvironmentWith(environment);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// How a child ended.
struct TExit {
    bool Exited = false;    // exited (rather than killed or timed out)
    int Status = -1;        // its exit status
    int Signal = 0;         // the signal that ended it, if one did
    bool TimedOut = false;  // killed by Wait at the deadline
};

inline TExit ExitOf(int waitStatus) {
    TExit exit;
    exit.Exited = WIFEXITED(waitStatus);
    exit.Status = exit.Exited ? WEXITSTATUS(waitStatus) : -1;
    exit.Signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    return exit;
}

// Waits for pid to end.
inline TExit Wait(pid_t pid) {
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return done == pid ? ExitOf(status) : TExit{};
}

// Waits for pid; kills it (SIGKILL) when it is not done within the deadline.
inline TExit Wait(pid_t pid, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    for (pid_t done; (done = ::waitpid(pid, &status, WNOHANG)) != pid;) {
        if (done < 0 && errno != EINTR) return TExit{};
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            Wait(pid);
            TExit exit;
            exit.TimedOut = true;
            return exit;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ExitOf(status);
}

// Runs args with every stream on /dev/null, killed at the deadline.
inline TExit RunWithDeadline(const std::vector<std::string>& args, std::chrono::milliseconds deadline) {
    const pid_t pid = Spawn(args);
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << args[0];
        return TExit{};
    }
    return Wait(pid, deadline);
}

// What a run of the hanzen tool gave.
struct TToolRun {
    int Status = -1;  // the exit status; -1 when it did not exit
    std::string Out;
    std::string Err;
};

struct TToolOptions {
    std::string Stdin;  // a file for standard input; /dev/null when empty
    bool StderrOnTerminal = false;
    int TerminalColumns = 0;  // the terminal's width; 0 leaves it as it comes
    // "NAME=VALUE" entries that replace or add to this process's environment.
    std::vector<std::string> Environment;
};

// Runs "hanzen ARGS..." (the tool this build made); the files that catch its
// streams go into dir and are removed afterwards.
inline TToolRun RunHanzen(const std::string& dir, const std::vector<std::string>& args,
                          const TToolOptions& options = {}) {
    std::vector<std::string> all = {HANZEN_CLI};
    all.insert(all.end(), args.begin(), args.end());
    TStreams streams;
    streams.In = options.Stdin;
    streams.Out = dir + "/.stdout";
    streams.Err = dir + "/.stderr";
    int master = -1, slave = -1;
    if (options.StderrOnTerminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) ADD_FAILURE() << "no pseudo-terminal for standard error";
        if (slave >= 0 && options.TerminalColumns > 0) {
            struct winsize size {};
            size.ws_row = 24;
            size.ws_col = static_cast<unsigned short>(options.TerminalColumns);
            ::ioctl(slave, TIOCSWINSZ, &size);
        }
        streams.ErrFd = slave;
    }
    TToolRun run;
    const pid_t pid = Spawn(all, streams, options.Environment);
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
    if (pid >= 0) {
        const TExit exit = Wait(pid);
        run.Status = exit.Exited ? exit.Status : -1;
    } else {
        ADD_FAILURE() << "cannot start " << HANZEN_CLI;
    }
    run.Out = ReadBytes(streams.Out);
    if (!options.StderrOnTerminal) run.Err = ReadBytes(streams.Err);
    std::error_code ignored;
    std::filesystem::remove(streams.Out, ignored);
    std::filesystem::remove(streams.Err, ignored);
    return run;
}

}  // namespace hanzen::test_support
