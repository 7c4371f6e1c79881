// Shared test fixtures: temporary folders, a private policy store and system root, and an
// Xvfb server of a chosen geometry and depth.
#ifndef TESSEL_TESTS_SUPPORT_TESTENV_H
#define TESSEL_TESTS_SUPPORT_TESTENV_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace testenv {

// A fresh folder below $TMPDIR, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Points TESSEL_POLICY_STORE, TESSEL_STORE_TRACE and TESSEL_SYSROOT at fresh temporary places
// for its lifetime and restores the previous values afterwards.
class IsolatedHost {
public:
    IsolatedHost();
    ~IsolatedHost();
    IsolatedHost(const IsolatedHost &) = delete;
    IsolatedHost &operator=(const IsolatedHost &) = delete;

    std::string store() const { return dir_ / "store"; }
    std::string sysroot() const { return dir_ / "sysroot"; }
    std::string tracePath() const { return dir_ / "trace"; }
    // The trace lines written so far, and a fresh start for the next check.
    std::vector<std::string> TraceLines() const;
    void ClearTrace() const;
    // Writes `contents` to `path` (absolute, as on the device) under the sysroot.
    void WriteSystemFile(const std::string &path, const std::string &contents) const;
    std::string ReadSystemFile(const std::string &path) const;

private:
    TempDir dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// An Xvfb server; DISPLAY names it while it runs. Screen is "WIDTHxHEIGHTxDEPTH".
class Xvfb {
public:
    explicit Xvfb(const std::string &screen = "1280x1024x24", bool withComposite = true);
    ~Xvfb();
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;
    bool running() const { return pid_ > 0; }
    const std::string &display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

// Runs a shell command and returns its standard output; *status gets the exit status.
std::string RunCommand(const std::string &command, int *status = nullptr);

std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &contents);

}  // namespace testenv

#endif
