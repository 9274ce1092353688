// Helpers shared by the robustness tests: a scratch folder, whole-file reads
// and writes, the source and settings files the tests convert, and running a
// program with a deadline.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library/driver.h"
#include "tests/support/bytes.h"

namespace robust {

using test_support::ReadBytes;
using test_support::WriteBytes;

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TScratch {
public:
    explicit TScratch(const char* name) {
        std::string pattern = (fs::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp " << pattern;
            return;
        }
        FDir = pattern + "/";
    }
    ~TScratch() {
        std::error_code ignored;
        if (!FDir.empty()) fs::remove_all(FDir, ignored);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;

    // The folder, ending with '/'.
    const std::string& Dir() const { return FDir; }
    std::string operator/(const std::string& name) const { return FDir + name; }

private:
    std::string FDir;
};

// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The temporary files left in a folder.
inline std::vector<std::string> TempFiles(const std::string& dir) {
    std::vector<std::string> temps;
    for (const std::string& name : Names(dir))
        if (name.rfind(hanzen::library::kTempFilePrefix, 0) == 0) temps.push_back(name);
    return temps;
}

// Comma separated; column 1 ASCII to full width, column 2 full-width letters
// to ASCII and spaces to half width, every later column half-width kana to
// full width: conversions that grow, shrink and keep the bytes.
inline const char kSettings[] =
    "[Common]\nSeparate=1\nColCount=2\n"
    "[Col 0]\nKana=2\n"
    "[Col 1]\nAlphabet=2\n"
    "[Col 2]\nAlphabet=1\nSpace=1\n";

// A source of about size bytes: short records of half-width kana (with
// voiced marks), ASCII and double-byte characters, and one long record that
// runs across several reads of the driver.
inline std::string MakeSource(std::size_t size, unsigned seed) {
    static const char* const kTokens[] = {
        "\xB6\xDE",   // ｶﾞ
        "\xCA\xDF",   // ﾊﾟ
        "\xB1\xB2",   // ｱｲ
        "AB",  "12", " ",
        "\x82\x60",   // Ａ
        "\x81\x40",   // full-width space
        "\x88\x9F",   // 亜
    };
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(size + 64);
    auto field = [&](int tokens) {
        for (int i = 0; i < tokens; ++i) out += kTokens[rng() % (sizeof kTokens / sizeof kTokens[0])];
    };
    auto shortRecords = [&](std::size_t until) {
        while (out.size() < until) {
            const int fields = 1 + static_cast<int>(rng() % 5);
            for (int f = 0; f < fields; ++f) {
                if (f) out += ',';
                field(static_cast<int>(rng() % 6));
            }
            out += (rng() % 8 == 0) ? "\r" : "\r\n";  // lone CRs too
        }
    };
    shortRecords(size / 3);
    // One record of about half the size, many fields long.
    const std::size_t longEnd = out.size() + size / 2;
    while (out.size() < longEnd) {
        field(200);
        out += ',';
    }
    out += "\r\n";
    shortRecords(size);
    return out;
}

struct TRun {
    bool Exited = false;  // exited (rather than killed or timed out)
    int Status = -1;      // its exit status
    bool TimedOut = false;
};

// Starts argv with standard input from /dev/null and its output to
// /dev/null; -1 when it cannot be started.
inline pid_t SpawnQuiet(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs argv as SpawnQuiet does; kills it (SIGKILL) when it is not done within
// the deadline.
inline TRun RunWithDeadline(const std::vector<std::string>& args, std::chrono::milliseconds deadline) {
    const pid_t pid = SpawnQuiet(args);
    TRun run;
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << args[0];
        return run;
    }
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.TimedOut = true;
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.Exited = WIFEXITED(status);
    run.Status = run.Exited ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace robust
