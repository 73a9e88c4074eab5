#include "Program/ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace ProgramTest {

namespace {

// A run that takes longer than this is a hang: the child is killed and the run fails.
constexpr int kHangMs = 120000;

}

ProgramRunner::ProgramRunner() : mProgram(QN_PROGRAM_PATH)
{
    for (const auto& [name, path] : QNTest::MakePrivateHome(mFolder.Path()))
        mEnvironment[name] = path;
    mEnvironment["QN_NONINTERACTIVE"] = "1";
    mEnvironment["QN_MIDI_BACKEND"] = "virtual";
    mEnvironment["QN_SIM_KEYBOARD"] = "";
}

Outcome ProgramRunner::Run(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& overrides) const
{
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals)
            environment[std::string(*entry, std::size_t(equals - *entry))] = equals + 1;
    }
    for (const auto& [name, value] : mEnvironment)
        environment[name] = value;
    for (const auto& [name, value] : overrides)
        environment[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment)
        envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> argText{mProgram};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argText)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    Outcome outcome;
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, mProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return outcome;
    }
    char buffer[4096];
    for (;;) {
        pollfd wait{pipeFds[0], POLLIN, 0};
        if (poll(&wait, 1, kHangMs) <= 0) {
            kill(child, SIGKILL);
            outcome.errors += "\n[killed: no end within the hang limit]";
            break;
        }
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        outcome.errors.append(buffer, std::size_t(got));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}
