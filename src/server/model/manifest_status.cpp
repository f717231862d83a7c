/*
 * Keeps one shared picture of a manifest checkout and recomputes it from git, the product
 * manifests and the repositories found in the workspace. A refresh copies the shared picture, lets
 * handleRefresh() fill the copy without holding the lock, and writes back selected fields under
 * it. compute() runs the same steps for a given place and returns the result without touching the
 * shared picture. The lock is not recursive, so code that holds it works on data() directly and
 * must not call the static readers or update().
 */
#include "server/model/manifest_status.h"

#include <algorithm>

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_discovery.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/dao/deploy/manifest_deploy_status_dao.h"
#include "base/util/git/git_local.h"
#include "base/util/git/git_remote.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/cmd_util.h"
#include "base/util/string_util.h"

namespace server::model {

namespace fs = std::filesystem;
using base::util::json::FastJsonObject;

namespace {

// Kept as an atomic tick count, apart from the mutex, because ManifestStatus::needRefresh() reads
// the interval while it already holds that mutex.
std::atomic<std::chrono::steady_clock::rep>& intervalTicks() {
    static std::atomic<std::chrono::steady_clock::rep> ticks{
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(MANIFEST_STATUS_UPDATE_INTERVAL).count()};
    return ticks;
}

}  // namespace

bool ManifestStatusData::needRefresh() const {
    return needRefresh(std::chrono::steady_clock::now(), ManifestStatus::updateInterval());
}

// The comparison is strict: with an interval of 2 s, a picture exactly 2 s old still counts as
// current. Until a first recomputation has completed, the age does not matter and the answer is
// true.
bool ManifestStatusData::needRefresh(std::chrono::steady_clock::time_point now,
                                     std::chrono::steady_clock::duration interval) const {
    return !initialized || needRefreshFlag || now - lastUpdateTime > interval;
}

std::chrono::steady_clock::duration ManifestStatus::updateInterval() {
    return std::chrono::steady_clock::duration(intervalTicks().load());
}

void ManifestStatus::setUpdateInterval(std::chrono::steady_clock::duration interval) {
    intervalTicks() = interval.count();
}

void ManifestStatus::readUpdateIntervalFromEnvironment() {
    if (const auto interval = base::util::millisecondsFromEnvironment(MANIFEST_STATUS_INTERVAL_ENV)) {
        setUpdateInterval(*interval);
    }
}

// Takes no lock, so the caller either holds the mutex or owns the copy. An empty missingComponents
// alone proves nothing: it is also empty when no product is selected or when compute() cleared it
// for an undeployed one, hence the tests of currentProduct and deployed.
bool ManifestStatusData::allowBuild() const {
    return base::constant::IS_ROOT_USER() && !currentProduct.empty() && deployed && missingComponents.empty();
}

std::mutex& ManifestStatus::mutex() {
    static std::mutex mtx;
    return mtx;
}

// Hands out the shared object itself, unlocked; a caller must hold mutex() for as long as it uses
// the reference.
ManifestStatusData& ManifestStatus::data() {
    static ManifestStatusData status;
    return status;
}

// Separate from the mutex so that a second refresh can be turned away while the first runs its git
// and file work, during which the mutex stays free for polls.
std::atomic<bool>& ManifestStatus::isRefreshing() {
    static std::atomic<bool> flag{false};
    return flag;
}

// The copy is made before the lock is released, so its fields all belong to the same moment.
ManifestStatusData ManifestStatus::snapshot() {
    const std::lock_guard<std::mutex> lock(mutex());
    return data();
}

// The callback runs with the mutex held: it should be short, and it deadlocks if it calls
// snapshot(), update() or another reader that locks.
void ManifestStatus::update(const std::function<void(ManifestStatusData&)>& change) {
    const std::lock_guard<std::mutex> lock(mutex());
    change(data());
}

void ManifestStatus::clearBranchList() {
    update([](ManifestStatusData& d) { d.branchList.clear(); });
}

// A component that the configuration does not list is answered as false, the same as one listed
// with another strategy.
bool ManifestStatus::checkIsPlatformComponent(const std::string& component) {
    const std::lock_guard<std::mutex> lock(mutex());
    const auto it = data().reposInfoConfig.find(component);
    return it != data().reposInfoConfig.end() && it->second;
}

bool ManifestStatus::needRefresh() {
    const std::lock_guard<std::mutex> lock(mutex());
    return data().needRefresh();
}

void ManifestStatus::setNeedRefresh(bool value) {
    update([value](ManifestStatusData& d) { d.needRefreshFlag = value; });
}

bool ManifestStatus::allowBuild() {
    const std::lock_guard<std::mutex> lock(mutex());
    return data().allowBuild();
}

FastJsonObject ManifestStatus::reposInfoConfigJson() {
    const ManifestStatusData d = snapshot();
    FastJsonObject json;
    for (const auto& [name, platform] : d.reposInfoConfig) {
        json.put(name, platform);
    }
    return json;
}

namespace {

// Drops the release flag and keeps the names, in the map's sorted order.
std::vector<std::string> mapKeys(const std::map<std::string, bool>& map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

}  // namespace

// Works on a snapshot, so the JSON is built without holding up other threads and its values agree
// with each other.
FastJsonObject ManifestStatus::toJson() {
    const ManifestStatusData d = snapshot();
    FastJsonObject json;
    json.put("productName", d.currentProduct);
    json.put("currentBranch", d.currentBranch);
    json.put("remoteBranch", d.remoteBranch);
    // The remote address may carry a user name and password, which must not reach the UI.
    json.put("url", base::util::logging::redactAddressCredentials(d.url));
    json.put("stage", d.stage);
    json.put("branchList", d.branchList);
    std::map<std::string, std::vector<std::string>> groups;
    // Turns product -> (group, path) into group -> products. With A in g1, B in g2 and C in g1,
    // the result is g1: [A, C] and g2: [B].
    for (const auto& [product, entry] : d.productList) {
        groups[entry.first].push_back(product);
    }
    FastJsonObject products;
    for (const auto& [group, names] : groups) {
        products.put(group, names);
    }
    json.put("productList", products);
    FastJsonObject codes;
    codes.put("manufacture", mapKeys(d.manufactureCodes));
    codes.put("fernlea", mapKeys(d.fernleaCodes));
    json.put("packageCodes", codes);
    json.put("missingComponents", d.missingComponents);
    // The member function is asked on the copy, so the answer fits the missingComponents sent
    // beside it; the static one would lock and look at a possibly newer picture.
    json.put("allowBuild", d.allowBuild());
    json.put("deployed", d.deployed);
    json.put("workspaceDeployed", d.workspaceDeployed);
    json.put("lastBuildResult", d.lastBuildResult);
    json.put("lastBuildErrorLog", d.lastBuildErrorLog);
    json.put("lastBuildErrorTime", d.lastBuildErrorTime);
    json.put("lastBuildPackageCode", d.lastBuildPackageCode);
    json.put("isRootUser", base::constant::IS_ROOT_USER());
    return json;
}

bool ManifestStatus::partnerModeNow() {
    return base::util::process::isPartnerMode(base::util::process::getBuildToolSettings().partnerConfPath) ||
           base::util::process::isCommunityMode();
}

ManifestStatusData ManifestStatus::compute(const ManifestPlace& place) {
    ManifestStatusData local;
    {
        const ManifestStatusData shared = snapshot();
        // Read once per process, of no workspace.
        local.initialized = shared.initialized;
        local.reposInfoConfig = shared.reposInfoConfig;
    }
    local.workspaceName = place.workspace;
    local.manifestPath = place.manifestPath;
    // Without a checkout there is no branch or product to look up, so the result carries just the
    // names, the component configuration and defaults.
    if (place.manifestPath.empty()) {
        return local;
    }
    local.partnerMode = partnerModeNow();
    local.currentBranch = base::util::git::gitGetCurrentBranchOrTag(place.manifestPath);
    // The selection is stored per branch. A branch with no record leaves the product empty and
    // deployed false.
    const auto current =
        base::dao::deploy::ManifestDeployStatusDao(place.dbPath).getCurrentDeployStatusData(local.currentBranch);
    if (current) {
        local.currentProduct = current->productName;
        local.deployed = current->deployed;
        local.stage = current->stage;
    }
    handleRefresh(local, place);
    // Before a deploy, components are expected to be absent, so they are not reported as missing.
    // The build stays barred all the same, since allowBuild() also asks for deployed.
    if (!local.deployed) {
        local.missingComponents.clear();
    }
    return local;
}

void ManifestStatus::refresh(base::common::users::User& user, const std::string& manifestPath) {
    // Asked before the guard: a poll that comes while the build tool is probed waits for the probe's answer
    // (or its failure) instead of answering a picture computed without it.
    const bool partnerMode = partnerModeNow();
    // exchange() tests and sets in one step: of two polls arriving together, one reads false and
    // goes on, the other reads true and returns.
    if (isRefreshing().exchange(true)) {
        return;
    }
    ManifestStatusData local = snapshot();
    local.partnerMode = partnerMode;
    // Remembered so that publish can tell a product dropped by this recomputation from one
    // selected by somebody else meanwhile.
    const std::string productBefore = local.currentProduct;
    // Only the values the recomputation owns are published; fields written meanwhile by other
    // operations (selection, deploy, build) are kept.
    const auto publish = [&local, &productBefore](bool completed) {
        update([&](ManifestStatusData& d) {
            d.workspaceName = local.workspaceName;
            d.missingComponents = local.missingComponents;
            d.partnerMode = local.partnerMode;
            d.reposInfoConfig = local.reposInfoConfig;
            d.branchList = local.branchList;
            d.url = local.url;
            d.productList = local.productList;
            // handleRefresh() changes the product only by clearing it when the checkout no longer
            // has it. If A was selected before and still is, A is cleared; if B was selected
            // meanwhile, B stays.
            if (local.currentProduct != productBefore && d.currentProduct == productBefore) {
                d.currentProduct = local.currentProduct;
            }
            d.containsSdk = local.containsSdk;
            d.rtosVersion = local.rtosVersion;
            d.sdkPath = local.sdkPath;
            d.fernleaCodes = local.fernleaCodes;
            d.manufactureCodes = local.manufactureCodes;
            // After a failure the partial values are published, but the time, the flag and
            // initialized stay as they were, so whatever called for this recomputation still calls
            // for it at the next poll.
            if (completed) {
                d.initialized = true;
                d.lastUpdateTime = std::chrono::steady_clock::now();
                d.needRefreshFlag = false;
            }
        });
    };
    try {
        // The place is built inside the try, so a failure of one of these getters also releases
        // the guard. The values are matched by position and must follow the member order of
        // ManifestPlace.
        handleRefresh(local, {user.currentWorkspace(), user.currentWorkspacePath(), user.getRepoPaths(),
                              user.currentWorkspaceDbPath(), manifestPath});
    } catch (...) {
        publish(false);
        isRefreshing() = false;
        throw;
    }
    // Published before the guard is released, so the next recomputation starts from this result.
    publish(true);
    isRefreshing() = false;
}

// Fills the caller's copy step by step. An early return leaves the fields of later steps as the
// caller passed them in: defaults from compute(), the previous picture's values from refresh().
void ManifestStatus::handleRefresh(ManifestStatusData& local, const ManifestPlace& place) {
    const std::string& manifestPath = place.manifestPath;
    local.workspaceName = place.workspace;
    // Cleared first, so that no early return or exception below leaves the list of an earlier
    // product standing.
    local.missingComponents.clear();
    if (!local.initialized) {
        parseReposInfoConfig(local);
    }
    local.branchList = base::util::git::gitBranchList(manifestPath);
    base::util::sortByLowercase(local.branchList);
    // A checkout whose address cannot be found still gets the rest of its picture; failures of the
    // other steps go up to the caller.
    try {
        local.url = base::util::git::gitFindUrl(manifestPath);
    } catch (const std::exception&) {
        local.url.clear();
    }
    const fs::path productFolder = fs::path(manifestPath) / "build" / "product";
    std::error_code ec;
    if (!fs::is_directory(productFolder, ec)) {
        return;
    }
    local.productList = findProducts(productFolder);
    if (local.currentProduct.empty()) {
        return;
    }
    const auto it = local.productList.find(local.currentProduct);
    // The selected product may not exist in the checkout as it is now; the selection is then
    // dropped instead of reading a manifest that is not there.
    if (it == local.productList.end()) {
        local.currentProduct.clear();
        return;
    }
    const FastJsonObject manifest = parseManifestYml(it->second.second);
    parseSdkConfig(local, manifest);
    local.fernleaCodes = parsePackageCodes(manifest, "fernlea");
    local.manufactureCodes = parsePackageCodes(manifest, "manufacture");
    const std::set<std::string> missing = findMissingComponents(local, manifest, place);
    local.missingComponents.assign(missing.begin(), missing.end());
}

// Components with another strategy are stored as false, not left out: isComponentMissing() never
// reports a name that is absent from this map.
void ManifestStatus::parseReposInfoConfig(ManifestStatusData& local) {
    const FastJsonObject config(base::constant::REPOS_INFO_CONFIG(), false);
    for (const std::string& key : config.getKeys()) {
        if (!config[key].isObject()) {
            continue;
        }
        local.reposInfoConfig[key] = config.getChild(key).getString("open_strategy", false) == "platform";
    }
}

std::map<std::string, std::pair<std::string, fs::path>> ManifestStatus::findProducts(const fs::path& productFolder) {
    std::map<std::string, std::pair<std::string, fs::path>> products;
    std::vector<fs::path> groups;
    for (const auto& entry : fs::directory_iterator(productFolder)) {
        if (entry.is_directory()) {
            groups.push_back(entry.path());
        }
    }
    // Directory order is unspecified, and a later entry overwrites an earlier one of the same
    // name. Sorting makes the outcome stable: for g1/X and g2/X, X belongs to g2.
    std::sort(groups.begin(), groups.end());
    for (const fs::path& group : groups) {
        for (const auto& entry : fs::directory_iterator(group)) {
            std::error_code ec;
            if (entry.is_directory() && fs::is_regular_file(entry.path() / "manifest.yml", ec)) {
                products[entry.path().filename().string()] = {group.filename().string(), entry.path() / "manifest.yml"};
            }
        }
    }
    return products;
}

FastJsonObject ManifestStatus::parseManifestYml(const fs::path& file) {
    try {
        return base::util::process::yamlToJsonObject(file);
    } catch (const std::exception& e) {
        throw base::common::http::InternalErrorException(
            std::string(base::constant::MessagesCh::MANIFEST_YAML_PARSE_ERROR), {e.what()},
            base::common::http::FilledTexts::PROGRAM_TEXTS);
    }
}

void ManifestStatus::parseSdkConfig(ManifestStatusData& local, const FastJsonObject& manifest) {
    const FastJsonObject platform = manifest.getChild("platform", false);
    // rfind with position 0 is a prefix test: "quarn_sdk/1.0" matches, "my_quarn_sdk/1.0" does
    // not.
    local.containsSdk = platform.getString("conan", false).rfind("quarn_sdk/", 0) == 0;
    if (local.containsSdk) {
        local.rtosVersion = platform.getNestedChild({"options"}).getString("rtos_version", false);
    }
}

// Maps each package code to whether its build_type is "release". A missing section gives an empty
// map, and entries that are not objects are skipped.
std::map<std::string, bool> ManifestStatus::parsePackageCodes(const FastJsonObject& manifest,
                                                              const std::string& section) {
    std::map<std::string, bool> codes;
    if (!manifest.hasKey(section, base::util::json::JsonKind::Object)) {
        return codes;
    }
    const FastJsonObject sectionObj = manifest.getChild(section);
    for (const std::string& code : sectionObj.getKeys()) {
        if (sectionObj[code].isObject()) {
            codes[code] = sectionObj.getChild(code).getString("build_type", false) == "release";
        }
    }
    return codes;
}

std::vector<std::string> ManifestStatus::parseConanDependencies(const FastJsonObject& manifest) {
    std::vector<std::string> names;
    if (!manifest.hasKey("dependencies", base::util::json::JsonKind::Array)) {
        return names;
    }
    for (const FastJsonObject& dep : manifest.getObjectArray("dependencies")) {
        const std::string conan = dep.getString("conan", false);
        // "foo/1.2" gives "foo". Without a slash find() returns npos and the whole text is the
        // name; an empty reference is skipped below, as is a dependency marked "delete".
        const std::string name = conan.substr(0, conan.find('/'));
        if (!name.empty() && dep.getString("action", false) != "delete") {
            names.push_back(name);
        }
    }
    return names;
}

// Collects from the product manifest and, when the product uses the SDK, from the SDK's own
// manifest; the set reports a component named in both once.
std::set<std::string> ManifestStatus::findMissingComponents(ManifestStatusData& local, const FastJsonObject& manifest,
                                                            const ManifestPlace& place) {
    std::set<std::string> missing;
    const fs::path& workspace = place.folder;
    const base::common::users::RepoPathMap& repos = place.repos;
    for (const std::string& name : parseConanDependencies(manifest)) {
        if (isComponentMissing(local, name, workspace, repos)) {
            missing.insert(name);
        }
    }
    if (!local.containsSdk) {
        return missing;
    }
    const std::map<std::string, std::string> gitRepos = base::common::repos::findGitRepos(workspace.string());
    const auto sdk = gitRepos.find("quarn_sdk");
    if (sdk == gitRepos.end()) {
        // In partner mode the SDK may be absent as a repository, so that is not reported. In both
        // cases the search ends here, as the SDK's manifest lies inside that repository.
        if (!local.partnerMode) {
            missing.insert("quarn_sdk");
        }
        return missing;
    }
    local.sdkPath = sdk->second;
    const fs::path sdkManifest = fs::path(local.sdkPath) / "build" / local.rtosVersion / "manifest.yaml";
    std::error_code ec;
    // An empty version would shorten the path to build/manifest.yaml, a different file, so it is
    // ruled out first. With version v1 the file is build/v1/manifest.yaml.
    if (!local.rtosVersion.empty() && fs::is_regular_file(sdkManifest, ec)) {
        for (const std::string& name : parseConanDependencies(parseManifestYml(sdkManifest))) {
            if (isComponentMissing(local, name, workspace, repos)) {
                missing.insert(name);
            }
        }
    }
    return missing;
}

// Only a configured component without a repository can be missing. In partner mode a platform
// component also counts as present when its mds/service.json exists in the workspace; for a
// non-platform one, or outside partner mode, only the repository counts.
bool ManifestStatus::isComponentMissing(const ManifestStatusData& local, const std::string& name,
                                        const fs::path& workspace, const base::common::users::RepoPathMap& repos) {
    const auto it = local.reposInfoConfig.find(name);
    if (it == local.reposInfoConfig.end() || repos.count(name) != 0) {
        return false;
    }
    if (!(local.partnerMode && it->second)) {
        return true;
    }
    std::error_code ec;
    return !fs::exists(workspace / name / "mds" / "service.json", ec);
}

}  // namespace server::model
