#include "base/dao/session_dao.h"

#include "base/util/string_util.h"
  #  include <server/model/workspace_model.h>
#include "base/task/task_thread.h"
#include "cli/command.h"
