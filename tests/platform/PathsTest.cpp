// Where the program keeps its files: the home is absolute whatever the
// environment names, so that paths joined from it stay comparable.
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tamblin::platform {
namespace {

// Sets a variable (or removes it for nullopt) for one scope.
class ScopedVariable {
public:
    // The current value, if there is one, is stored before the variable is set or removed, so that
    // the destructor can put it back.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        // A null result from getenv means the variable was unset; m_before then stays empty, and
        // the destructor removes the variable again.
        if (const char* before = std::getenv(name)) {
            m_before = before;
        }
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable()
    {
        if (m_before) {
            setenv(m_name, m_before->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    // Copying is disabled because each copy would restore the variable again when destroyed.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_before;
};

TEST(Paths, HomeIsAbsoluteWhateverTheEnvironmentSays)
{
    const std::string cwd = std::filesystem::current_path().string();
    // An absolute TAMBLIN_HOME is used as given. A relative one is joined to the working
    // directory, with ".." folded and a trailing slash kept. Without it, an absolute XDG_DATA_HOME
    // gains "/tamblin". A relative XDG_DATA_HOME is ignored in favour of HOME's
    // .local/share/tamblin.
    const struct {
        const char* name;
        std::optional<std::string> tamblinHome;
        std::optional<std::string> dataHome;
        std::string home;
    } cases[] = {
        {"absolute home", "/srv/scans", "/data", "/srv/scans"},
        {"relative home", "runs/one", std::nullopt, cwd + "/runs/one"},
        {"relative home with dots", "./runs/../two/", std::nullopt, cwd + "/two/"},
        {"absolute data home", std::nullopt, "/data", "/data/tamblin"},
        {"relative data home is ignored", std::nullopt, "data", "/users/ada/.local/share/tamblin"},
        {"neither", std::nullopt, std::nullopt, "/users/ada/.local/share/tamblin"},
    };
    // HOME is fixed for the whole test and is declared before the loop, so it outlives each case's
    // two variables.
    const ScopedVariable userHome("HOME", "/users/ada");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are restored at the end of each iteration, so no case sees another case's
        // values.
        const ScopedVariable tamblinHome("TAMBLIN_HOME", c.tamblinHome);
        const ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(paths::home(), c.home);
        // A slash is added only when home lacks one, so cwd + "/two/" becomes cwd +
        // "/two/Documents".
        EXPECT_EQ(paths::documents(), c.home + (c.home.back() == '/' ? "" : "/") + "Documents");
    }
}

} // namespace
} // namespace tamblin::platform
