#pragma once
// The resource path of each class of an MDS model ("mds/model.json"), with ":parent" paths resolved.
#include <map>
#include <string>

#include "base/util/json/fast_json_object.h"

namespace base::common {

// Class name -> translatePath(path, useRegex) for every class with a string "path". A path starting with
// ":parent" gets the path of the class named by "parent" in front, through any number of parents; a class
// whose chain cannot be resolved has no entry. A loop throws RequestException (500)
// "Path parent loop in " + repoName + "/mds/model.json".
std::map<std::string, std::string> getPathsFromModel(const util::json::FastJsonObject& model,
                                                     const std::string& repoName, bool useRegex = false);

}  // namespace base::common
