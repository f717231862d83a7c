#include "base/dao/work_path_type.h"

namespace base::dao {

const std::string& WorkPathType::toString() const {
    static const std::string TEXTS[] = {"work_path", "user_path"};
    return TEXTS[value_];
}

}  // namespace base::dao
