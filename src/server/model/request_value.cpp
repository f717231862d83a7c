#include "server/model/request_value.h"

#include "base/common/http/request_exception.h"
#include "base/util/git/git_branch_name.h"

namespace server::model {

void checkNoLeadingDash(const std::string& value) {
    if (!value.empty() && value.front() == '-') {
        throw base::common::http::BadRequestException("String contains special character '-'");
    }
}

void checkBranchName(const std::string& branch) {
    checkNoLeadingDash(branch);
    if (!branch.empty() && !base::util::git::isValidGitBranchName(branch)) {
        throw base::common::http::BadRequestException(base::util::git::invalidBranchNameMessage(branch));
    }
}

}  // namespace server::model
