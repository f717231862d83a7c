#pragma once
// The known sub-directories of the repositories and the record that describes one of them within a
// repository kind.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::common::repos {

// One of the 21 folders, relative to a repository root, in which model files live. The text is the
// "/"-separated path without leading or trailing "/"; the repository root has the empty text.
class RepoSubDir {
  public:
    enum Value : std::uint8_t {
        ROOT,
        MDB_INTF,
        MDB_PATH,
        MDB_DEV_INTF,
        VENDOR,
        MDS,
        CLI_TARVGET,
        CLI_TARVSET,
        CLI_PLUGINS,
        CLI_SCRIPT,
        CLI_ECHOES_TARVGET,
        CLI_ECHOES_TARVSET,
        REDFISH_MAPPING_CONFIG,
        REDFISH_PLUGINS,
        REDFISH_SCRIPT,
        SNMP_MAPPING_CONFIG,
        SNMP_PLUGINS,
        SNMP_SCRIPT,
        WEB_BACKEND_MAPPING_CONFIG,
        WEB_BACKEND_PLUGINS,
        WEB_BACKEND_SCRIPT,
    };

    constexpr RepoSubDir(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    // "" for ROOT, "json/intf/mdb/bmc" for MDB_INTF, ...
    const std::string& toString() const;
    // The constant whose text is `text`, or nothing.
    static std::optional<RepoSubDir> fromString(std::string_view text);
    // All constants in declaration order.
    static const std::vector<RepoSubDir>& values();

    // Texts are unique, so comparing texts and comparing constants agree.
    bool operator==(const RepoSubDir& other) const { return toString() == other.toString(); }

  private:
    Value value_;
};

// File suffixes whose files hold JSON documents.
inline constexpr std::array<std::string_view, 3> JSON_SUFFIXES = {"json", "sr", "dds"};

// One known sub-directory as a kind describes it. A value record: copied into every listed item.
struct RepoSubDirInfo {
    // `path` is the text of `entry`; `isJson` is whether `fileSuffix` is one of JSON_SUFFIXES.
    RepoSubDirInfo(RepoSubDir entry, std::string pathPrefix, std::string typeStr, std::string fileSuffix = "json");

    RepoSubDir entry;
    std::string path;
    // Folder (relative to the repository root) from which the displayed folder chain of an item counts.
    std::string pathPrefix;
    // Suffix of the sub-directory's files without the dot; "" = files without an extension.
    std::string fileSuffix;
    // Item "type" that files of the sub-directory report by default ("" = none).
    std::string typeStr;
    bool isJson;
};

// True when relPath (repository-relative, "/"-separated, one trailing "/" ignored) is the text of a
// known sub-directory other than the root, or an ancestor of one, the repository root ("") included:
// such folders are never deleted or renamed.
bool isKnownSubDirOrAncestor(std::string_view relPath);

// True when relPath lies in, or is, a known sub-directory other than the root (e.g. "vendor/a.dds",
// "mds"). Kinds that cover the repository root use it to keep away from the other kinds' folders.
bool isInsideKnownSubDir(std::string_view relPath);

}  // namespace base::common::repos

template <>
struct std::hash<base::common::repos::RepoSubDir> {
    std::size_t operator()(const base::common::repos::RepoSubDir& subDir) const noexcept {
        return std::hash<std::string>{}(subDir.toString());
    }
};
