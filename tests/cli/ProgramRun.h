#pragma once

// A program (cctalk by default) as a real child process with its output in files, known and ended by
// its pid. Test binaries that run cctalk define CCTALK_PROGRAM as the path of the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CliProcess {
public:
#ifdef CCTALK_PROGRAM
    explicit CliProcess(const std::vector<std::string>& args) : CliProcess(CCTALK_PROGRAM, args) {}
#endif
    // program is found on PATH when its name has no slash.
    CliProcess(const std::string& program, const std::vector<std::string>& args) : m_program(program) {
        static int serial = 0;
        const std::string base =
            ::testing::TempDir() + "cctalk_cli_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
        m_outPath = base + ".out";
        m_errPath = base + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        if (posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, cargv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (m_pid < 0) ADD_FAILURE() << "cannot start " << program;
    }
    ~CliProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        std::remove(m_outPath.c_str());
        std::remove(m_errPath.c_str());
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const {
        return m_pid;
    }
    void signal(int number) {
        if (m_pid > 0) ::kill(m_pid, number);
    }

    // Whether it has not ended yet; an ended program stays there for wait() to collect.
    bool running() const {
        siginfo_t info{};
        return m_pid > 0 &&
               waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    // What it has written to stderr so far.
    std::string errSoFar() const {
        return Slurp(m_errPath);
    }

    // Waits for the program to end; after timeoutMs it is killed and the test fails.
    ProgramRun wait(int timeoutMs = 60000) {
        ProgramRun run;
        if (m_pid <= 0) return run;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (timeoutMs > 0 && std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                ADD_FAILURE() << m_program << " did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_pid = -1;
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        run.out = Slurp(m_outPath);
        run.err = Slurp(m_errPath);
        return run;
    }

private:
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_program;
    pid_t m_pid = -1;
    std::string m_outPath, m_errPath;
};

#ifdef CCTALK_PROGRAM
// Runs cctalk to its end.
inline ProgramRun RunProgram(const std::vector<std::string>& args) {
    CliProcess process(args);
    return process.wait();
}
#endif

// Runs argv[0] with the rest as its arguments to its end.
inline ProgramRun RunArgv(const std::vector<std::string>& argv) {
    CliProcess process(argv.front(), {argv.begin() + 1, argv.end()});
    return process.wait();
}

}  // namespace testsupport
