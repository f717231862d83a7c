#include "server/service/impl/conan_package_service.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "base/common/request_handler.h"
#include "base/common/request_object.h"
#include "base/common/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/base_dao.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/util/bmc_kestrel_logger.h"
#include "base/util/build_tool_cmd.h"
#include "base/util/cmd_util.h"
#include "base/util/fast_json_array.h"
#include "base/util/fast_json_object.h"
#include "base/util/kestrel_path.h"
#include "base/util/periodic_timer.h"
#include "base/util/string_util.h"

namespace server::service::impl {

using base::common::AuthHandler;
using base::common::HttpContext;
using base::common::RequestMethod;
using base::common::RspController;

namespace {

constexpr const char* LOG_SOURCE = "mds_impl";
const std::string TABLE = base::constant::TABLE_CONAN_PACKAGES;

base::util::PeriodicTimer& scanTimer() {
    static base::util::PeriodicTimer timer;
    return timer;
}

std::string kindOf(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string commonDb() {
    return base::util::KestrelPath::commonDb().string();
}

// The table's rows read on a leased connection, never inside the rewrite's transaction, so a rewrite in
// progress is never seen half done.
base::sqlite::SqlRows selectRows(const std::vector<std::string>& cols,
                                 const std::optional<base::sqlite::SqlCondition>& condition = std::nullopt) {
    const base::sqlite::ConnectionLease lease(commonDb());
    return base::sqlite::sqlSelect(lease.db(), TABLE, cols, condition);
}

}  // namespace

bool ConanPackageService::scanConanPackages(std::chrono::milliseconds interval) {
    return scanTimer().start(interval, [] {
        try {
            updateConanPackageList();
        } catch (const std::exception& e) {
            base::util::debugLogger().error(LOG_SOURCE, __LINE__,
                                            "Failed to update conan package list: " + kindOf(e) + ": " + e.what());
        }
    });
}

void ConanPackageService::stopScan() {
    scanTimer().stop();
}

void ConanPackageService::updateConanPackageList() {
    if (!base::util::runCmd("conan", {"-v"})) {
        return;
    }
    ConanPackageMap packages;
    std::string remote = DEFAULT_REMOTE;
    if (base::util::isPartnerMode(base::util::getBuildToolSettings().partnerConfPath) ||
        base::util::isCommunityMode()) {
        remote = base::util::getLastRemoteConan();
    }
    collectConanPackages(packages, {"search", "*", "-r", remote});
    collectConanPackages(packages, {"search"});

    std::vector<std::vector<std::string>> rows;
    rows.reserve(packages.size());
    for (const auto& [name, versions] : packages) {
        base::util::FastJsonArray array;
        for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
            array.add(*it);
        }
        rows.push_back({name, array.toString()});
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
}

void ConanPackageService::collectConanPackages(ConanPackageMap& packages, const std::vector<std::string>& args) {
    const base::util::CmdResult result = base::util::runCmdWithOutput(
        "conan", args, std::nullopt, base::util::getBuildToolSettings().buildTimeout, std::nullopt);
    if (!result.success) {
        throw std::runtime_error(result.err);
    }
    std::size_t start = 0;
    while (start <= result.out.size()) {
        std::size_t end = result.out.find('\n', start);
        if (end == std::string::npos) {
            end = result.out.size();
        }
        const std::optional<std::pair<std::string, std::string>> entry =
            parseConanLine(result.out.substr(start, end - start));
        start = end + 1;
        if (!entry) {
            continue;
        }
        auto it = std::find_if(packages.begin(), packages.end(),
                               [&entry](const auto& package) { return package.first == entry->first; });
        if (it == packages.end()) {
            packages.emplace_back(entry->first, std::vector<std::string>{});
            it = std::prev(packages.end());
        }
        if (std::find(it->second.begin(), it->second.end(), entry->second) == it->second.end()) {
            it->second.push_back(entry->second);
        }
    }
}

std::optional<std::pair<std::string, std::string>> ConanPackageService::parseConanLine(const std::string& line) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    std::string name = trimmed(line.substr(0, slash));
    std::string version = trimmed(line.substr(slash + 1));
    if (name.empty() || version.empty()) {
        return std::nullopt;
    }
    return std::make_pair(std::move(name), std::move(version));
}

void ConanPackageService::getConanPackages(HttpContext& context) {
    const std::string name = base::common::getPathParam(context.request, "name", false);
    const base::sqlite::SqlRows rows =
        name.empty() ? selectRows({"Component", "JsonContent"})
                     : selectRows({"Component", "JsonContent"}, base::sqlite::SqlCondition("Component", {name}));
    base::util::FastJsonObject packages;
    for (const std::vector<std::string>& row : rows) {
        packages.put(row.at(0), base::util::JsonValue::parse(row.at(1)));
    }
    for (const auto& [repo, path] : base::common::SessionController::getUserRepoPaths(context.request)) {
        if (!packages.hasKey(repo)) {
            packages.put(repo, base::util::FastJsonArray());
        }
    }
    if (name.empty()) {
        RspController::OK(context, packages);
        return;
    }
    RspController::OK(context, packages.hasKey(name, base::util::JsonKind::Array) ? packages.getFastJsonArray(name)
                                                                                  : base::util::FastJsonArray());
}

void ConanPackageService::getConanComponents(HttpContext& context) {
    base::util::FastJsonArray names;
    for (const std::vector<std::string>& row : selectRows({"Component"})) {
        names.add(row.at(0));
    }
    RspController::OK(context, names);
}

}  // namespace server::service::impl
