/*
 * Makes a uniquely named folder under the system temporary folder with mkdtemp and removes it
 * recursively on destruction, ignoring any error. Also holds whole-file read and write helpers and
 * a shell runner that turns the system() status into an exit code.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace tamblin::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tamblin-test-XXXXXX").string();
    // mkdtemp replaces the six X's in the string's own buffer, so afterwards pattern holds the
    // path it created.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

int runShell(const std::string& commandLine)
{
    const int status = std::system(commandLine.c_str());
    // A command ended by a signal, or a failed shell launch, gives -1 instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace tamblin::test
