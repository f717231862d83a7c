#pragma once
// Layout of the per-user data directory ~/bmc_kestrel and its seed files.
#include <filesystem>

namespace base::util::files {

// Sets the process file-creation mask (027). Called before anything under the data root is created.
void setProcessUmask();

// HOME joined with "bmc_kestrel". Throws a UtilError failure (a std::runtime_error) when HOME is unset
// or names no folder.
std::filesystem::path getKestrelDir();

class KestrelPath {
  public:
    KestrelPath() = default;

    // The data root: resolved from HOME and created on the first call, cached afterwards.
    static std::filesystem::path kestrelDir();
    static std::filesystem::path workspacesDir();
    static std::filesystem::path varDir();
    static std::filesystem::path tempDir();
    static std::filesystem::path tempSpacesDir();
    static std::filesystem::path dataDir();
    static std::filesystem::path oemDir();
    static std::filesystem::path cliDataDir();
    static std::filesystem::path userDataDir();
    static std::filesystem::path commonDb();
    static std::filesystem::path logDir();
    static std::filesystem::path pluginsDir();
    static std::filesystem::path pluginsSrcDir();
    static std::filesystem::path pluginsDataDir();

    // Creates the folder tree and the two seed files; existing ones stay untouched.
    static void createDirs();

    // Points the data root at home/"bmc_kestrel" (validated and created like the HOME lookup).
    // Meant for explicit start-up and for tests; loggers already created keep their files.
    static void init(const std::filesystem::path& home);
    // Forgets the cached root so the next kestrelDir() reads HOME again.
    static void reset();
};

}  // namespace base::util::files
