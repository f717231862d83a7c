#include "base/common/repos/repo_sub_dir.h"

#include <algorithm>
#include <utility>

namespace base::common::repos {

namespace {

const std::vector<std::string>& subDirTexts() {
    static const std::vector<std::string> TEXTS{
        "",
        "json/intf/mdb/bmc",
        "json/path/mdb/bmc",
        "json/intf/mdb/bmc/dev",
        "vendor",
        "mds",
        "interface_config/cli/tarvget",
        "interface_config/cli/tarvset",
        "interface_config/cli/plugins",
        "interface_config/cli/script",
        "interface_config/cli/echoes/tarvget",
        "interface_config/cli/echoes/tarvset",
        "interface_config/redfish/mapping_config",
        "interface_config/redfish/plugins",
        "interface_config/redfish/script",
        "interface_config/snmp/mapping_config",
        "interface_config/snmp/plugins",
        "interface_config/snmp/script",
        "interface_config/web_backend/mapping_config",
        "interface_config/web_backend/plugins",
        "interface_config/web_backend/script",
    };
    return TEXTS;
}

std::string_view withoutTrailingSlash(std::string_view path) {
    if (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

// `inner` equals `outer` or lies below it.
bool isWithin(std::string_view inner, std::string_view outer) {
    if (inner.size() == outer.size()) {
        return inner == outer;
    }
    return inner.size() > outer.size() && inner.substr(0, outer.size()) == outer && inner[outer.size()] == '/';
}

}  // namespace

const std::string& RepoSubDir::toString() const {
    return subDirTexts()[value_];
}

std::optional<RepoSubDir> RepoSubDir::fromString(std::string_view text) {
    const auto& texts = subDirTexts();
    auto it = std::find(texts.begin(), texts.end(), text);
    if (it == texts.end()) {
        return std::nullopt;
    }
    return RepoSubDir(static_cast<Value>(it - texts.begin()));
}

const std::vector<RepoSubDir>& RepoSubDir::values() {
    static const std::vector<RepoSubDir> ALL = [] {
        std::vector<RepoSubDir> out;
        for (std::size_t i = 0; i < subDirTexts().size(); ++i) {
            out.emplace_back(static_cast<Value>(i));
        }
        return out;
    }();
    return ALL;
}

RepoSubDirInfo::RepoSubDirInfo(RepoSubDir entry, std::string pathPrefix, std::string typeStr, std::string fileSuffix)
    : entry(entry),
      path(entry.toString()),
      pathPrefix(std::move(pathPrefix)),
      fileSuffix(std::move(fileSuffix)),
      typeStr(std::move(typeStr)),
      isJson(std::find(JSON_SUFFIXES.begin(), JSON_SUFFIXES.end(), this->fileSuffix) != JSON_SUFFIXES.end()) {}

bool isKnownSubDirOrAncestor(std::string_view relPath) {
    relPath = withoutTrailingSlash(relPath);
    if (relPath.empty()) {
        return true;
    }
    return std::any_of(subDirTexts().begin() + 1, subDirTexts().end(),
                       [&](const std::string& known) { return isWithin(known, relPath); });
}

bool isInsideKnownSubDir(std::string_view relPath) {
    relPath = withoutTrailingSlash(relPath);
    return std::any_of(subDirTexts().begin() + 1, subDirTexts().end(),
                       [&](const std::string& known) { return isWithin(relPath, known); });
}

}  // namespace base::common::repos
