#pragma once
// A program root of its own for a server child: the built kestrel-server beside copies of its data/,
// resources/ and tools/, so a test can ship its own data files (e.g. the component list).
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_paths.h"

namespace test::server {

// Fills `root` and returns the path of the program inside it; `reposInfo` becomes data/repos_info.json.
inline std::filesystem::path makeProgramRoot(const std::filesystem::path& root, const std::string& reposInfo) {
    namespace fs = std::filesystem;
    const fs::path bin = KESTREL_BIN_DIR;
    fs::create_directories(root);
    fs::copy_file(bin / "kestrel-server", root / "kestrel-server");
    for (const char* dir : {"data", "resources", "tools"}) {
        if (fs::exists(bin / dir)) {
            fs::copy(bin / dir, root / dir, fs::copy_options::recursive);
        }
    }
    fs::create_directories(root / "data");
    std::ofstream(root / "data" / "repos_info.json") << reposInfo;
    return root / "kestrel-server";
}

}  // namespace test::server
