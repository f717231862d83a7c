#pragma once
// What the benchmarks read of the installation: the data/, resources/ and tools/ folders the build copies
// beside the programs. Paths taken from __FILE__ are not used: with ccache's base directory they are
// relative to the build folder, so they would depend on where a benchmark is started.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "support/test_paths.h"

namespace benchfiles {

inline std::filesystem::path installRoot() {
    return KESTREL_BIN_DIR;
}

inline std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The workspace database script; a benchmark without it would measure an empty schema.
inline std::string workspaceScript() {
    std::string script = readAll(installRoot() / "resources" / "initWorkspaceDB.sql");
    if (script.empty()) {
        throw std::runtime_error("initWorkspaceDB.sql not found in " + installRoot().string());
    }
    return script;
}

}  // namespace benchfiles
