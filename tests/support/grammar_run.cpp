/*
 * Prepares a workspace from the source tree's data files, loads the grammar rules, runs the check
 * for one model and reads its findings back from the result table. A test lays a broken twin over
 * the product before it calls runModel, so that the run meets the changed files.
 */
#include "support/grammar_run.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/common/users/user_task.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/util/files/kestrel_path.h"
#include "support/test_env.h"

namespace test {

namespace fs = std::filesystem;
using base::task::grammar::GrammarCheck;

void GrammarRunTest::SetUp() {
    const fs::path sourceData = fs::path(KESTREL_SOURCE_DIR) / "data";
    for (const char* file : {"whitelist.json", "complex_rules.json", "base_rules.json"}) {
        // These files may be absent and are then skipped; the model_schema directory must exist,
        // or the iterator below throws.
        if (fs::exists(sourceData / file)) {
            ws_.writeData(std::string("data/") + file, readFile(sourceData / file));
        }
    }
    for (const auto& entry : fs::directory_iterator(sourceData / "model_schema")) {
        ws_.writeData("data/model_schema/" + entry.path().filename().string(), readFile(entry.path()));
    }
    fs::create_directories(base::util::files::KestrelPath::pluginsDataDir());
    std::ofstream(base::util::files::KestrelPath::pluginsDataDir() / "grammar_check.json") << "{}";
    GrammarCheck::loadRules();
}

void GrammarRunTest::TearDown() {
    // The collection is static and outlives the fixture, so it is emptied here.
    base::task::grammar::CheckRuleCollection::clear();
}

void GrammarRunTest::applyTwin(const std::string& fault) const {
    const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
    // A fatal assertion leaves only this method: the test is marked failed, but its body goes on.
    ASSERT_TRUE(fs::is_directory(twin)) << twin;
    for (const auto& entry : fs::recursive_directory_iterator(twin)) {
        if (entry.is_regular_file()) {
            // The path below the twin's directory is kept, so broken/<fault>/a/b.dds lands on
            // a/b.dds.
            ws_.write(fs::relative(entry.path(), twin).string(), readFile(entry.path()));
        }
    }
}

base::sqlite::SqlRows GrammarRunTest::runModel(base::constant::ModelName model, const std::string& where) {
    GrammarCheck check;
    base::task::grammar::GrammarCheckOption option(false, true, std::vector<base::constant::ModelName>{model});
    check.run(option);
    EXPECT_EQ(GrammarCheck::getModelStatus(model.toString()), base::common::users::UserTaskStatus::success)
        << GrammarCheck::getModelStatusMessage(model.toString());
    // The clause is pasted in as it stands, with a blank before ORDER BY; the sorting gives tests
    // a stable row order.
    return ws_.query("SELECT RuleId, FilePath, ErrorMsg, RepairSugString FROM consistency_check_result_v4 " +
                     (where.empty() ? std::string() : where + " ") + "ORDER BY FilePath, RuleId");
}

}  // namespace test
