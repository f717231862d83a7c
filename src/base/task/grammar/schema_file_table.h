#pragma once
// Which schema file (below data/model_schema) checks which model file: per model, per file type where a
// model has several, per branch kind where it differs.
#include <functional>
#include <string>
#include <vector>

#include "base/constant/model_name.h"

namespace base::task::grammar {

class SchemaFileTable {
  public:
    // The schema files that check the model's files on a branch of that kind.
    static std::vector<std::string> filesOf(constant::ModelName model, bool southRebuild);
    // The schema file of one of the model's files; `fileType` gives the file's type and is asked only
    // when the model has several. Throws "Invalid <model> file type '<type>'" for a type the model lacks;
    // "" for a model without schema.
    static std::string fileFor(constant::ModelName model, bool southRebuild,
                               const std::function<std::string()>& fileType);
};

}  // namespace base::task::grammar
