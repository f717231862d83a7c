#include "server/service/impl/conan_package_service.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/base_dao.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_writer.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/cmd_util.h"
#include "base/util/string_util.h"
#include "base/util/threads/periodic_timer.h"

namespace server::service::impl {

using base::common::http::AuthHandler;
using base::common::http::HttpContext;
using base::common::http::RequestMethod;
using base::common::http::RspController;

namespace {

const std::string TABLE = base::constant::TABLE_CONAN_PACKAGES;

base::util::threads::PeriodicTimer& scanTimer() {
    static base::util::threads::PeriodicTimer timer;
    return timer;
}

std::string kindOf(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

std::string commonDb() {
    return base::util::files::KestrelPath::commonDb().string();
}

// The table's rows read on a leased connection, never inside the rewrite's transaction, so a rewrite in
// progress is never seen half done.
base::sqlite::SqlRows selectRows(const std::vector<std::string>& cols,
                                 const std::optional<base::sqlite::SqlCondition>& condition = std::nullopt) {
    const base::sqlite::ConnectionLease lease(commonDb());
    return base::sqlite::sqlSelect(lease.db(), TABLE, cols, condition);
}

}  // namespace

void ConanPackageMap::reserve(std::size_t lines) {
    index_.reserve(index_.size() + lines);
}

void ConanPackageMap::add(const std::string& name, const std::string& version) {
    const auto [at, added] = index_.try_emplace(name, packages_.size());
    if (added) {
        packages_.push_back({name, {}});
    }
    std::vector<std::string>& versions = packages_[at->second].versions;
    if (versions.size() < LISTED_VERSIONS) {
        if (std::find(versions.begin(), versions.end(), version) == versions.end()) {
            versions.push_back(version);
        }
        return;
    }
    std::unordered_set<std::string>& hashed = manyVersions_[at->second];
    if (hashed.empty()) {
        hashed.insert(versions.begin(), versions.end());
    }
    if (hashed.insert(version).second) {
        versions.push_back(version);
    }
}

bool ConanPackageService::scanConanPackages(std::chrono::milliseconds interval) {
    return scanTimer().start(interval, [] {
        try {
            base::common::http::withRequestErrors(updateConanPackageList);
        } catch (const std::exception& e) {
            DEBUG_LOG_ERROR("Failed to update conan package list: " + kindOf(e) + ": " + e.what());
        }
    });
}

void ConanPackageService::stopScan() {
    scanTimer().stop();
}

void ConanPackageService::updateConanPackageList() {
    if (!base::util::process::runCmd("conan", {"-v"})) {
        return;
    }
    DEBUG_LOG_INFO("conan package scan started");
    ConanPackageMap packages;
    std::string remote = DEFAULT_REMOTE;
    if (base::util::process::isPartnerMode(base::util::process::getBuildToolSettings().partnerConfPath) ||
        base::util::process::isCommunityMode()) {
        remote = base::util::process::getLastRemoteConan();
    }
    collectConanPackages(packages, {"search", "*", "-r", remote});
    collectConanPackages(packages, {"search"});

    std::vector<std::vector<std::string>> rows;
    rows.reserve(packages.packages().size());
    for (const ConanPackageMap::Package& package : packages.packages()) {
        base::util::json::FastJsonArray array;
        for (auto it = package.versions.rbegin(); it != package.versions.rend(); ++it) {
            array.add(*it);
        }
        rows.push_back({package.name, array.toString()});
    }
    const std::string statement = "INSERT OR REPLACE INTO " + TABLE + " (Component, JsonContent) VALUES (?, ?)";
    // One transaction on the common database: readers see the old rows or the new ones, and a failure
    // (the commit's included) rolls back and keeps the old rows.
    base::dao::runInTransaction(commonDb(), [&](sqlite3* db) {
        base::sqlite::sqlTruncate(db, TABLE);
        if (!rows.empty()) {
            base::sqlite::sqlExec(db, statement, rows);
        }
    });
    DEBUG_LOG_INFO("conan package scan stored " + std::to_string(rows.size()) + " packages");
}

void ConanPackageService::collectConanPackages(ConanPackageMap& packages, const std::vector<std::string>& args) {
    base::util::process::CmdResult result = base::util::process::runCmdWithOutput(
        "conan", args, std::nullopt, base::util::process::getBuildToolSettings().buildTimeout, std::nullopt);
    if (!result.success) {
        base::util::process::nameSilentFailure(result);
        throw std::runtime_error(result.err);
    }
    packages.reserve(static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n')));
    std::size_t start = 0;
    while (start <= result.out.size()) {
        std::size_t end = result.out.find('\n', start);
        if (end == std::string::npos) {
            end = result.out.size();
        }
        const std::optional<std::pair<std::string, std::string>> entry =
            parseConanLine(std::string_view(result.out).substr(start, end - start));
        start = end + 1;
        if (entry) {
            packages.add(entry->first, entry->second);
        }
    }
}

std::optional<std::pair<std::string, std::string>> ConanPackageService::parseConanLine(std::string_view line) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    // Blanks, tabs and line ends around either part are cut; a form feed or vertical tab stays.
    constexpr std::string_view BLANKS = " \t\r\n";
    std::string name(base::util::trimView(line.substr(0, slash), BLANKS));
    std::string version(base::util::trimView(line.substr(slash + 1), BLANKS));
    if (name.empty() || version.empty()) {
        return std::nullopt;
    }
    return std::make_pair(std::move(name), std::move(version));
}

namespace {

// The answer's object as a tree: component to its parsed version array, then every repository of the
// workspace that is not yet a key, to an empty array.
base::util::json::FastJsonObject packagesTree(const base::sqlite::SqlRows& rows, const httplib::Request& request) {
    base::util::json::FastJsonObject packages;
    for (const std::vector<std::string>& row : rows) {
        packages.put(row.at(0), base::util::json::JsonValue::parse(row.at(1)));
    }
    for (const auto& [repo, path] : base::common::users::SessionController::getUserRepoPaths(request)) {
        if (!packages.hasKey(repo)) {
            packages.put(repo, base::util::json::FastJsonArray());
        }
    }
    return packages;
}

// True when `text` is a JSON array of strings exactly as the compact writer writes it after parsing:
// no white space and only printable ASCII in the strings, without escapes. The scan stores its arrays
// so; any other text is parsed and written again.
bool isCompactAsciiStringArray(std::string_view text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return false;
    }
    if (text.size() == 2) {
        return true;
    }
    std::size_t i = 1;
    while (true) {
        if (text[i] != '"') {
            return false;
        }
        ++i;
        while (i < text.size() && text[i] != '"') {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x20 || c >= 0x80 || c == '\\') {
                return false;
            }
            ++i;
        }
        if (i + 1 >= text.size()) {
            return false;
        }
        ++i;  // the closing quote
        if (text[i] == ']') {
            return i + 1 == text.size();
        }
        if (text[i] != ',') {
            return false;
        }
        ++i;
    }
}

}  // namespace

void ConanPackageService::getConanPackages(HttpContext& context) {
    const std::string name = base::common::http::getPathParam(context.request, "name", false);
    const base::sqlite::SqlRows rows =
        name.empty() ? selectRows({"Component", "JsonContent"})
                     : selectRows({"Component", "JsonContent"}, base::sqlite::SqlCondition("Component", {name}));
    if (!name.empty()) {
        const base::util::json::FastJsonObject packages = packagesTree(rows, context.request);
        RspController::OK(context, packages.hasKey(name, base::util::json::JsonKind::Array)
                                       ? packages.getFastJsonArray(name)
                                       : base::util::json::FastJsonArray());
        return;
    }
    // The whole list is written from the stored texts, which are already JSON: a tree of 2,000 version
    // arrays would be parsed only to be written again. Texts in another form are parsed here, before
    // anything is answered, so a text that does not parse still fails the request.
    // One sorted array of the names: the list looks up 2,000 of them per call, and a node per name would
    // cost more than the rest of writing the answer.
    std::vector<std::string_view> components;
    components.reserve(rows.size());
    for (const auto& row : rows) {
        components.push_back(row.at(0));
    }
    std::sort(components.begin(), components.end());
    if (std::adjacent_find(components.begin(), components.end()) != components.end()) {
        // A name stored twice keeps its first place with its last value, as the tree gives it.
        RspController::OK(context, packagesTree(rows, context.request));
        return;
    }
    std::vector<std::optional<base::util::json::JsonValue>> reparsed(rows.size());
    std::size_t textSize = 2;  // the braces; then per member its key's quotes, colon and comma
    for (std::size_t i = 0; i < rows.size(); ++i) {
        textSize += rows[i].at(0).size() + rows[i].at(1).size() + 4;
        if (!isCompactAsciiStringArray(rows[i].at(1))) {
            reparsed[i] = base::util::json::JsonValue::parse(rows[i].at(1));
        }
    }
    std::vector<std::string> repos;
    for (const auto& [repo, path] : base::common::users::SessionController::getUserRepoPaths(context.request)) {
        if (!std::binary_search(components.begin(), components.end(), std::string_view(repo))) {
            textSize += repo.size() + 6;
            repos.push_back(repo);
        }
    }
    RspController::okWithData(context, [&](std::string& out) {
        out.reserve(out.size() + textSize + 1);
        out.push_back('{');
        bool first = true;
        const auto key = [&](std::string_view text) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            base::util::json::appendCompactJsonString(out, text);
            out.push_back(':');
        };
        for (std::size_t i = 0; i < rows.size(); ++i) {
            key(rows[i].at(0));
            if (reparsed[i]) {
                base::util::json::appendCompactJson(out, *reparsed[i], 2);
            } else {
                out += rows[i].at(1);
            }
        }
        for (const std::string& repo : repos) {
            key(repo);
            out += "[]";
        }
        out.push_back('}');
    });
}

void ConanPackageService::getConanComponents(HttpContext& context) {
    base::util::json::FastJsonArray names;
    for (const std::vector<std::string>& row : selectRows({"Component"})) {
        names.add(row.at(0));
    }
    RspController::OK(context, names);
}

}  // namespace server::service::impl
