#pragma once
// Parts of the one-click package build that need no request: the package options, the duration
// estimate and its record rule, the progress of a running build and the status record.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/common/users/user_task.h"
#include "base/util/json/fast_json_object.h"

namespace server::model {

inline constexpr std::int64_t MANIFEST_DEFAULT_BUILD_TIME = 420;  // seconds

// (package type, package code, script options) of the request's options; 400 for none, two or an
// unknown code.
std::tuple<std::string, std::string, std::vector<std::string>> validatePackageOptions(
    const base::util::json::FastJsonObject& options, const std::map<std::string, bool>& manufactureCodes,
    const std::map<std::string, bool>& fernleaCodes);

// Mean of the positive durations without the lowest and highest tenth; 420 without any.
std::int64_t averageBuildDuration(std::vector<std::int64_t> seconds);
// A run counts for the estimate when it took at most 1.4 times the estimate.
bool keepsBuildDuration(std::int64_t estimateSeconds, std::int64_t elapsedSeconds);
// Percent of the estimate elapsed, 0..99 while running; an estimate of 0 means 420.
std::int64_t buildProgress(std::int64_t elapsedSeconds, std::int64_t estimateSeconds);
// Last 30 "\n"-separated parts of the text, empty parts kept.
std::string logTail(const std::string& text);
// First file of the folder whose name ends with "<product>.zpk"; "" when none.
std::string getZpkFileName(const std::filesystem::path& folder, const std::string& product);
// "yyyy-MM-dd HH:mm:ss" of now.
std::string nowText1();

struct ManifestBuildTaskInfo {
    std::string startTime;
    std::string errorLog;
    std::int64_t progress = 100;
    base::common::users::UserTaskStatus status = base::common::users::UserTaskStatus::idle;

    base::util::json::FastJsonObject toJson() const;
};

}  // namespace server::model
