/*
 * Points BaseDao at mds_factory in the workspace database, the table parse_table::MdsFactoryDao
 * also uses.
 */
#include "base/dao/mds_factory_dao.h"

namespace base::dao {

MdsFactoryDao::MdsFactoryDao(const httplib::Request& req) : BaseDao(req, DbEnum::workspace) {
    tableName = "mds_factory";
}

}  // namespace base::dao
