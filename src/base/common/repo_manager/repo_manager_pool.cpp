/*
 * Each accessor owns one const manager and hands out a reference to it, so all callers in the
 * process share the same object. The lookup by model goes through these accessors and so builds
 * just the manager it needs. It returns the common base type; a caller that needs operations of a
 * concrete manager has to use the accessor itself.
 */
#include "base/common/repo_manager/repo_manager_pool.h"

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repo_manager/dds_repo_manager.h"
#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/common/repo_manager/mdb_repo_manager.h"
#include "base/common/repo_manager/mds_repo_manager.h"

namespace base::common::repo_manager {

// Function-local statics: built on first use, safe to reach from any thread.

const MdsRepoManager& RepoManagerPool::MDS() {
    static const MdsRepoManager MANAGER;
    return MANAGER;
}

const MdbRepoManager& RepoManagerPool::MDB() {
    static const MdbRepoManager MANAGER;
    return MANAGER;
}

const CsrRepoManager& RepoManagerPool::CSR() {
    static const CsrRepoManager MANAGER;
    return MANAGER;
}

const DdsRepoManager& RepoManagerPool::DDS() {
    static const DdsRepoManager MANAGER;
    return MANAGER;
}

const MappingRepoManager& RepoManagerPool::MAPPING() {
    static const MappingRepoManager MANAGER;
    return MANAGER;
}

const RepoManager& RepoManagerPool::get(constant::ModelName model) {
    // A model added without a case here drops out of the switch and gets the mapping manager.
    switch (model.value()) {
        case constant::ModelName::factory:
        case constant::ModelName::mds:
            return MDS();
        case constant::ModelName::device_tree:
        case constant::ModelName::resource_tree:
            return MDB();
        case constant::ModelName::dds:
            return DDS();
        case constant::ModelName::csr:
            return CSR();
        case constant::ModelName::interface_mapping:
            return MAPPING();
    }
    return MAPPING();  // every value is handled above
}

}  // namespace base::common::repo_manager
