/*
 * Gives a process a folder named by its id, makes numbered folders in it for single tests, and
 * reads and writes whole files. The process folder comes into being at the first call of
 * ProcessScratch() and goes when the program's statics are destroyed. ScratchFolder and
 * RedirectUserFolders() both build on that call, and RedirectUserFolders() has to run before a
 * library reads the variables it sets.
 */
#include "tests/support/Scratch.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;

namespace Testing {
namespace {

void RemoveTree(const fs::path& path)
{
    // Without an error code remove_all throws, and a throw from the destructors that call this
    // would end the program.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

struct ProcessFolder
{
    ProcessFolder()
    {
        // An earlier process with the same id may have been killed and left its files.
        RemoveTree(path);
        fs::create_directories(path);
    }

    ~ProcessFolder()
    {
        // A forked child that exits must leave its parent's files alone.
        if (getpid() == owner)
            RemoveTree(path);
    }

    // Declared before path, whose initialiser reads it.
    pid_t owner = getpid();
    fs::path path = BinFolder().parent_path() / "scratch" / std::to_string(owner);
};

void Redirect(const char* variable, const fs::path& folder)
{
    fs::create_directories(folder);
    setenv(variable, folder.c_str(), 1);
}

} // namespace

fs::path BinFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

const fs::path& ProcessScratch()
{
    static const ProcessFolder folder;
    return folder.path;
}

void RedirectUserFolders()
{
    const fs::path home = ProcessScratch() / "home";
    Redirect("HOME", home);
    Redirect("XDG_CACHE_HOME", home / ".cache");
    Redirect("XDG_CONFIG_HOME", home / ".config");
    Redirect("XDG_DATA_HOME", home / ".local/share");
    Redirect("XDG_STATE_HOME", home / ".local/state");
    Redirect("TMPDIR", ProcessScratch() / "tmp");
    // Lies outside the process folder, so the cache outlives the run.
    Redirect("POCL_CACHE_DIR", BinFolder().parent_path().parent_path() / "pocl-cache");
}

ScratchFolder::ScratchFolder()
{
    static std::atomic<int> count;
    mPath = ProcessScratch() / std::to_string(++count);
    fs::create_directories(mPath);
}

ScratchFolder::~ScratchFolder()
{
    RemoveTree(mPath);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return std::move(bytes).str();
}

void WriteFile(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(fs::absolute(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    // Flushing here brings out a failed write that the destructor would swallow.
    if (!file.write(bytes.data(), std::ssize(bytes)).flush())
        throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes)
{
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace Testing
