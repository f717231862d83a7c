#pragma once
// The file manager of the interface mapping files ("rackmount": the interface_config folders of the
// CLI, Redfish, SNMP and web backend interfaces), and the lookup of one model's file items through the
// manager of that model.
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "base/common/repo_manager/repo_manager.h"
#include "base/constant/model_name.h"
#include "base/util/json/fast_json_object.h"

namespace base::common::repo_manager {

// (interface type, file path, parsed content) of one "config.json".
using MappingConfigFile = std::tuple<std::string, std::filesystem::path, util::json::FastJsonObject>;

class MappingRepoManager : public RepoManager {
  public:
    MappingRepoManager();

    // For the repository and each interface type ("cli", "redfish", "snmp", "web_backend", in this order)
    // whose "interface_config/<type>/config.json" is a regular file: its entry, with an empty object when
    // the text is not a JSON object.
    std::vector<MappingConfigFile> getConfigFiles(users::User& user) const;
};

// The file items of one model from its manager: factory and mds files (MDS), device and resource tree
// files (MDB), DDS files, CSR files without their soft and customer parts merged, and the mapping files.
// With filter, items whose JSON did not parse are left out.
std::vector<repos::RepoFileItem> getFileItemsByModel(users::User& user, constant::ModelName model, bool filter = true);

}  // namespace base::common::repo_manager
