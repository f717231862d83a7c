#pragma once
// What the data-access classes need of the one whose databases they work on (a user): the database files
// a statement runs on and the workspace they belong to. The session layer above implements it and
// registers once, at start-up, how a request and the built-in user find their owner, so this layer never
// reaches up for users or sessions.
#include <functional>
#include <string>

#include "base/util/httplib_fwd.h"

namespace base::dao {

class DbOwner {
  public:
    virtual ~DbOwner() = default;

    // The user database, also the default workspace's.
    virtual std::string userDbPath() const = 0;
    // The folder that holds the databases of the further workspaces.
    virtual std::string userDataDir() const = 0;
    // The user database and the current workspace database for a statement whose connection lease refuses
    // a link in place of the file.
    virtual std::string userDbPathForLease() const = 0;
    virtual std::string currentWorkspaceDbPathForLease() const = 0;
    virtual std::string currentWorkspace() const = 0;
    virtual std::string getWorkspaceDbPath(const std::string& name) const = 0;

  protected:
    DbOwner() = default;
    DbOwner(const DbOwner&) = default;
    DbOwner& operator=(const DbOwner&) = default;
};

// How the owner of a request and the built-in owner are found. Both must outlive every data-access object.
struct DbOwnerLookup {
    std::function<const DbOwner&(const httplib::Request&)> ofRequest;
    std::function<const DbOwner&()> builtIn;
};

// Set once before any data-access object is made (not while other threads use it).
void setDbOwnerLookup(DbOwnerLookup lookup);
// Throw std::logic_error while no lookup is set.
const DbOwner& requestDbOwner(const httplib::Request& req);
const DbOwner& defaultDbOwner();

}  // namespace base::dao
