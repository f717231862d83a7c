#pragma once
// Includes only its own layer and those below it; a name in a comment does not count: "base/common/user.h".
#include <string>

#include "base/dao/db_owner.h"
#include "base/util/sql_context.h"
