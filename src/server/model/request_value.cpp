#include "server/model/request_value.h"

#include "base/common/request_exception.h"
#include "base/util/git_branch_name.h"

namespace server::model {

void checkNoLeadingDash(const std::string& value) {
    if (!value.empty() && value.front() == '-') {
        throw base::common::BadRequestException("String contains special character '-'");
    }
}

void checkBranchName(const std::string& branch) {
    checkNoLeadingDash(branch);
    if (!branch.empty() && !base::util::isValidGitBranchName(branch)) {
        throw base::common::BadRequestException(base::util::invalidBranchNameMessage(branch));
    }
}

}  // namespace server::model
