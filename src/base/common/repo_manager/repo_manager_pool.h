#pragma once
// The five process-wide model file managers, built on first use and never changed, and the lookup of
// the manager of a model.
//
// The concrete managers live in this folder (mds_repo_manager.h, mdb_repo_manager.h, csr_repo_manager.h,
// dds_repo_manager.h, mapping_repo_manager.h); include the one whose own operations you call.
#include "base/common/repo_manager/repo_manager.h"
#include "base/constant/model_name.h"

namespace base::common::repo_manager {

class MdsRepoManager;
class MdbRepoManager;
class CsrRepoManager;
class DdsRepoManager;
class MappingRepoManager;

class RepoManagerPool {
  public:
    RepoManagerPool() = delete;

    // MDS kind, multi-repository.
    static const MdsRepoManager& MDS();
    // MDB kind, single repository.
    static const MdbRepoManager& MDB();
    // VPD CSR then product CSR kinds, multi-repository.
    static const CsrRepoManager& CSR();
    // VPD DDS kind, single repository.
    static const DdsRepoManager& DDS();
    // Mapping kind, single repository.
    static const MappingRepoManager& MAPPING();

    // factory, mds -> MDS; device_tree, resource_tree -> MDB; dds -> DDS; csr -> CSR;
    // interface_mapping -> MAPPING. Never fails.
    static const RepoManager& get(constant::ModelName model);
};

}  // namespace base::common::repo_manager
