/*
 * Decides on a branch name without running git: first the rules for the whole name, then a pass
 * over its bytes and pairs, then each part between slashes. The refusal text is built separately,
 * for callers whose check failed.
 */
#include "base/util/git/git_branch_name.h"

#include "base/constant/messages_ch.h"
#include "base/util/domain/message_builder.h"
#include "base/util/string_util.h"

namespace base::util::git {

namespace {

bool isControl(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// Characters git never allows in a ref name, besides the control characters.
bool isForbidden(char c) {
    switch (c) {
        case ' ':
        case '~':
        case '^':
        case ':':
        case '?':
        case '*':
        case '[':
        case '\\':
            return true;
        default:
            return isControl(c);
    }
}

constexpr std::string_view LOCK_SUFFIX = ".lock";

// One "/"-separated component: not empty, no leading ".", no ".lock" ending.
bool isValidComponent(std::string_view component) {
    if (component.empty() || component.front() == '.') {
        return false;
    }
    // Tested first, since for a shorter component the subtraction would wrap and substr would
    // throw.
    return component.size() < LOCK_SUFFIX.size() ||
           component.substr(component.size() - LOCK_SUFFIX.size()) != LOCK_SUFFIX;
}

}  // namespace

bool isValidGitBranchName(std::string_view name) {
    // The empty test must lead: front() and back() are undefined on an empty view.
    if (name.empty() || name.front() == '-' || name == "HEAD" || name == "@" || name.back() == '.') {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (isForbidden(name[i])) {
            return false;
        }
        if (i + 1 < name.size() && ((name[i] == '.' && name[i + 1] == '.') || (name[i] == '@' && name[i + 1] == '{'))) {
            return false;
        }
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        // Without a further slash, npos as length takes the rest. For "a/" the second round starts
        // at 2, the name's size, where substr gives an empty component, so the name is refused.
        if (!isValidComponent(name.substr(start, slash == std::string_view::npos ? slash : slash - start))) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

bool hasControlCharacter(std::string_view text) {
    for (const char c : text) {
        if (isControl(c)) {
            return true;
        }
    }
    return false;
}

std::string invalidBranchNameMessage(const std::string& name) {
    return domain::MessageBuilder::formatMessage(base::constant::MessagesCh::GIT_BRANCH_INVALID_NAME,
                                                 {shownValue(name)});
}

}  // namespace base::util::git
