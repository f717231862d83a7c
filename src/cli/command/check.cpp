#include "cli/command/check.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <source_location>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/repo_discovery.h"
#include "base/common/repos/repo_instance.h"
#include "base/common/repos/sr_file_repo_scanner.h"
#include "base/common/users/session_controller.h"
#include "base/common/users/user.h"
#include "base/common/users/user_task.h"
#include "base/constant/kestrel_constant.h"
#include "base/task/consistency/consistency_task.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/parser/parse_refresh.h"
#include "base/util/domain/unread_inputs.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/git/git_runner.h"
#include "base/util/json/document_store.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_writer.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/stop_signals.h"
#include "base/util/string_util.h"
#include "base/util/threads/late_release.h"
#include "base/util/threads/side_by_side.h"
#include "cli/handler/consistency_handler.h"
#include "cli/user_report.h"

namespace cli::command {

namespace fs = std::filesystem;
using base::common::users::UserTaskStatus;
using base::constant::ModelName;
using base::util::files::FileOperate;
using base::util::json::FastJsonObject;
using base::util::logging::LogLevel;
using cli::handler::ConsistencyHandler;

namespace {

constexpr char TARGET_CONSISTENCY[] = "consistency";
constexpr char TARGET_GRAMMAR[] = "grammar";
constexpr char SOUTH_REBUILD_MARK[] = "south_rebuild";
constexpr char MODEL_ALL[] = "all";
using base::constant::MANIFEST_REPO;

void requireFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        throw std::runtime_error(file.string() + " file does not exist.");
    }
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// A part of the run that did not complete goes to the debug log here; the entry repeats it on standard
// error.
void reportIncomplete(const std::string& reason, std::source_location at = std::source_location::current()) {
    KLOG_AT(base::util::logging::debugLogger(), LogLevel::WARN, at, reason);
}

// Which rule set runs, and what of the checked repository's git chose it.
std::string ruleSetLine(const base::util::git::CurrentRef& ref, bool southRebuild) {
    using Kind = base::util::git::CurrentRef::Kind;
    const std::string set =
        southRebuild ? "rule set: south-rebuild" : "rule set: standard, without the south-rebuild rules";
    if (ref.kind == Kind::NONE) {
        return set + " (no branch or tag read: " + ref.reason + ")";
    }
    const std::string named = std::string(ref.kind == Kind::BRANCH ? "branch" : "tag") + " \"" + ref.name + "\"";
    return set + " (" + named + (southRebuild ? " contains" : " does not contain") + " \"" + SOUTH_REBUILD_MARK + "\")";
}

// True when an issue of the run names `path`: by its absolute path, relative to a repository's folder,
// or (manifest checks) as the repository's name followed by the path inside it.
bool namedByIssue(const std::string& path, const std::vector<FastJsonObject>& issues,
                  const base::common::users::RepoPathMap& repos) {
    for (const FastJsonObject& issue : issues) {
        const std::string named = issue.getString("filepath", false);
        if (named.empty()) {
            continue;
        }
        if (named == path) {
            return true;
        }
        for (const auto& [name, folder] : repos) {
            if (folder + "/" + named == path) {
                return true;
            }
            if (named.starts_with(name + "/") && folder + "/" + named.substr(name.size() + 1) == path) {
                return true;
            }
        }
    }
    return false;
}

// The paths of what the run could not read or parse, as the run's lines give them: relative to the
// checked repository's folder when inside it, else the name of the repository holding it and the path
// inside it, else as recorded. Paths recorded relative to their repository stay as recorded; each is
// found on disk only to tell which recorded paths name one file.
class InputPaths {
  public:
    InputPaths(const base::common::users::RepoPathMap& repos, const std::string& checkedRepo) : repos_(repos) {
        const auto it = repos.find(checkedRepo);
        if (it != repos.end()) {
            checkedFolder_ = it->second;
        }
    }

    std::string shown(const std::string& recorded) const {
        const fs::path path(recorded);
        if (!path.is_absolute()) {
            return recorded;
        }
        const fs::path normal = path.lexically_normal();
        if (const std::optional<std::string> rel = below(normal, checkedFolder_)) {
            return *rel;
        }
        for (const auto& [name, folder] : repos_) {
            if (const std::optional<std::string> rel = below(normal, folder)) {
                return name + "/" + *rel;
            }
        }
        return recorded;
    }

    // The file a recorded path names: absolute as recorded; relative to the checked repository, to the
    // repository it starts with (the CSR ids), or to another repository, the first that holds it.
    std::string fileOf(const std::string& recorded) const {
        const fs::path path(recorded);
        if (path.is_absolute()) {
            return path.lexically_normal().string();
        }
        std::vector<fs::path> candidates;
        if (!checkedFolder_.empty()) {
            candidates.push_back(fs::path(checkedFolder_) / path);
        }
        const std::size_t slash = recorded.find('/');
        if (slash != std::string::npos) {
            const auto it = repos_.find(recorded.substr(0, slash));
            if (it != repos_.end()) {
                candidates.push_back(fs::path(it->second) / recorded.substr(slash + 1));
            }
        }
        for (const auto& [name, folder] : repos_) {
            candidates.push_back(fs::path(folder) / path);
        }
        for (const fs::path& candidate : candidates) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(candidate, ec))) {
                return candidate.lexically_normal().string();
            }
        }
        return recorded;
    }

  private:
    static std::optional<std::string> below(const fs::path& file, const std::string& folder) {
        if (folder.empty()) {
            return std::nullopt;
        }
        const fs::path rel = file.lexically_relative(fs::path(folder).lexically_normal());
        if (rel.empty() || rel == "." || *rel.begin() == "..") {
            return std::nullopt;
        }
        return rel.string();
    }

    const base::common::users::RepoPathMap& repos_;
    std::string checkedFolder_;
};

// The last component of a folder's path, also for a path given with a trailing "/".
std::string folderName(const fs::path& folder) {
    const fs::path name = folder.has_filename() ? folder.filename() : folder.parent_path().filename();
    return name.string();
}

// A symbolic link whose target is the (canonical) folder.
bool isLinkTo(const std::string& path, const std::string& folder) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) {
        return false;
    }
    const fs::path target = fs::canonical(path, ec);
    return !ec && target == fs::path(folder);
}

// A name with fixed models belongs to the repository whose folder bears it. Declared by another folder,
// it would have the run check those models in an MDS folder and take that repository's place.
void refuseBorrowedFixedName(const std::string& declared, const fs::path& folder) {
    if (declared != "default" && base::common::repos::repoModelMap().contains(declared) &&
        declared != folderName(folder)) {
        throw std::runtime_error((folder / "mds" / "service.json").string() + "中的name字段\"" + declared +
                                 "\"是固定模型仓库的名称");
    }
}

// An earlier run's consistency file must not pass for this run's when this run writes none. Removed
// where this run would have written it; a file that cannot be removed fails the run.
void discardEarlierTaskFile() {
    std::error_code ec;
    // A folder of that name is nobody's output.
    if (!fs::is_directory(fs::symlink_status(ConsistencyHandler::taskData(), ec)) &&
        !fs::remove(ConsistencyHandler::taskData(), ec) && ec) {
        throw std::runtime_error("cannot remove " + ConsistencyHandler::taskData().string() + ": " + ec.message());
    }
}

// An error of looking at a path that is no missing file: no permission, say. The run names such a path as
// unread input.
bool cannotLookAt(const std::error_code& ec) {
    return ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory;
}

// Whether the checked repository (every repository, for a manifest check) holds a file of the model where
// the model's listings look for one: a walk that stops at the first, reading none. What it cannot look at
// may hold one.
bool holdsFileOf(base::common::users::User& user, const std::string& repoName, ModelName model) {
    for (const base::common::repos::RepoInstance& repo :
         base::common::repo_manager::RepoManagerPool::get(model).getRepoInstances(user, false)) {
        if (repoName != MANIFEST_REPO && repo.name != repoName) {
            continue;
        }
        // The two models of an MDS folder: an application's files are listed only with its service.json, and
        // its factory file is a model of its own.
        if (model == ModelName::mds || model == ModelName::factory) {
            std::error_code ec;
            const char* file =
                model == ModelName::mds ? base::constant::MDS_SERVICE_JSON : base::constant::FACTORY_JSON;
            if (fs::exists(fs::symlink_status(fs::path(repo.path) / file, ec)) || cannotLookAt(ec)) {
                return true;
            }
            continue;
        }
        // A part of it the run could not read (named already) may hold them.
        for (const base::util::domain::UnreadInputs::Entry& entry : base::util::domain::UnreadInputs::entries()) {
            if (entry.kind == base::util::domain::UnreadInputs::Kind::Unreadable &&
                (entry.path == repo.path || entry.path.starts_with(repo.path + "/"))) {
                return true;
            }
        }
        for (const base::common::repos::RepoSubDirInfo& info : repo.genre->subDirsInfo) {
            try {
                if (repo.findSubDirFile(info.entry, [](const fs::directory_entry&) { return true; })) {
                    return true;
                }
            } catch (const std::exception&) {
                // A folder no walk may enter (a link on the way) is named by the run's own listings.
                return true;
            }
        }
    }
    return false;
}

}  // namespace

Check::Check() {
    name = "check";
    usage = "Usage: check -r <repo> -d <dependencies> [-m true|false] [-t both|consistency|grammar] [-e all|<model>]";
    std::string models;
    for (const ModelName model : ModelName::all(true)) {
        models += (models.empty() ? "" : ", ") + model.toString();
    }
    options = std::string("  --repo/-r <repo>                      the repository to check (required)\n") +
              "  --dependencies/-d <dependencies>      the folder holding the repositories it depends on (required)\n" +
              "  --manifest/-m true|false              the repository is the manifest checkout (default: false)\n" +
              "  --target/-t both|consistency|grammar  the checks to run (default: both)\n" +
              "  --model/-e all|<model>                the repository's models, or one of " + models +
              " (default: all)\n" +
              "  Options it does not know and arguments left over are ignored, each named on standard error; every\n" +
              "  option value is checked before the check starts.\n" +
              "  The south-rebuild rules run when the repository's git branch, or the tag at a detached HEAD,\n" +
              "  contains \"" + SOUTH_REBUILD_MARK + "\"; standard error names the rule set and why.\n" +
              "  The issues go, sorted, to ~/bmc_kestrel/var/data/cli_data/issues.json ([] when none was found).\n" +
              "  Exit status: 0 the check ran completely, whatever it found; 1 the command failed (its message on\n" +
              "  standard error); 2 part of the check did not complete (issues.json is still written, each reason\n" +
              "  on standard error). A run ended by a signal it can catch leaves no issues.json, unless the signal\n" +
              "  is one of its own faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXFSZ).\n";
    description =
        std::string("语法正确性和模型一致性检查。参数：--repo/-r 待检查仓库路径; --dependencies/-d 依赖仓库路径; ") +
        "--manifest/-m 是否manifest仓库(true/false, 默认为false); --model/-e 指定模型检查";
}

fs::path Check::issuesFile() {
    return base::util::files::KestrelPath::cliDataDir() / "issues.json";
}

fs::path Check::consistencyFile() {
    return ConsistencyHandler::taskData();
}

void Check::registerArgs(base::util::args::ParseSpace& space) {
    space.addOptArg("--repo", "-r", "", {}, true, "");
    space.addOptArg("--dependencies", "-d", "", {}, true, "");
    space.addOptArg("--manifest", "-m", false, {true, false}, false, "");
    space.addOptArg("--target", "-t", "both", {"both", TARGET_CONSISTENCY, TARGET_GRAMMAR}, false, "");
    space.addOptArg("--model", "-e", "all", {}, false, "");
}

std::string Check::getRepoName(const std::string& repoPath, bool isManifest, std::string* unreadFile) {
    if (isManifest) {
        return MANIFEST_REPO;
    }
    const fs::path serviceFile = fs::path(repoPath) / "mds" / "service.json";
    std::error_code ec;
    const fs::file_status mdsStatus = fs::symlink_status(fs::path(repoPath) / "mds", ec);
    if (fs::is_symlink(mdsStatus)) {
        // Not read through: the run goes by the folder's name, and names the link.
        base::util::domain::UnreadInputs::addUnreadable((fs::path(repoPath) / "mds").string(),
                                                        FileOperate::SYMBOLIC_LINK);
    }
    if (!fs::is_directory(mdsStatus) || !fs::exists(fs::symlink_status(serviceFile, ec))) {
        return folderName(repoPath);
    }
    // A file that cannot be read or parsed is named as such, as a dependency's is, and the run goes on
    // under the folder's name, as without the file: its checks still run, but the run is incomplete.
    const auto guess = [&] {
        if (unreadFile != nullptr) {
            *unreadFile = serviceFile.string();
        }
        return folderName(repoPath);
    };
    // A link is never read through; it is named, as a FIFO or a folder there is.
    if (!FileOperate::isRegularFileNoFollow(serviceFile)) {
        return guess();
    }
    std::string text;
    try {
        text = FileOperate::readFile(serviceFile);
    } catch (const std::exception&) {
        // The read has named it as unread (or it has just gone).
        return guess();
    }
    FastJsonObject service;
    try {
        service = FastJsonObject(text);
    } catch (const std::exception& e) {
        base::util::domain::UnreadInputs::addUnparsable(serviceFile.string(), e.what());
        return guess();
    }
    // An empty name would drop the repository from the map, and so from the check.
    if (!service.hasKey("name", base::util::json::JsonKind::String) || service.getString("name").empty()) {
        throw std::runtime_error("service.json中没有配置name字段");
    }
    const std::string name = service.getString("name");
    refuseBorrowedFixedName(name, repoPath);
    return name;
}

std::vector<ModelName> Check::getModelList(const std::vector<std::string>& repoModels, const std::string& model,
                                           bool southRebuild) {
    if (model != MODEL_ALL) {
        return {ModelName::fromStr(model)};
    }
    std::vector<ModelName> models;
    for (ModelName m : ModelName::all(southRebuild)) {
        if (std::find(repoModels.begin(), repoModels.end(), m.toString()) != repoModels.end()) {
            models.push_back(m);
        }
    }
    return models;
}

namespace {

// The tail's work on the issues: parts of at least this many, on up to this many threads.
constexpr std::size_t MIN_PART = 256;
constexpr std::size_t PARTS = 8;

}  // namespace

void Check::sortIssues(std::vector<FastJsonObject>& issues) {
    std::vector<std::string> keys(issues.size());
    base::util::threads::sideBySideParts(issues.size(), MIN_PART, PARTS,
                                         [&](std::size_t, std::size_t begin, std::size_t end) {
                                             for (std::size_t i = begin; i < end; ++i) {
                                                 keys[i] = issues[i].toString();
                                             }
                                         });
    // Positions are sorted, not the issues: a move of an index is cheaper than one of a key and its issue.
    std::vector<std::size_t> order(issues.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // std::string compares its bytes as unsigned char, so bytes of 0x80 and above sort after ASCII.
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<FastJsonObject> sorted;
    sorted.reserve(issues.size());
    for (std::size_t i : order) {
        sorted.push_back(std::move(issues[i]));
    }
    issues.swap(sorted);
}

void Check::run(const FastJsonObject& args) {
    // The process ends once the issues are written: what the run drops on the way is freed off its time.
    base::util::threads::LateRelease::enable();
    const Plan plan = prepare(args);
    // Every read of the run's files, on any of its threads, is noted with the state it found.
    const base::util::domain::RunInputs::RunScope inputs(plan.inputRoots,
                                                         {base::util::files::KestrelPath::varDir().string()});
    std::vector<FastJsonObject> issues;
    // One store for both parts and the task threads they start: each file is read and parsed once.
    const base::util::json::DocumentStore::RunScope documents;
    // Its checks read a JSON file's parsed object, never its text again (the scripts read the files
    // themselves).
    documents.store()->keepJsonText(false);
    // No model is refreshed twice in the run from files still as the first refresh read them.
    const base::task::parser::ParseMemo::RunScope parsed;
    // The findings are read once the part has ended, so a task's rules may check side by side.
    base::task::consistency::ConsistencyTask::setRulesSideBySide(true);
    if (plan.runConsistency && plan.runGrammar && plan.grammarModels) {
        // The consistency part keeps the documents the grammar part walks, and no others.
        base::task::grammar::GrammarCheck::keepDocumentsOf(*plan.grammarModels);
    } else if (plan.runConsistency) {
        documents.store()->keepOnly(std::set<std::string>{});
    }
    if (plan.runConsistency && plan.runGrammar && plan.grammarModels) {
        runBothParts(plan, issues);
    } else {
        runOneAfterOther(plan, issues);
    }
    reportUnreadInputs(issues, plan.repoName, plan.unreadNameFile);
    reportChangedInputs(*inputs.record());
    reportUncheckedRepository(plan);
    if (!plan.runConsistency) {
        // Without a consistency part the run's result is issues.json alone.
        discardEarlierTaskFile();
    }
    writeIssues(issues);
    base::util::threads::LateRelease::release(std::make_shared<const std::vector<FastJsonObject>>(std::move(issues)));
}

void Check::runOneAfterOther(const Plan& plan, std::vector<FastJsonObject>& issues) {
    bool consistencyTimedOut = false;
    if (plan.runConsistency) {
        Part consistency = runConsistencyPart(plan, {});
        consistencyTimedOut = consistency.timedOut;
        addPart(std::move(consistency), issues);
        // The grammar part starts from the room the consistency part left free, not above it.
        ::malloc_trim(0);
    }
    // A consistency run past its time limit ends the command: the engine may still be busy.
    if (plan.runGrammar && !consistencyTimedOut) {
        addPart(runGrammarPart(plan, {}), issues);
    }
}

void Check::runBothParts(const Plan& plan, std::vector<FastJsonObject>& issues) {
    // The grammar part runs beside the consistency part: its scripts, schemas and the refreshes of the models
    // it needs at once (a model's refreshes take turns, and one finding the tables current does not run), its
    // reads of parse tables and its files once the consistency tasks have ended their refreshes, while the
    // consistency rules check their files.
    std::mutex mtx;
    std::condition_variable changed;
    bool tasksStarted = false;
    std::atomic<bool> consistencyEnded{false};
    // Set before consistencyEnded: the part gave up waiting for the engine, or failed.
    std::atomic<bool> consistencyGaveUp{false};
    const auto markEnded = [&] {
        {
            std::lock_guard<std::mutex> lock(mtx);
            consistencyEnded = true;
        }
        changed.notify_all();
    };
    const auto gate = [&]() -> bool {
        std::unique_lock<std::mutex> lock(mtx);
        changed.wait(lock, [&] { return tasksStarted || consistencyEnded.load(); });
        const bool wait = tasksStarted;
        lock.unlock();
        while (wait &&
               !base::task::consistency::ConsistencyTask::waitRefreshed(ConsistencyHandler::WAIT_LIMIT,
                                                                        &consistencyEnded) &&
               !consistencyEnded.load()) {
        }
        // An engine given up on may still be refreshing: the grammar part then does not run, as alone.
        return !(consistencyEnded.load() && consistencyGaveUp.load());
    };
    Part grammar;
    std::exception_ptr grammarFailure;
    bool grammarGaveWay = false;
    std::thread grammarThread;
    try {
        grammarThread = std::thread([&] {
            try {
                grammar = runGrammarPart(plan, [&] {
                    const bool open = gate();
                    grammarGaveWay = !open;
                    return open;
                });
            } catch (...) {
                grammarFailure = std::current_exception();
            }
        });
    } catch (const std::system_error& e) {
        DEBUG_LOG_WARN(std::string("grammar part runs after the consistency part: ") + e.what());
        runOneAfterOther(plan, issues);
        return;
    }
    Part consistency;
    try {
        consistency = runConsistencyPart(plan, [&] {
            {
                std::lock_guard<std::mutex> lock(mtx);
                tasksStarted = true;
            }
            changed.notify_all();
        });
    } catch (...) {
        // The command fails: the grammar part need not run.
        consistencyGaveUp = true;
        markEnded();
        grammarThread.join();
        throw;
    }
    consistencyGaveUp = consistency.timedOut;
    markEnded();
    grammarThread.join();
    addPart(std::move(consistency), issues);
    if (grammarGaveWay) {
        return;
    }
    if (grammarFailure) {
        std::rethrow_exception(grammarFailure);
    }
    addPart(std::move(grammar), issues);
}

void Check::addPart(Part part, std::vector<FastJsonObject>& issues) {
    issues.insert(issues.end(), std::make_move_iterator(part.issues.begin()),
                  std::make_move_iterator(part.issues.end()));
    for (const std::string& reason : part.incomplete) {
        reportIncomplete(reason);
        addIncomplete(reason);
    }
}

Check::Plan Check::prepare(const FastJsonObject& args) {
    const std::string repoArg = args.getString("repo", false);
    if (!isFolder(repoArg)) {
        throw std::runtime_error("--repo/-r 参数指定的目录不存在");
    }
    const std::string depsArg = args.getString("dependencies", false);
    if (!isFolder(depsArg)) {
        throw std::runtime_error("--dependencies/-d 参数指定的目录不存在");
    }
    const std::string repoPath = fs::canonical(repoArg).string();
    const std::string depsPath = fs::canonical(depsArg).string();
    const bool isManifest = args.getBool("manifest", false);

    Plan plan;
    plan.inputRoots = {depsPath, repoPath};
    const std::string target = args.getString("target", false);
    plan.runConsistency = target != TARGET_GRAMMAR;
    plan.runGrammar = target != TARGET_CONSISTENCY;
    // Every option value is checked before any check starts (the parser checks the others): a misspelled
    // model must not be found only after the consistency part, nor pass unseen without a grammar part.
    const std::string model = args.getString("model", false);
    if (model != MODEL_ALL) {
        (void)ModelName::fromStr(model);
    }

    // The rule files are optional to the rule loader, but a check without them would report a clean
    // repository.
    if (plan.runConsistency) {
        requireFile(base::constant::CONS_CHECK_CONFIG());
    }
    if (plan.runGrammar) {
        requireFile(base::constant::COMPLEX_RULES_CONFIG());
        requireFile(base::constant::BASE_RULES_CONFIG());
    }

    base::common::users::User& user = base::common::users::SessionController::defaultUser();
    const base::util::git::CurrentRef ref = base::util::git::gitGetCurrentRef(repoPath);
    plan.southRebuild = ref.name.find(SOUTH_REBUILD_MARK) != std::string::npos;
    // Told before the check starts: a CI checkout (a detached HEAD, a copy without git) silently gets the
    // smaller set otherwise.
    reportToUser(ruleSetLine(ref, plan.southRebuild), LogLevel::INFO);
    if (ref.unreadable) {
        // The branch, and with it the rule set, is not known: the set that runs may not be the repository's.
        base::util::domain::UnreadInputs::addUnreadable((fs::path(repoPath) / ".git").string(),
                                                        "git cannot read it: " + ref.reason);
    }

    const base::common::repos::RepoPathList dependencies = base::common::repos::findRepos(depsPath, plan.southRebuild);
    plan.repoName = getRepoName(repoPath, isManifest, &plan.unreadNameFile);
    base::common::users::RepoPathMap repoMap;
    for (const auto& [repoName, path] : dependencies) {
        // A dependency hiding behind a fixed name would replace that repository as well.
        refuseBorrowedFixedName(repoName, path);
        // Of two folders of one name, the one that bears it stands for it, whatever the listing's order.
        if (const auto [it, added] = repoMap.try_emplace(repoName, path);
            !added && folderName(path) == repoName && folderName(it->second) != repoName) {
            it->second = path;
        }
    }
    if (!plan.repoName.empty()) {
        repoMap.insert_or_assign(plan.repoName, repoPath);
    }

    user.setCurrentWorkspacePath(depsPath);
    user.setRepoPaths(std::move(repoMap));
    user.setNeedRefresh(false);
    user.setSouthRebuildBranch(plan.southRebuild);
    // Only now does the scanner's workspace folder name the dependencies.
    base::common::repos::SrFileRepoScanner::refreshForCheck();

    // The schema files of the list are required before anything runs.
    if (plan.runGrammar) {
        plan.grammarModels =
            getModelList(base::common::repos::getModelByRepo(user, plan.repoName), model, plan.southRebuild);
        // A broken installation must not pass as clean.
        base::task::grammar::GrammarCheck::requireSchemaFiles(*plan.grammarModels, plan.southRebuild);
    }
    return plan;
}

Check::Part Check::runConsistencyPart(const Plan& plan, const std::function<void()>& onStarted) {
    engine_.loopStarted = true;
    consistencyModels_.clear();
    ConsistencyHandler::Outcome outcome =
        ConsistencyHandler::taskStart(plan.repoName, base::common::users::SessionController::defaultUser(), [&] {
            engine_.tasksStarted = true;
            if (onStarted) {
                onStarted();
            }
        });
    if (!outcome.result.errorCode) {
        DEBUG_LOG_INFO("consistency check: " + outcome.result.msg);
    }
    Part part;
    if (outcome.issues) {
        part.issues = std::move(*outcome.issues);
    } else {
        discardEarlierTaskFile();
    }
    part.incomplete = std::move(outcome.incomplete);
    part.timedOut = outcome.timedOut;
    consistencyModels_ = std::move(outcome.models);
    return part;
}

bool Check::shutdown() {
    if (!engine_.loopStarted) {
        return true;
    }
    return ConsistencyHandler::shutdown(engine_.tasksStarted);
}

Check::Part Check::runGrammarPart(const Plan& plan, const std::function<bool()>& tablesGate) {
    Part part;
    const std::vector<ModelName>& models = *plan.grammarModels;
    base::task::grammar::GrammarCheckOption option(plan.southRebuild, false, models);
    if (tablesGate) {
        // The consistency part's findings of this run are in the result table of the new database.
        option.clearEarlierResults = false;
        option.tablesGate = tablesGate;
    }
    base::task::grammar::GrammarCheck grammarCheck(plan.repoName);
    try {
        part.issues = grammarCheck.run(option);
    } catch (const std::exception& e) {
        // The engine has marked the models failed; what the consistency part found is still written.
        DEBUG_LOG_ERROR(std::string("grammar check failed: ") + e.what());
    }
    for (ModelName m : models) {
        const std::string model = m.toString();
        const UserTaskStatus status = base::task::grammar::GrammarCheck::getModelStatus(model);
        const std::string message = base::task::grammar::GrammarCheck::getModelStatusMessage(model);
        // A success with a message is one whose helper scripts could not run cleanly.
        if (status == UserTaskStatus(UserTaskStatus::error) || !message.empty()) {
            part.incomplete.push_back("grammar check of " + model + " incomplete: " + message);
        }
    }
    return part;
}

// A file or folder the run could not read, or could not parse without an issue saying so, means the
// check did not see everything: never a clean result.
// One line per file: a file that could not be read is not reported again for the parse that then failed
// on nothing, nor a file met under two names more than once.
void Check::reportUnreadInputs(const std::vector<FastJsonObject>& issues, const std::string& checkedRepo,
                               const std::string& alwaysNamed) {
    const base::common::users::RepoPathMap repos = base::common::users::SessionController::defaultUser().repoPaths();
    const InputPaths paths(repos, checkedRepo);
    const auto checked = repos.find(checkedRepo);
    std::set<std::string> reported;
    for (const base::util::domain::UnreadInputs::Entry& entry : base::util::domain::UnreadInputs::entries()) {
        const bool unreadable = entry.kind == base::util::domain::UnreadInputs::Kind::Unreadable;
        // The checked repository given through a link among the dependencies is read where --repo names it.
        if (unreadable && checked != repos.end() && isLinkTo(entry.path, checked->second)) {
            continue;
        }
        const std::string file = paths.fileOf(entry.path);
        if (!reported.insert(file).second) {
            continue;
        }
        if (!unreadable && file != alwaysNamed && namedByIssue(entry.path, issues, repos)) {
            continue;
        }
        const std::string reason = base::util::domain::UnreadInputs::describe(entry, paths.shown(entry.path));
        reportIncomplete(reason);
        addIncomplete(reason);
    }
}

void Check::reportUncheckedRepository(const Plan& plan) {
    base::common::users::User& user = base::common::users::SessionController::defaultUser();
    // What a selected part checked: a model whose part selected no rule of it read none of its files.
    std::set<std::string> lookedFor;
    if (plan.runConsistency) {
        lookedFor.insert(consistencyModels_.begin(), consistencyModels_.end());
    }
    if (plan.grammarModels) {
        for (const ModelName model : *plan.grammarModels) {
            lookedFor.insert(model.toString());
        }
    }
    std::vector<std::string> models;
    for (const ModelName model : ModelName::all(true)) {
        if (lookedFor.contains(model.toString())) {
            if (holdsFileOf(user, plan.repoName, model)) {
                return;
            }
            models.push_back(model.toString());
        }
    }
    const std::string why =
        models.empty()
            ? "the parts run select no rule of the models it holds (" +
                  base::util::stringConcat(base::common::repos::getModelByRepo(user, plan.repoName), ", ") + ")"
            : "it holds no file of the models looked for (" + base::util::stringConcat(models, ", ") + ")";
    const std::string reason = "no file of the checked repository was read: checked as \"" + plan.repoName + "\", " +
                               why +
                               ", which follow the repository's name (the \"name\" of its mds/service.json, else its "
                               "folder's name)";
    reportIncomplete(reason);
    addIncomplete(reason);
}

void Check::reportChangedInputs(base::util::domain::RunInputs& inputs) {
    for (const std::string& path : inputs.finish()) {
        const std::string reason = base::util::domain::CHANGED_WHILE_RUNNING + path;
        reportIncomplete(reason);
        addIncomplete(reason);
    }
}

void Check::writeIssues(std::vector<FastJsonObject>& issues) {
    sortIssues(issues);
    // A stopped run puts no output in place: its stop removes the outputs after this, or this never runs.
    base::util::process::StopSignals::unlessStopped(
        [&issues] { base::util::json::FastJsonArray::writeIndented(issuesFile(), issues); });
}

}  // namespace cli::command
