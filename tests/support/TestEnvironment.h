#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orvane::testing {

// Gives a test its own HOME, XDG folders and TMPDIR below a fresh temporary
// folder, and restores the environment afterwards. The standard preferences
// are reloaded so they read the test's own file.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path dataHome() const { return root_ / "data"; }
    std::filesystem::path configHome() const { return root_ / "config"; }
    std::filesystem::path tmp() const { return root_ / "tmp"; }

    // Sets (or with nullopt unsets) a variable until the environment goes away.
    void setVariable(const std::string& name, const std::optional<std::string>& value);

private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// A gtest fixture owning a TestEnvironment.
class EnvironmentTest : public ::testing::Test {
protected:
    TestEnvironment env;
};

// Runs the default GLib main context until the predicate holds or the timeout
// passes; returns the predicate's last value.
bool runMainLoopUntil(const std::function<bool()>& predicate, double timeoutSeconds = 10.0);
// Runs the main context for the given time.
void runMainLoopFor(double seconds);

// A returning user's standard preferences: the first run's steps, its tour
// and the account choice done.
void markFirstRunDone();

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);
// Makes a program at `program` the desktop's default for the scheme's
// addresses: it writes the address it is given to `received`. GLib reads its
// folders once, as the process starts, so they are its folders, not the test's.
void installSchemeHandler(const std::string& scheme, const std::filesystem::path& program,
                          const std::filesystem::path& received);

} // namespace orvane::testing
