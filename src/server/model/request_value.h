#pragma once
// Checks of request values before they reach an outside command.
#include <string>

namespace server::model {

// A value that would reach git or the build tool must never be read as an option: one starting with
// "-" is refused with 400 "String contains special character '-'".
void checkNoLeadingDash(const std::string& value);

// A branch name from a request that git's branch-name rules refuse is refused with 400
// GIT_BRANCH_INVALID_NAME naming it, before anything is stored or run; a leading "-" keeps the
// refusal of checkNoLeadingDash. An empty name is left to the caller (optional values, defaults).
void checkBranchName(const std::string& branch);

// A remote address that git would take as a path relative to the folder it runs in (no URL, no scp-like
// "host:path", no absolute path) names whatever lies there by chance, the data folder included: refused with
// 400 "Invalid '<key>' in request body: '<value>' is a relative path: give a URL or an absolute path". An
// empty address is left to the caller.
void checkNotRelativeAddress(const std::string& key, const std::string& address);

}  // namespace server::model
