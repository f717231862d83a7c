#pragma once
// Process-wide picture of the current workspace's manifest checkout that the UI polls. All values
// sit behind one mutex; a recomputation works on a local copy and publishes it in one step, so a
// concurrent poll sees either the old or the new picture, never a half-written one.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/util/json/fast_json_object.h"

namespace server::model {

inline constexpr std::chrono::seconds MANIFEST_STATUS_UPDATE_INTERVAL{2};
// A test run's server child may set the interval (milliseconds, read once at start).
inline constexpr char MANIFEST_STATUS_INTERVAL_ENV[] = "KESTREL_MANIFEST_STATUS_INTERVAL_MS";

struct ManifestStatusData {
    bool initialized = false;
    bool branchChanged = false;
    std::string currentProduct;
    std::string currentBranch;
    std::string remoteBranch;
    std::string manifestPath;
    std::string sdkPath;
    std::string workspaceName;
    std::string lastBuildErrorLog;
    std::string lastBuildErrorTime;
    std::string lastBuildResult;
    std::vector<std::string> lastBuildPackageCode;
    bool deployed = false;
    bool workspaceDeployed = false;
    bool partnerMode = false;
    bool containsSdk = false;
    std::string url;
    std::string stage;
    std::map<std::string, bool> fernleaCodes;
    std::map<std::string, bool> manufactureCodes;
    std::vector<std::string> missingComponents;
    // On the steady clock: a change of the wall clock neither holds nor forces a recomputation.
    std::chrono::steady_clock::time_point lastUpdateTime{};
    std::string rtosVersion;
    std::vector<std::string> branchList;
    bool needRefreshFlag = false;
    // product name -> (group folder name, path of its manifest.yml)
    std::map<std::string, std::pair<std::string, std::filesystem::path>> productList;
    // component name -> platform flag
    std::map<std::string, bool> reposInfoConfig;

    bool needRefresh() const;
    // As needRefresh, at `now` with the given interval.
    bool needRefresh(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration interval) const;
    bool allowBuild() const;
};

// One workspace's manifest as a picture is computed of it: the workspace, its folder, repositories and
// database, and its manifest checkout ("" when it has none).
struct ManifestPlace {
    std::string workspace;
    std::filesystem::path folder;
    base::common::users::RepoPathMap repos;
    std::string dbPath;
    std::string manifestPath;
};

class ManifestStatus {
  public:
    // A copy of the whole picture.
    static ManifestStatusData snapshot();
    // The picture of that workspace as of now, computed apart from the published one (which may be another
    // workspace's, or older): its checkout's branch, the product selected on it with its deploy state, and
    // that product's package codes, SDK and missing components. What a job started there works with.
    static ManifestStatusData compute(const ManifestPlace& place);
    // Changes the picture under its lock.
    static void update(const std::function<void(ManifestStatusData&)>& change);

    // Recomputes the picture of that checkout unless a recomputation is running (then returns at once).
    static void refresh(base::common::users::User& user, const std::string& manifestPath);
    static base::util::json::FastJsonObject toJson();
    static void clearBranchList();
    static bool checkIsPlatformComponent(const std::string& component);
    static bool needRefresh();
    static void setNeedRefresh(bool value);
    static bool allowBuild();
    static base::util::json::FastJsonObject reposInfoConfigJson();
    // The time after which a poll recomputes the picture: MANIFEST_STATUS_UPDATE_INTERVAL unless set.
    static std::chrono::steady_clock::duration updateInterval();
    static void setUpdateInterval(std::chrono::steady_clock::duration interval);
    // Takes the interval from MANIFEST_STATUS_INTERVAL_ENV when it holds a decimal count of milliseconds (at
    // most 12 digits); any other text leaves it as it is.
    static void readUpdateIntervalFromEnvironment();

    // Readers of the two manifest files, shared with the other manifest operations.
    static base::util::json::FastJsonObject parseManifestYml(const std::filesystem::path& file);
    static std::map<std::string, bool> parsePackageCodes(const base::util::json::FastJsonObject& manifest,
                                                         const std::string& section);
    static std::vector<std::string> parseConanDependencies(const base::util::json::FastJsonObject& manifest);
    static std::map<std::string, std::pair<std::string, std::filesystem::path>> findProducts(
        const std::filesystem::path& productFolder);

  private:
    static void handleRefresh(ManifestStatusData& local, const ManifestPlace& place);
    static void parseReposInfoConfig(ManifestStatusData& local);
    static void parseSdkConfig(ManifestStatusData& local, const base::util::json::FastJsonObject& manifest);
    static std::set<std::string> findMissingComponents(ManifestStatusData& local,
                                                       const base::util::json::FastJsonObject& manifest,
                                                       const ManifestPlace& place);
    static bool partnerModeNow();
    static bool isComponentMissing(const ManifestStatusData& local, const std::string& name,
                                   const std::filesystem::path& workspace,
                                   const base::common::users::RepoPathMap& repos);
    static std::mutex& mutex();
    static ManifestStatusData& data();
    static std::atomic<bool>& isRefreshing();
};

}  // namespace server::model
