/*
 * Selects mds_factory, either in the request's current workspace or in one fixed database file.
 */
#include "base/dao/parse_table/mds_factory_dao.h"

#include <utility>

namespace base::dao::parse_table {

MdsFactoryDao::MdsFactoryDao(const httplib::Request& req) : BaseDao(req, DbEnum::workspace) {
    tableName = "mds_factory";
}

// Delegates first so that the table name is set, then replaces dbPath; the assignment must come
// last, after the base constructor has run.
MdsFactoryDao::MdsFactoryDao(const httplib::Request& req, std::string fixedDbPath) : MdsFactoryDao(req) {
    dbPath = std::move(fixedDbPath);
}

}  // namespace base::dao::parse_table
