#pragma once
// Names that reach git. A branch name is checked by git's own rules for "refs/heads/<name>": a name
// git refuses could be read as a refspec, a revision expression or an option. Repository and
// workspace names become folder names and log text, so they carry no control characters.
#include <string>
#include <string_view>

namespace base::util::git {

// True when `git check-ref-format --branch <name>` accepts the name (without the "@{-N}" shorthand,
// which names another branch), and the name is not "@" alone (git's synonym of HEAD). Refused:
// the empty name; a leading "-"; "HEAD"; any byte below 0x20 or 0x7f; blank, "~", "^", ":", "?", "*",
// "[", "\"; ".."; "@{"; an empty component (a leading "/", "//", a trailing "/"); a component that
// starts with "." or ends with ".lock"; a trailing ".". Bytes above 0x7f (UTF-8 letters) pass.
bool isValidGitBranchName(std::string_view name);

// True when the text holds a control character (a byte below 0x20, or 0x7f).
bool hasControlCharacter(std::string_view text);

// The catalogue message that refuses `name` as a branch name.
std::string invalidBranchNameMessage(const std::string& name);

}  // namespace base::util::git
