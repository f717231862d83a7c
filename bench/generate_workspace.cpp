// Writes the generated benchmark workspace to a folder, every repository committed on a south-rebuild branch,
// so that whole kestrel-check runs can be repeated on it by hand and their issues.json compared between
// builds: generate_workspace <folder> [scale [content...]], each content one of the workspace options the rule
// benchmarks use (csrKeyObjects, csrRuleContent, deviceAccessObjects, mixedMappingTypes) or "all".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "parser_workspace_gen.h"
#include "workspace_git.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [scale [content...]]\n", argv[0]);
        return 1;
    }
    const std::filesystem::path root = argv[1];
    parserbench::WorkspaceOptions options{.scale = argc >= 3 ? std::atoi(argv[2]) : 1};
    if (options.scale < 1 || std::filesystem::exists(root)) {
        std::fprintf(stderr, "the folder must not exist and the scale must be at least 1\n");
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const std::string content = argv[i];
        const bool all = content == "all";
        bool known = all;
        for (auto [name, flag] :
             {std::pair{"csrKeyObjects", &options.csrKeyObjects}, std::pair{"csrRuleContent", &options.csrRuleContent},
              std::pair{"deviceAccessObjects", &options.deviceAccessObjects},
              std::pair{"mixedMappingTypes", &options.mixedMappingTypes}}) {
            if (all || content == name) {
                *flag = true;
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "unknown content %s\n", argv[i]);
            return 1;
        }
    }
    try {
        const auto ws = parserbench::generateParserWorkspace(root / "ws", options);
        parserbench::commitWorkspace(ws, root / "git-home", "south_rebuild_main");
        std::printf("%s: %zu files, %.1f MB, %zu repositories\n", (root / "ws").c_str(), ws.fileCount,
                    static_cast<double>(ws.bytes) / 1e6, ws.repos.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
