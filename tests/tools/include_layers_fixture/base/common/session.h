#pragma once
#include "base/util/paths.h"
