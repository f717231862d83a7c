#pragma once
// One file of a task's queue with the rule ids to run on it.
#include <string>
#include <utility>
#include <vector>

namespace base::task::consistency {

class FileRuleClass {
  public:
    FileRuleClass() = default;

    // As the parse tables name it in "FilePath".
    std::string filePath;
    std::vector<std::string> strategyList;

    const std::string& getFilePath() const { return filePath; }
    void setFilePath(std::string value) { filePath = std::move(value); }
    const std::vector<std::string>& getStrategyList() const { return strategyList; }
    void setStrategyList(std::vector<std::string> value) { strategyList = std::move(value); }
};

}  // namespace base::task::consistency
