#pragma once
// The server child's workspace "main" filled with the generated product, for the route benchmarks
// whose floors read the same files in this process.
#include <filesystem>

#include <httplib.h>

// The generator's string building trips a false -Wrestrict of GCC 12 at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include "parser_workspace_gen.h"
#pragma GCC diagnostic pop

#include "server_child.h"

namespace benchserver {

// Makes "main" the child's default workspace, generates the product into it and puts it on its branch;
// answers its path.
inline fs::path generateMainWorkspace(const Server& s, httplib::Client& client) {
    client.Post("/toolyard/workspace/set-default", R"({"workspace":"main"})", "application/json");
    const fs::path main = s.home / "bmc_kestrel" / "workspaces" / "main";
    parserbench::generateParserWorkspace(main);
    client.Post("/toolyard/workspace/set-branch", R"({"workspace":"main"})", "application/json");
    return main;
}

}  // namespace benchserver
