#pragma once
#include <string>

#include "base/dao/base_dao.h"
#include "base/common/user.h"
