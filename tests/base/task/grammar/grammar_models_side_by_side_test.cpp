// A run that gives records checks its models side by side: its records, their order and the models' states
// are those of the models checked one after another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/common/users/user_task.h"
#include "base/constant/model_name.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/util/json/fast_json_object.h"
#include "support/grammar_run.h"

namespace {

using base::common::users::UserTaskStatus;
using base::constant::ModelName;
using base::task::grammar::GrammarCheck;
using base::task::grammar::GrammarCheckOption;

class GrammarModelsSideBySideTest : public test::GrammarRunTest {
  protected:
    // The texts of the records of a command-line run of these models, in the order the run gave them.
    static std::vector<std::string> records(const std::vector<ModelName>& models) {
        GrammarCheck check;
        const GrammarCheckOption option(false, false, models);
        std::vector<std::string> texts;
        for (const base::util::json::FastJsonObject& record : check.run(option)) {
            texts.push_back(record.toString());
        }
        return texts;
    }
};

TEST_F(GrammarModelsSideBySideTest, RecordsAndStatesAreThoseOfOneModelAfterAnother) {
    // Faults in several models, so that each model has records of its own.
    for (const char* fault : {"csr_ras_value_invalid", "mapping_resource_exist_key_invalid", "dds_chip_path_duplicate",
                              "csr_pipeline_param_missing"}) {
        applyTwin(fault);
    }
    const std::vector<ModelName> models = ModelName::all(false);
    ASSERT_GT(models.size(), 1U);
    const std::vector<std::string> together = records(models);
    std::vector<std::string> oneByOne;
    for (ModelName m : models) {
        const std::vector<std::string> own = records({m});
        EXPECT_EQ(GrammarCheck::getModelStatus(m.toString()), UserTaskStatus::success)
            << m.toString() << ": " << GrammarCheck::getModelStatusMessage(m.toString());
        oneByOne.insert(oneByOne.end(), own.begin(), own.end());
    }
    EXPECT_FALSE(together.empty());
    EXPECT_EQ(together, oneByOne);
    records(models);
    for (ModelName m : models) {
        EXPECT_EQ(GrammarCheck::getModelStatus(m.toString()), UserTaskStatus::success) << m.toString();
    }
}

}  // namespace
