/*
 * Checks the wiring of the manager pool: which manager serves a model, and which repository kinds
 * and repository mode a manager carries. Both tests walk a table of cases and compare managers or
 * kinds by address. They therefore depend on the pool returning references to long-lived objects,
 * since a fresh copy per call would fail even with equal contents.
 */
#include "base/common/repo_manager/repo_manager_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repo_manager/dds_repo_manager.h"
#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/common/repo_manager/mdb_repo_manager.h"
#include "base/common/repo_manager/mds_repo_manager.h"
#include "base/common/repos/repo_genre_pool.h"

using base::common::repo_manager::RepoManager;
using base::common::repo_manager::RepoManagerPool;
using base::common::repos::RepoGenre;
using base::common::repos::RepoGenrePool;
using base::constant::ModelName;

// Models may share a manager: factory and mds both expect MDS, while device_tree and resource_tree
// both expect MDB. A model missing from the table is not checked, so a new model needs its own
// row.
TEST(RepoManagerPool, EveryModelHasItsManager) {
    struct Case {
        ModelName model;
        const RepoManager* manager;
    };
    const std::vector<Case> cases = {
        {ModelName::factory, &RepoManagerPool::MDS()},
        {ModelName::mds, &RepoManagerPool::MDS()},
        {ModelName::device_tree, &RepoManagerPool::MDB()},
        {ModelName::resource_tree, &RepoManagerPool::MDB()},
        {ModelName::dds, &RepoManagerPool::DDS()},
        {ModelName::csr, &RepoManagerPool::CSR()},
        {ModelName::interface_mapping, &RepoManagerPool::MAPPING()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(&RepoManagerPool::get(c.model), c.manager) << c.model.toString();
    }
}

// The genres are compared as ordered vectors, so VPD_CSR must come before PRODUCT_CSR. The order
// carries meaning, because a manager picks the first kind that matches a repository name.
TEST(RepoManagerPool, KindsAndRepositoryModes) {
    struct Case {
        const RepoManager* manager;
        std::vector<const RepoGenre*> genres;
        bool multiRepo;
    };
    const std::vector<Case> cases = {
        {&RepoManagerPool::MDS(), {&RepoGenrePool::MDS()}, true},
        {&RepoManagerPool::MDB(), {&RepoGenrePool::MDB()}, false},
        {&RepoManagerPool::CSR(), {&RepoGenrePool::VPD_CSR(), &RepoGenrePool::PRODUCT_CSR()}, true},
        {&RepoManagerPool::DDS(), {&RepoGenrePool::VPD_DDS()}, false},
        {&RepoManagerPool::MAPPING(), {&RepoGenrePool::MAPPING()}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.manager->genres, c.genres);
        EXPECT_EQ(c.manager->multiRepo, c.multiRepo);
    }
}
