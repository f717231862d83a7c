// One-click firmware package build of the current product in the background, its status poll, the
// build history and the package and log downloads.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <tuple>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/dao/base_dao.h"
#include "base/dao/deploy/manifest_build_error_log_dao.h"
#include "base/dao/deploy/manifest_build_history_dao.h"
#include "base/dao/deploy/manifest_build_time_dao.h"
#include "base/quarry/crypto/sha256_digest.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/git/git_runner.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/cmd_util.h"
#include "base/util/process/process_runner.h"
#include "base/util/scope_exit.h"
#include "base/util/string_util.h"
#include "base/util/threads/task_thread.h"
#include "base/util/utf8.h"
#include "server/model/manifest_build.h"
#include "server/model/manifest_model.h"
#include "server/model/manifest_status.h"
#include "server/model/workspace_runs.h"

namespace server::model {

namespace fs = std::filesystem;
using base::common::http::BadRequestException;
using base::common::users::UserTask;
using base::common::users::UserTaskStatus;
using base::constant::MessagesCh;
using base::util::files::FileOperate;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;

namespace {

constexpr std::chrono::hours MANIFEST_ZPK_EXPIRE_TIME{72};
// What is read of the build log's end for its last lines: a tool that prints without bound makes a log larger
// than any file the server reads whole.
constexpr std::streamoff BUILD_LOG_TAIL_MAX_BYTES = 1024 * 1024;
// The folder, in a product's package place, of a successful build's package until the build is collected.
constexpr char STAGING_FOLDER[] = ".staging";

std::string text1(std::time_t t) {
    const std::string s = base::util::getTimeStamp(t);  // yyyyMMddHHmmss
    return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(8, 2) + ":" + s.substr(10, 2) +
           ":" + s.substr(12, 2);
}

std::optional<std::time_t> parseText1(const std::string& text) {
    std::tm tm{};
    std::istringstream in(text);
    in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    if (in.fail()) {
        return std::nullopt;
    }
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Where the package of a product's build-history record is kept for download, apart from the tool's output
// folder, which every build rewrites: only a build that succeeded replaces what is offered, when it is
// collected. One folder per workspace database, product and manifest branch (the record's key).
fs::path packagePlace(const std::string& dbPath, const std::string& product, const std::string& branch) {
    return ManifestModel::packagesFolder(dbPath) / base::quarry::crypto::Sha256Digest::digest(product + '\0' + branch);
}

// A successful build's package and lock file, copied from the tool's output folder while nothing else may
// write there (the build still holds the workspace's job).
void stagePackage(const fs::path& output, const std::string& product, const fs::path& place) {
    const fs::path staging = place / STAGING_FOLDER;
    fs::remove_all(staging);
    fs::create_directories(staging);
    const std::string name = getZpkFileName(output, product);
    if (!name.empty()) {
        fs::copy_file(output / name, staging / name);
    }
    std::error_code ec;
    if (fs::is_regular_file(output / "package.lock", ec)) {
        fs::copy_file(output / "package.lock", staging / "package.lock");
    }
}

// Renames the staged package `name` into the place, which replaces an earlier package of that name at once (a
// download finds the one or the other); throws when it cannot be. Nothing for a build that left none ("").
void placeStagedPackage(const fs::path& place, const std::string& name) {
    if (!name.empty()) {
        fs::rename(place / STAGING_FOLDER / name, place / name);
    }
}

// Removes the place's entries but the offered package `name` and the staging folder: no record names them.
void removeEarlierPackages(const fs::path& place, const std::string& name) {
    std::error_code ec;
    std::vector<fs::path> earlier;
    for (fs::directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path file = it->path().filename();
        if (file != STAGING_FOLDER && file != name) {
            earlier.push_back(it->path());
        }
    }
    for (const fs::path& path : earlier) {
        // One left behind costs room, not a wrong download.
        fs::remove_all(path, ec);
        if (ec) {
            DEBUG_LOG_WARN("an earlier package is not removed: " + path.string() + ": " + ec.message());
        }
    }
}

// Removes a package file once it is older than the records that may name it.
void removeWhenExpired(const fs::path& file) {
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(file, ec)) &&
        std::chrono::file_clock::now() - fs::last_write_time(file, ec) > MANIFEST_ZPK_EXPIRE_TIME) {
        fs::remove(file, ec);
    }
}

// The last lines of the build log (logTail) as text for an answer: what the tool printed is bytes of any kind.
std::string buildLogTail() {
    std::ifstream in(ManifestModel::buildLog(), std::ios::binary);
    if (!in) {
        return "";
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(size > BUILD_LOG_TAIL_MAX_BYTES ? size - BUILD_LOG_TAIL_MAX_BYTES : 0);
    return base::util::replaceInvalidUtf8(logTail(FileOperate::readToEnd(in)));
}

// A finished build is collected by exactly one poll.
std::mutex& collectMutex() {
    static std::mutex mtx;
    return mtx;
}

}  // namespace

std::string nowText1() {
    return text1(std::time(nullptr));
}

std::tuple<std::string, std::string, std::vector<std::string>> validatePackageOptions(
    const FastJsonObject& options, const std::map<std::string, bool>& manufactureCodes,
    const std::map<std::string, bool>& fernleaCodes) {
    std::vector<std::string> list;
    std::string type;
    std::string code;
    if (options.getBool("qemu", false)) {
        list.emplace_back("-q");
        type = "qemu";
        code = "qemu";
    }
    const auto choose = [&](const std::string& key, const std::map<std::string, bool>& codes, const std::string& flag) {
        if (!options.hasKey(key, base::util::json::JsonKind::String)) {
            return;
        }
        if (!list.empty()) {
            throw BadRequestException(std::string(MessagesCh::MANIFEST_INVALID_BUILD_OPTION));
        }
        const std::string value = options.getString(key);
        const auto it = codes.find(value);
        if (it == codes.end()) {
            throw BadRequestException(std::string(MessagesCh::MANIFEST_INVALID_PACKAGE_CODE), {value});
        }
        list.push_back(flag);
        list.push_back(value);
        if (it->second) {
            list.emplace_back("-bt");
            list.emplace_back("release");
        }
        type = key;
        code = value;
    };
    choose("manufacture", manufactureCodes, "-z");
    choose("fernlea", fernleaCodes, "-sc");
    if (list.empty()) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_INVALID_BUILD_OPTION));
    }
    return {type, code, list};
}

std::int64_t averageBuildDuration(std::vector<std::int64_t> seconds) {
    seconds.erase(std::remove_if(seconds.begin(), seconds.end(), [](std::int64_t s) { return s <= 0; }), seconds.end());
    if (seconds.empty()) {
        return MANIFEST_DEFAULT_BUILD_TIME;
    }
    std::sort(seconds.begin(), seconds.end());
    const auto n = static_cast<std::int64_t>(seconds.size());
    const std::int64_t k = n / 10;
    std::int64_t sum = 0;
    for (std::int64_t i = k; i < n - k; ++i) {
        sum += seconds[static_cast<std::size_t>(i)];
    }
    return sum / (n - 2 * k);
}

bool keepsBuildDuration(std::int64_t estimateSeconds, std::int64_t elapsedSeconds) {
    return elapsedSeconds * 10 <= estimateSeconds * 14;
}

std::int64_t buildProgress(std::int64_t elapsedSeconds, std::int64_t estimateSeconds) {
    const std::int64_t estimate = estimateSeconds == 0 ? MANIFEST_DEFAULT_BUILD_TIME : estimateSeconds;
    return std::min<std::int64_t>(std::max<std::int64_t>(elapsedSeconds * 100 / estimate, 0), 99);
}

std::string logTail(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    const std::size_t from = parts.size() > 30 ? parts.size() - 30 : 0;
    return base::util::stringConcat(std::span(parts).subspan(from), "\n");
}

std::string getZpkFileName(const fs::path& folder, const std::string& product) {
    const std::string suffix = product + ".zpk";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(suffix)) {
            return name;
        }
    }
    return "";
}

FastJsonObject ManifestBuildTaskInfo::toJson() const {
    FastJsonObject json;
    json.put("status", status.toString());
    json.put("startTime", startTime);
    json.put("currentTime", nowText1());
    json.put("errorLog", errorLog);
    json.put("progress", progress);
    return json;
}

FastJsonObject ManifestModel::validateFileChanges(const FastJsonObject& fileChanges,
                                                  const base::common::users::RepoPathMap& repos,
                                                  const ManifestStatusData& status) const {
    FastJsonObject result;
    for (const std::string& name : fileChanges.getKeys()) {
        const auto repo = repos.find(name);
        if (repo == repos.end()) {
            throw BadRequestException(std::string(MessagesCh::REPO_NOT_EXISTS), {name});
        }
        if (!fileChanges[name].isArray()) {
            continue;
        }
        const std::vector<std::string> chosen = fileChanges.getStringArray(name);
        if (chosen.empty()) {
            continue;
        }
        const auto platform = status.reposInfoConfig.find(name);
        if (status.containsSdk && platform != status.reposInfoConfig.end() && platform->second &&
            status.sdkPath.empty()) {
            throw BadRequestException(std::string(MessagesCh::MANIFEST_SDK_MISSING), {name});
        }
        std::vector<std::string> ignored;
        for (const auto& entry : base::util::git::getGitChangedFiles(repo->second)) {
            if (std::find(chosen.begin(), chosen.end(), entry.first) == chosen.end()) {
                ignored.push_back(entry.first);
            }
        }
        std::sort(ignored.begin(), ignored.end());
        FastJsonObject item;
        item.put("path", repo->second);
        item.put("ignoredFiles", ignored);
        result.put(name, item);
    }
    return result;
}

FastJsonArray ManifestModel::getComponentList(const fs::path& folder, const std::vector<std::string>& changed) {
    FastJsonArray list;
    std::error_code ec;
    if (!fs::exists(folder / "package.lock", ec)) {
        return list;
    }
    const FastJsonObject lock(folder / "package.lock", true);
    const FastJsonObject nodes = lock.getNestedChild({"graph_lock", "nodes"});
    for (const std::string& key : nodes.getKeys()) {
        if (!nodes[key].isObject()) {
            continue;
        }
        const std::string ref = nodes.getChild(key).getString("ref", false);
        if (ref.empty() || ref.rfind("quarn/", 0) == 0) {
            continue;
        }
        const std::string reference = ref.substr(0, ref.find('#'));
        const std::string name = reference.substr(0, reference.find('/'));
        FastJsonObject item;
        item.put("name", reference);
        item.put("change", std::find(changed.begin(), changed.end(), name) != changed.end());
        list.add(item);
    }
    return list;
}

namespace {

// The build script's input: its options, the carried file changes and where everything lies.
FastJsonObject buildScriptInput(const std::vector<std::string>& scriptOptions, const FastJsonObject& carried,
                                const ManifestStatusData& status, const base::common::users::RepoPathMap& repos) {
    FastJsonObject input;
    input.put("options", scriptOptions);
    input.put("fileChanges", carried);
    input.put("manifestPath", status.manifestPath);
    input.put("sdkPath", status.sdkPath);
    FastJsonObject repoPaths;
    for (const auto& [name, path] : repos) {
        repoPaths.put(name, path);
    }
    input.put("repoPaths", repoPaths);
    input.put("containsSdk", status.containsSdk);
    FastJsonObject reposInfo;
    for (const auto& [name, platform] : status.reposInfoConfig) {
        reposInfo.put(name, platform);
    }
    input.put("reposInfoConfig", reposInfo);
    input.put("currentProduct", status.currentProduct);
    return input;
}

// The expected build time from the stored durations of earlier builds.
std::int64_t estimateBuildSeconds(const base::dao::deploy::ManifestBuildTimeDao& dao) {
    const auto rows = dao.getData(base::util::domain::SqlContext());
    std::vector<std::int64_t> values;
    if (rows.errorCode) {
        for (const auto& row : rows.data) {
            try {
                values.push_back(std::stoll(base::util::domain::getColValue(row, "TimeInSeconds")));
            } catch (const std::exception&) {
                // not a number: skipped
            }
        }
    }
    return averageBuildDuration(values);
}

// The build task's body: runs the build script on `inputFile`, keeps the package of a build that succeeded
// for its collection (stagePackage), stores the duration of a build that counts for the estimate, and leaves
// the build log where the build is collected.
std::pair<bool, std::string> runBuildScript(const fs::path& inputFile, std::int64_t estimate,
                                            const FastJsonObject& build) {
    const auto start = std::chrono::steady_clock::now();
    std::error_code err;
    fs::remove(ManifestModel::buildTempLog(), err);
    base::util::process::CmdResult run =
        base::util::process::runCmdWithOutput("python3",
                                              {base::constant::BUILD_MANIFEST_SCRIPT(), "-i", inputFile.string(), "-o",
                                               ManifestModel::buildTempLog().string()},
                                              std::nullopt, base::util::process::getBuildToolSettings().buildTimeout);
    base::util::process::nameSilentFailure(run);
    fs::remove(inputFile, err);
    const std::string product = build.getString("currentProduct", false);
    if (run.success) {
        try {
            stagePackage(fs::path(build.getString("manifestPath", false)) / "output", product,
                         packagePlace(build.getString("workspaceDbPath", false), product,
                                      build.getString("manifestBranch", false)));
        } catch (const std::exception& e) {
            run.success = false;
            run.err = std::string("Failed to keep the built package: ") + e.what();
        }
    }
    if (run.success) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        if (keepsBuildDuration(estimate, elapsed)) {
            const httplib::Request none;
            base::util::domain::SqlContext context;
            context.appendInsert({{"TimeInSeconds", std::to_string(elapsed)}});
            base::dao::deploy::ManifestBuildTimeDao(none).insert(context);
        }
    }
    if (fs::exists(ManifestModel::buildTempLog(), err)) {
        if (!run.success) {
            // A time-out leaves the script's log without the reason.
            FileOperate::writeFile(ManifestModel::buildTempLog(), "\n" + run.err, std::ios_base::app);
        }
        fs::rename(ManifestModel::buildTempLog(), ManifestModel::buildLog());
    } else if (!run.success) {
        OPERATION_LOG_INFO("build zpk pack failed,err: " + run.err);
        FileOperate::writeFile(ManifestModel::buildLog(), run.err);
    }
    if (run.success) {
        OPERATION_LOG_INFO("build zpk pack success");
    }
    return {run.success, run.err};
}

}  // namespace

void ManifestModel::checkBuildAllowed(const ManifestStatusData& status) const {
    if (!status.allowBuild()) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_BUILD_STATUS_ERROR));
    }
    if (user.tasks.hasTask(base::constant::TASK_BUILD_MANIFEST)) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_BUILD_TASK_CONFLICT));
    }
    std::error_code ec;
    if (status.manifestPath.empty() || !fs::is_directory(status.manifestPath, ec)) {
        throw BadRequestException(std::string(MessagesCh::WORKSPACE_MANIFEST_ERROR), {status.workspaceName});
    }
}

void ManifestModel::describeBuildTask(UserTask& task, const ManifestStatusData& status, const FastJsonObject& carried,
                                      const std::string& code, std::int64_t estimate, const ManifestPlace& place,
                                      std::uint64_t workspaceId) const {
    const std::time_t now = std::time(nullptr);
    task.data.put("estimatedTime", estimate);
    task.data.put("startTime", text1(now));
    task.data.put("startTimeUnixSeconds", static_cast<std::int64_t>(now));
    task.data.put("currentProduct", status.currentProduct);
    task.data.put("changedComponents", carried.getKeys());
    task.data.put("packageCode", code);
    // Where the result goes when the build is collected, whatever the user does meanwhile.
    task.data.put("manifestBranch", status.currentBranch);
    task.data.put("workspace", place.workspace);
    // A workspace made again under the name is another one: the build's result is not its.
    task.data.put("workspaceId", static_cast<std::int64_t>(workspaceId));
    task.data.put("workspaceDbPath", place.dbPath);
    task.data.put("manifestPath", status.manifestPath);
}

void ManifestModel::buildZpk(const FastJsonObject& options, const FastJsonObject& fileChanges) const {
    ManifestPlace place;
    std::shared_ptr<const WorkspaceRuns::Work> work = holdCurrentPlace("build", place);
    const std::string& workspace = place.workspace;
    // Claimed before the checkout is read: no change of it comes between what the build reads and its run.
    {
        const std::lock_guard<std::mutex> lock(stateMutex());
        claimJob(workspace, ManifestJob::build);
    }
    // Ended here unless the build's task has taken it over.
    bool handedOver = false;
    const base::util::ScopeExit unclaim([&handedOver, &workspace]() {
        if (!handedOver) {
            releaseJob(workspace);
        }
    });
    // The manifest of the workspace the build starts in, as it is now: the published picture may still be
    // of the workspace current before.
    const ManifestStatusData status = ManifestStatus::compute(place);
    checkBuildAllowed(status);
    const auto [type, code, scriptOptions] =
        validatePackageOptions(options, status.manufactureCodes, status.fernleaCodes);
    const FastJsonObject carried = validateFileChanges(fileChanges, place.repos, status);
    const FastJsonObject input = buildScriptInput(scriptOptions, carried, status, place.repos);

    auto task = std::make_shared<UserTask>();
    const std::int64_t estimate = estimateBuildSeconds(buildTimeDao);
    describeBuildTask(*task, status, carried, code, estimate, place, work->workspaceId());
    if (!user.tasks.tryCreateTaskIfAbsent(base::constant::TASK_BUILD_MANIFEST, task)) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_BUILD_TASK_CONFLICT));
    }
    fs::path inputFile;
    try {
        inputFile = FileOperate::createTempFile();
        FileOperate::writeFile(inputFile, input.toString());
        const std::string typeText = type;
        const std::string codeText = code;
        ManifestStatus::update([&typeText, &codeText](ManifestStatusData& d) {
            d.lastBuildPackageCode = {typeText, codeText};
        });
        base::util::threads::spawnTask([task, inputFile, estimate, workspace, work]() {
            // A deletion of the workspace stops the build where it is.
            const base::util::process::ProcessStopScope stoppable(work->stopFlag());
            task->run([&task, &inputFile, estimate, &workspace]() {
                // Before the task shows its end: a fetch or pull may start once the build is over.
                const base::util::ScopeExit done([&workspace]() { ManifestModel::releaseJob(workspace); });
                return runBuildScript(inputFile, estimate, task->data);
            });
        });
        handedOver = true;
    } catch (...) {
        user.tasks.removeTask(base::constant::TASK_BUILD_MANIFEST);
        std::error_code err;
        if (!inputFile.empty()) {
            fs::remove(inputFile, err);
        }
        throw;
    }
}

FastJsonObject ManifestModel::getBuildTask() const {
    ManifestBuildTaskInfo info;
    const std::lock_guard<std::mutex> lock(collectMutex());
    if (!user.tasks.hasTask(base::constant::TASK_BUILD_MANIFEST)) {
        return info.toJson();
    }
    const std::shared_ptr<UserTask> task = user.tasks.getTask(base::constant::TASK_BUILD_MANIFEST);
    const UserTaskStatus state = task->status();
    if (state == UserTaskStatus::idle) {
        return info.toJson();
    }
    info.status = state;
    info.startTime = task->data.getString("startTime", false);
    if (state == UserTaskStatus::running) {
        info.progress = buildProgress(nowSeconds() - task->data.getInt("startTimeUnixSeconds", 0),
                                      task->data.getInt("estimatedTime", 0));
        return info.toJson();
    }
    info.progress = 100;
    const std::string product = task->data.getString("currentProduct", false);
    const std::string branch = task->data.getString("manifestBranch", false);
    const std::string workspace = task->data.getString("workspace", false);
    const std::string dbPath = task->data.getString("workspaceDbPath", false);
    // The result of a build whose workspace is gone (or going) is not written: it would make its database anew,
    // or land in another workspace made since under the name.
    std::shared_ptr<const WorkspaceRuns::Work> recording =
        WorkspaceRuns::instance().beginWork(user, workspace, "build");
    if (recording && static_cast<std::int64_t>(recording->workspaceId()) != task->data.getInt("workspaceId", 0)) {
        recording.reset();
    }
    const base::dao::deploy::ManifestBuildHistoryDao historyDao(dbPath);
    const base::dao::deploy::ManifestBuildErrorLogDao errorDao(dbPath);
    const bool ours = recording != nullptr;
    const auto stillCurrent = [ours, &workspace, &branch, &product](const ManifestStatusData& d) {
        return ours && d.workspaceName == workspace && d.currentBranch == branch && d.currentProduct == product;
    };
    // Why a build that succeeded is not offered: its outcome is then an error.
    std::string offerFailure;
    if (state == UserTaskStatus::success) {
        // What the build left in its own place: the record describes that package, not the output folder as a
        // later build may have left it.
        const fs::path place = packagePlace(dbPath, product, branch);
        const std::string fileName = getZpkFileName(place / STAGING_FOLDER, product);
        FastJsonArray components;
        try {
            components =
                getComponentList(place / STAGING_FOLDER, task->data.getStringArray("changedComponents", false));
        } catch (const std::exception& e) {
            DEBUG_LOG_WARN(std::string("component list of the build not read: ") + e.what());
        }
        base::util::domain::SqlContext context;
        base::util::domain::OrderedMap<std::string> row;
        row["ProductName"] = product;
        row["PackageCode"] = task->data.getString("packageCode", false);
        row["ManifestBranch"] = branch;
        row["FileName"] = fileName;
        row["BuildTime"] = nowText1();
        row["ComponentList"] = components.toString();
        context.appendInsert(row);
        // The package is offered with its record or not at all: put in place inside the record's transaction,
        // which its failure rolls back, and so is the error of the build before it dropped. Nothing of a
        // workspace gone or going: its record is not written, and a deletion may be removing the place.
        if (recording) {
            try {
                base::dao::runInTransaction(historyDao.databasePath(), {historyDao.tableName, errorDao.tableName},
                                            [&](sqlite3*) {
                                                base::dao::throwOnFailure(historyDao.insert(context));
                                                base::dao::throwOnFailure(errorDao.deleteErrorLog(product, branch));
                                                placeStagedPackage(place, fileName);
                                            });
            } catch (const std::exception& e) {
                offerFailure = std::string("Failed to offer the built package: ") + e.what();
            }
            std::error_code ec;
            fs::remove_all(place / STAGING_FOLDER, ec);
            if (offerFailure.empty()) {
                removeEarlierPackages(place, fileName);
                forgetUnrecordedError(workspace, product, branch);
            }
        }
        if (offerFailure.empty()) {
            ManifestStatus::update([&stillCurrent](ManifestStatusData& d) {
                if (stillCurrent(d)) {
                    d.lastBuildErrorLog.clear();
                    d.lastBuildErrorTime.clear();
                    d.lastBuildResult = "success";
                }
            });
        }
    }
    if (state != UserTaskStatus::success || !offerFailure.empty()) {
        if (!offerFailure.empty()) {
            // As a failed run's reason: at the end of its log, so that the error log shows it.
            DEBUG_LOG_WARN(offerFailure);
            try {
                FileOperate::writeFile(buildLog(), "\n" + offerFailure, std::ios_base::app);
            } catch (const std::exception& e) {
                DEBUG_LOG_WARN(std::string("the build log does not say why: ") + e.what());
            }
            info.status = UserTaskStatus::error;
        }
        info.errorLog = buildLogTail();
        const std::string time = nowText1();
        if (recording) {
            const auto saved = errorDao.saveErrorLog(product, branch, info.errorLog, time);
            if (saved.errorCode) {
                forgetUnrecordedError(workspace, product, branch);
            } else {
                // Shown as the last outcome all the same, and written at a later status refresh: the record
                // of the build before must not be read back in its place.
                DEBUG_LOG_WARN("the error of the build is not recorded yet: " + saved.msg);
                keepUnrecordedError(user, workspace, recording->workspaceId(), product, branch,
                                    {dbPath, info.errorLog, time});
            }
        }
        const std::string errorLog = info.errorLog;
        ManifestStatus::update([&stillCurrent, &errorLog, &time](ManifestStatusData& d) {
            if (stillCurrent(d)) {
                d.lastBuildErrorLog = errorLog;
                d.lastBuildErrorTime = time;
                d.lastBuildResult = "error";
            }
        });
    }
    user.tasks.removeTask(base::constant::TASK_BUILD_MANIFEST);
    return info.toJson();
}

namespace {

// Workspace, product and branch.
using UnrecordedKey = std::tuple<std::string, std::string, std::string>;

std::mutex& unrecordedMutex() {
    static std::mutex mtx;
    return mtx;
}

}  // namespace

std::map<UnrecordedKey, ManifestModel::UnrecordedError>& ManifestModel::unrecordedErrors() {
    static std::map<UnrecordedKey, UnrecordedError> errors;
    return errors;
}

void ManifestModel::keepUnrecordedError(const base::common::users::User& user, const std::string& workspace,
                                        std::uint64_t workspaceId, const std::string& product,
                                        const std::string& branch, UnrecordedError error) {
    // Asked under the lock a deletion forgets the workspace's errors under, after it has taken the name away.
    const std::lock_guard<std::mutex> lock(unrecordedMutex());
    if (WorkspaceRuns::instance().isWorkspace(user, workspace, workspaceId)) {
        unrecordedErrors()[{workspace, product, branch}] = std::move(error);
    }
}

void ManifestModel::forgetUnrecordedError(const std::string& workspace, const std::string& product,
                                          const std::string& branch) {
    const std::lock_guard<std::mutex> lock(unrecordedMutex());
    unrecordedErrors().erase({workspace, product, branch});
}

void ManifestModel::forgetUnrecordedErrors(const std::string& workspace) {
    const std::lock_guard<std::mutex> lock(unrecordedMutex());
    std::erase_if(unrecordedErrors(),
                  [&workspace](const auto& entry) { return std::get<0>(entry.first) == workspace; });
}

std::optional<ManifestModel::UnrecordedError> ManifestModel::recordUnrecordedError(const std::string& workspace,
                                                                                   const std::string& product,
                                                                                   const std::string& branch) {
    const UnrecordedKey key{workspace, product, branch};
    const auto kept = [&key]() -> std::optional<UnrecordedError> {
        const std::lock_guard<std::mutex> lock(unrecordedMutex());
        const auto it = unrecordedErrors().find(key);
        return it == unrecordedErrors().end() ? std::nullopt : std::optional<UnrecordedError>(it->second);
    };
    if (!kept()) {
        return std::nullopt;
    }
    // No build is collected meanwhile, whose outcome this older one would overwrite.
    const std::lock_guard<std::mutex> collecting(collectMutex());
    const std::optional<UnrecordedError> error = kept();
    if (!error) {
        return std::nullopt;
    }
    if (!base::dao::deploy::ManifestBuildErrorLogDao(error->dbPath)
             .saveErrorLog(product, branch, error->log, error->time)
             .errorCode) {
        return error;
    }
    forgetUnrecordedError(workspace, product, branch);
    return std::nullopt;
}

std::pair<std::string, fs::path> ManifestModel::getBuildLog() const {
    std::error_code ec;
    if (!fs::exists(buildLog(), ec)) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_LOG_MISSING));
    }
    return {"build.log", buildLog()};
}

namespace {

// The first history row of the product selected on `branch`.
std::optional<base::util::domain::SqlRow> firstHistoryRow(const base::dao::deploy::ManifestDeployStatusDao& deployDao,
                                                          const base::dao::deploy::ManifestBuildHistoryDao& historyDao,
                                                          const std::string& branch) {
    const auto current = deployDao.getCurrentDeployStatusData(branch);
    if (!current) {
        return std::nullopt;
    }
    const auto rows =
        historyDao.select({{"ProductName", current->productName}, {"ManifestBranch", current->manifestBranch}});
    if (!rows.errorCode || rows.data.empty()) {
        return std::nullopt;
    }
    return rows.data.front();
}

}  // namespace

std::pair<std::string, fs::path> ManifestModel::getDownloadUrl() const {
    const auto row = firstHistoryRow(deployStatusDao, buildHistoryDao, checkoutBranch());
    if (!row) {
        throw BadRequestException("No package history record about the current product is found.");
    }
    const std::string name = base::util::domain::getColValue(*row, "FileName");
    const fs::path file =
        packagePlace(user.currentWorkspaceDbPath(), base::util::domain::getColValue(*row, "ProductName"),
                     base::util::domain::getColValue(*row, "ManifestBranch")) /
        name;
    std::error_code ec;
    if (!FileOperate::validateFileName(name) || !fs::is_regular_file(fs::symlink_status(file, ec))) {
        throw BadRequestException("zpk file '" + name + "' not found");
    }
    return {name, file};
}

FastJsonObject ManifestModel::getPackageInfos() const {
    const auto row = firstHistoryRow(deployStatusDao, buildHistoryDao, checkoutBranch());
    if (!row) {
        return {};
    }
    const std::string buildTime = base::util::domain::getColValue(*row, "BuildTime");
    const auto built = parseText1(buildTime);
    const auto now = std::chrono::system_clock::now();
    if (built && now - std::chrono::system_clock::from_time_t(*built) > MANIFEST_ZPK_EXPIRE_TIME) {
        const std::string product = base::util::domain::getColValue(*row, "ProductName");
        const std::string branch = base::util::domain::getColValue(*row, "ManifestBranch");
        buildHistoryDao.deleteData({{"ProductName", product}, {"ManifestBranch", branch}});
        const std::string name = base::util::domain::getColValue(*row, "FileName");
        const std::string manifest = getManifestPath();
        // Only a plain file name: an empty one would name the folder itself.
        if (FileOperate::validateFileName(name)) {
            removeWhenExpired(packagePlace(user.currentWorkspaceDbPath(), product, branch) / name);
            if (!manifest.empty()) {
                removeWhenExpired(fs::path(manifest) / "output" / name);
            }
        }
        return {};
    }
    FastJsonObject info;
    info.put("fileName", base::util::domain::getColValue(*row, "FileName"));
    info.put("time", buildTime);
    const auto [ok, list] = FastJsonArray::tryParse(base::util::domain::getColValue(*row, "ComponentList"));
    info.put("componentList", ok ? list : FastJsonArray());
    return info;
}

}  // namespace server::model
