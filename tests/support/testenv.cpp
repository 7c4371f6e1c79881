/*
 * Sets up and tears down test surroundings: a temporary folder removed by `rm -rf`, an
 * IsolatedHost that points three TESSEL_ variables into its own TempDir, and an Xvfb child process
 * whose display number becomes DISPLAY. Each constructor records the environment it changes and
 * the matching destructor puts it back. So two live objects of one kind restore correctly only
 * when destroyed in reverse order of creation, as locals are. RunCommand, ReadFile and WriteFile
 * are the shell and file helpers the classes build on.
 */
#include "testenv.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testenv {

TempDir::TempDir() {
    const char *tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, so afterwards
    // pattern holds the path of the folder it created.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessel-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Single quotes keep spaces in the path from splitting the shell word. The exit status is
    // dropped because a destructor has no way to report it.
    const std::string command = "rm -rf '" + path_ + "'";
    const int status = system(command.c_str());
    (void)status;
}

IsolatedHost::IsolatedHost() {
    // These paths lie under dir_, which as a member is already constructed when the body runs.
    const std::pair<const char *, std::string> vars[] = {
        {"TESSEL_POLICY_STORE", store()},
        {"TESSEL_STORE_TRACE", tracePath()},
        {"TESSEL_SYSROOT", sysroot()},
    };
    for (const auto &[name, value] : vars) {
        const char *old = getenv(name);
        // A set variable is saved as "=" plus its old value, and an unset one as an empty string.
        // This keeps a variable that was set but empty ("=") apart from an unset one. The
        // destructor skips the first character with +1.
        saved_.emplace_back(name, old ? std::string(1, '=') + old : std::string());
        setenv(name, value.c_str(), 1);
    }
    // Only the sysroot folder is made here; the store and the trace file are left for the code
    // under test to create.
    RunCommand("mkdir -p '" + sysroot() + "'");
}

IsolatedHost::~IsolatedHost() {
    for (const auto &[name, value] : saved_) {
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str() + 1, 1);
    }
}

std::vector<std::string> IsolatedHost::TraceLines() const {
    std::vector<std::string> lines;
    // A missing trace file reads as an empty string, giving no lines.
    std::istringstream in(ReadFile(tracePath()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// unlink's result is ignored, so clearing when no trace exists is harmless.
void IsolatedHost::ClearTrace() const { unlink(tracePath().c_str()); }

void IsolatedHost::WriteSystemFile(const std::string &path, const std::string &contents) const {
    const std::string full = sysroot() + path;
    // Creates the parent folders of the target first; for example "/etc/a/b.conf" makes sysroot +
    // "/etc/a".
    RunCommand("mkdir -p \"$(dirname '" + full + "')\"");
    WriteFile(full, contents);
}

std::string IsolatedHost::ReadSystemFile(const std::string &path) const {
    return ReadFile(sysroot() + path);
}

Xvfb::Xvfb(const std::string &screen, bool withComposite) {
    const char *old = getenv("DISPLAY");
    hadDisplay_ = old != nullptr;
    if (old) savedDisplay_ = old;
    int fds[2];
    // On failure pid_ stays -1, so running() is false and DISPLAY is left untouched.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        // The pipe's write end becomes fd 3 to match "-displayfd 3", where Xvfb writes its display
        // number. dup2 clears close-on-exec on fd 3, so only that copy survives exec. Output goes
        // to /dev/null.
        dup2(fds[1], 3);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<const char *> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(),
                                          "-nolisten", "tcp", "-noreset"};
        // Passing "-extension Composite" turns the extension off.
        if (!withComposite) {
            args.push_back("-extension");
            args.push_back("Composite");
        }
        args.push_back(nullptr);
        execvp("Xvfb", const_cast<char **>(args.data()));
        // Reached only if exec fails; the parent then sees end of file and gets no number.
        _exit(127);
    }
    // Closing the parent's copy of the write end lets read see end of file once the child closes
    // or dies, instead of blocking forever.
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    char c;
    while (poll(&pfd, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // With no number, a forked server is stopped and reaped, and pid_ is set to -1 so running()
    // reports false.
    if (number.empty()) {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        return;
    }
    // For example, "99" becomes ":99".
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (hadDisplay_)
        setenv("DISPLAY", savedDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

// The command runs through the shell, and output is read until end of file. *status is -1 when
// popen fails or the child did not exit normally, for example when killed by a signal.
std::string RunCommand(const std::string &command, int *status) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status) *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int raw = pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// A file that cannot be opened yields an empty string.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string &path, const std::string &contents) {
    // An existing file is replaced; errors are not reported.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

}  // namespace testenv
