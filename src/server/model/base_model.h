#pragma once
// Common base of the request-bound models that work on the current workspace through one data-access
// object.
#include <httplib.h>

#include <memory>
#include <string>
#include <utility>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/kestrel_result.h"

namespace server::model {

class BaseModel {
  public:
    explicit BaseModel(const httplib::Request& req);
    virtual ~BaseModel() = default;

    // (true, folder) of a repository of the current workspace; "" for an unknown name.
    std::pair<bool, std::string> getWorkRepo(const std::string& appName) const;
    std::pair<bool, std::string> getTempRepo(const std::string& appName) const;
    std::pair<bool, base::common::users::RepoPathMap> getWorkRepos() const;

    // With a class name: count 1 when it is a key (exact), else 0. Without: every non-empty key.
    static base::util::KestrelResult<std::string> findClassName(const base::util::json::FastJsonObject& json,
                                                                const std::string& className = "");
    // Deletes the rows of dao's table whose AppName is appName.
    base::util::KestrelResult<std::string> deleteDbByApp(const std::string& appName) const;

    virtual std::string toString() const { return "BaseModel"; }

  protected:
    const httplib::Request& request;
    std::shared_ptr<base::dao::BaseDao> dao;
};

}  // namespace server::model
