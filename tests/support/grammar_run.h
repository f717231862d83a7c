#pragma once
// A full grammar run over the fixture product with the shipped schemas and rule texts: the data files
// copied into a grammar-run workspace, the rules loaded, broken twins laid over the product on demand.
#include <gtest/gtest.h>

#include <string>

#include "base/constant/model_name.h"
#include "base/sqlite/sql_exec.h"
#include "support/test_workspace.h"

namespace test {

class GrammarRunTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes every file of tests/fixtures/broken/<fault> over the product.
    void applyTwin(const std::string& fault) const;

    // A web-mode run of one model; the rows (RuleId, FilePath, ErrorMsg, RepairSugString) it stored,
    // narrowed by `where` (a whole "WHERE ..." clause, or empty).
    base::sqlite::SqlRows runModel(base::constant::ModelName model, const std::string& where = "");

    TestWorkspace ws_{WorkspaceFor::grammarRun};
};

}  // namespace test
