#include "base/dao/db_owner.h"

#include <stdexcept>
#include <utility>

namespace base::dao {

namespace {

DbOwnerLookup& registered() {
    static DbOwnerLookup lookup;
    return lookup;
}

}  // namespace

void setDbOwnerLookup(DbOwnerLookup lookup) {
    registered() = std::move(lookup);
}

const DbOwner& requestDbOwner(const httplib::Request& req) {
    const auto& ofRequest = registered().ofRequest;
    if (!ofRequest) {
        throw std::logic_error("no owner of the request's databases is registered");
    }
    return ofRequest(req);
}

const DbOwner& defaultDbOwner() {
    const auto& builtIn = registered().builtIn;
    if (!builtIn) {
        throw std::logic_error("no owner of the built-in user's databases is registered");
    }
    return builtIn();
}

}  // namespace base::dao
