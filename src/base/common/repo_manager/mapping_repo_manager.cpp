#include "base/common/repo_manager/mapping_repo_manager.h"

#include <system_error>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repo_manager/dds_repo_manager.h"
#include "base/common/repo_manager/mdb_repo_manager.h"
#include "base/common/repo_manager/mds_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/constant/kestrel_constant.h"
#include "base/util/files/file_operate.h"

namespace base::common::repo_manager {

namespace fs = std::filesystem;
using util::json::FastJsonObject;

MappingRepoManager::MappingRepoManager() : RepoManager({&repos::RepoGenrePool::MAPPING()}, false) {}

std::vector<MappingConfigFile> MappingRepoManager::getConfigFiles(users::User& user) const {
    static const std::vector<std::string> TYPES = {constant::TYPE_CLI, constant::TYPE_REDFISH, constant::TYPE_SNMP,
                                                   constant::TYPE_WEB_BACKEND};
    std::vector<MappingConfigFile> files;
    for (const repos::RepoInstance& repo : getRepoInstances(user)) {
        for (const std::string& type : TYPES) {
            const fs::path configDir = fs::path(repo.path) / "interface_config";
            const fs::path typeDir = configDir / type;
            const fs::path file = typeDir / "config.json";
            // Links are not followed: a repository may not point the parser at files elsewhere. A link, a
            // FIFO or a folder in the file's place is noted as unread.
            std::error_code ec;
            if (!fs::is_directory(fs::symlink_status(configDir, ec)) ||
                !fs::is_directory(fs::symlink_status(typeDir, ec)) ||
                !util::files::FileOperate::isRegularFileNoFollow(file)) {
                continue;
            }
            auto [ok, json] = FastJsonObject::tryParse(file);
            files.emplace_back(type, file, ok ? json : FastJsonObject());
        }
    }
    return files;
}

std::vector<repos::RepoFileItem> getFileItemsByModel(users::User& user, constant::ModelName model, bool filter) {
    using constant::ModelName;
    switch (model.value()) {
        case ModelName::factory:
            return RepoManagerPool::MDS().getFactoryFileItems(user, filter);
        case ModelName::mds:
            return RepoManagerPool::MDS().getMdsFileItems(user, filter);
        case ModelName::device_tree:
            return RepoManagerPool::MDB().getDeviceTreeFileItems(user, filter);
        case ModelName::resource_tree:
            return RepoManagerPool::MDB().getResourceTreeFileItems(user, filter);
        case ModelName::dds:
            return RepoManagerPool::DDS().getDdsFileItems(user, filter);
        case ModelName::csr:
            // The parser and checks see each CSR file as it is on disk.
            return RepoManagerPool::CSR().getCsrFileItems(user, filter, false);
        case ModelName::interface_mapping:
            return RepoManagerPool::MAPPING().getRepoFileItems(user, filter);
    }
    return {};
}

}  // namespace base::common::repo_manager
