#include "base/dao/workspace/work_path_type.h"

namespace base::dao::workspace {

const std::string& WorkPathType::toString() const {
    static const std::string TEXTS[] = {"work_path", "user_path"};
    return TEXTS[value_];
}

}  // namespace base::dao::workspace
