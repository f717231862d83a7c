#pragma once
// Collection of the component model files after a product build: the lock file of the build names the
// conan packages used, and their MDS files, MDB trees and interface mapping files are copied out of
// the local conan cache (~/.conan/data) into the workspace, one folder per component.
#include <filesystem>
#include <functional>
#include <string>

namespace base::util::domain {

using ErrorCallback = std::function<void(const std::string&)>;

// Builds the product with buildConan in manifestPath, reads manifestPath/output/package.lock and
// copies every listed component package into workPath/<component>. A failed build, a missing lock
// file or one without "graph_lock" is reported once through errorCallback and nothing is copied.
// A lock file that is not a JSON object and a missing cache or package folder throw. Lock-file
// entries whose names are not safe path segments are skipped (debug log).
void buildRepos(const std::string& workPath, const std::string& productName, const std::string& manifestPath,
                const ErrorCallback& errorCallback);

// Copies the model files of one package into workPath/name. `ref` is a package path
// "name/version[@user/channel]/package/<id>". Throws a UtilError refusal "文件 ... 不存在" for a missing
// cache or package folder, std::runtime_error for a name or ref that is not a safe path.
// False when one of the extra MDB or mapping copies failed.
bool copyMds(const std::string& workPath, const std::string& name, const std::string& ref);

// MDB trees of the "mdb_interface" package (opt/bmc/apps/mdb_interface/{path,intf}) into target/json,
// unless target/json already exists. False when a source is missing.
bool copyMdb(const std::filesystem::path& module, const std::filesystem::path& target);

// Interface mapping folders of the "rackmount" package (opt/bmc/apps/<kind>/interface_config) into
// target/interface_config/<kind>, unless target/interface_config already exists. False when
// opt/bmc/apps is missing.
bool copyMapping(const std::filesystem::path& module, const std::filesystem::path& target);

}  // namespace base::util::domain
