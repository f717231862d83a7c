#pragma once
// The conan packages a build can use: a background refresh of the table conan_packages from
// `conan search` over a remote and the local cache, and the two handlers (registered with the MDS
// routes) that read it.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/common/http/rsp_controller.h"

namespace server::service::impl {

// Package name -> its versions, both in order of first insertion, each version once. Names are looked up by
// hash, and so are the versions of a package that has many: a search can list hundreds of thousands of lines.
class ConanPackageMap {
  public:
    struct Package {
        std::string name;
        std::vector<std::string> versions;
    };

    // Room for `lines` more search lines, so that the look-ups do not grow while they are filled.
    void reserve(std::size_t lines);
    // Adds the version to the name's package, made when new; a version already there keeps its place.
    void add(const std::string& name, const std::string& version);
    const std::vector<Package>& packages() const { return packages_; }

  private:
    // Up to this many versions a package's own list is searched; beyond, its versions are hashed.
    static constexpr std::size_t LISTED_VERSIONS = 8;

    std::vector<Package> packages_;
    std::unordered_map<std::string, std::size_t> index_;
    // The versions of the packages (by position) that have more than LISTED_VERSIONS.
    std::unordered_map<std::size_t, std::unordered_set<std::string>> manyVersions_;
};

class ConanPackageService {
  public:
    static constexpr std::chrono::milliseconds SCAN_INTERVAL = std::chrono::minutes(10);
    static inline const std::string DEFAULT_REMOTE = "quarn_dev";

    // Starts the periodic refresh (at once, then `interval` after the end of each refresh); false when
    // it already runs.
    static bool scanConanPackages(std::chrono::milliseconds interval = SCAN_INTERVAL);
    // Ends the periodic refresh, waiting for a refresh in progress.
    static void stopScan();
    // One refresh; raises on the failures the scan logs.
    static void updateConanPackageList();
    // Runs conan with `args` (bounded by the build time-out) and adds the packages of its output.
    static void collectConanPackages(ConanPackageMap& packages, const std::vector<std::string>& args);
    // One search line: (name, version) split at the first "/", both trimmed; nothing when either is
    // empty or the line has no "/".
    static std::optional<std::pair<std::string, std::string>> parseConanLine(std::string_view line);

    static void getConanPackages(base::common::http::HttpContext& context);
    static void getConanComponents(base::common::http::HttpContext& context);
};

}  // namespace server::service::impl
