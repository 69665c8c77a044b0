/*
 * Runs a program as a child process and hands back its output and exit status. The environment and
 * argument lists are built in full before the fork, the child redirects its output to two files
 * and becomes the program, and the parent waits before it reads those files.
 */
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/Files.hpp"

extern char** environ;

namespace apptest {

struct ProgramResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status; -1 when killed by a signal
};

/// Runs a program to its end with the test's environment minus the display and session-bus
/// variables (so a program that needed either would fail), plus `extra` (an empty value
/// removes the variable). Standard output and error go to files, read afterwards.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
        if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Taken out before `extra` is applied, so a caller can still put one of these back.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"}) {
        environment.erase(name);
    }
    for (const auto& [name, value] : extra) {
        if (value.empty()) {
            environment.erase(name);
        } else {
            environment[name] = value;
        }
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    // `execve` wants a null-terminated array of pointers. These point into the strings of
    // `envText`, which therefore must be complete by now and stay unchanged: growing it could move
    // the strings.
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto folder = std::filesystem::temp_directory_path();
    const auto outPath = folder / ("out-" + core::files::uniqueSuffix());
    const auto errPath = folder / ("err-" + core::files::uniqueSuffix());
    const pid_t pid = ::fork();
    // The child makes just system calls up to `execve`. If that fails, it leaves with status 127,
    // which the caller sees as an ordinary exit status.
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProgramResult result;
    // Read after the wait, when the program has written its last. A file that cannot be read
    // counts as empty output.
    result.out = core::files::readFile(outPath).value_or("");
    result.err = core::files::readFile(errPath).value_or("");
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

}  // namespace apptest
