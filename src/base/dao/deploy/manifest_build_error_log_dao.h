#pragma once
// Text and time of the last failed package build per product and manifest branch, table
// manifest_build_error_log of the current workspace database.

#include <string>
#include <tuple>

#include "base/dao/base_dao.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::deploy {

class ManifestBuildErrorLogDao : public BaseDao {
  public:
    explicit ManifestBuildErrorLogDao(const httplib::Request& req);
    // On the database at dbPath (work that outlives its request).
    explicit ManifestBuildErrorLogDao(const std::string& dbPath);

    // Writes {ProductName, ManifestBranch, ErrorLog, CreateTime}, replacing the row of that product and
    // branch; the write's result unchanged.
    KestrelResult<std::string> saveErrorLog(const std::string& productName, const std::string& manifestBranch,
                                            const std::string& errorLog, const std::string& lastBuildErrorTime) const;
    // (true, ErrorLog, CreateTime) of the first row of that product and branch; (false, "", "") when there
    // is none or the read fails.
    std::tuple<bool, std::string, std::string> getErrorLog(const std::string& productName,
                                                           const std::string& manifestBranch) const;
    // Deletes the rows of that product and branch; the delete's result unchanged.
    KestrelResult<std::string> deleteErrorLog(const std::string& productName, const std::string& manifestBranch) const;
};

}  // namespace base::dao::deploy
