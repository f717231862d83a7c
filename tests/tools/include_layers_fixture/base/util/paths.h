#pragma once
#include "base/common/session.h"
#include "base/constant/names.h"
