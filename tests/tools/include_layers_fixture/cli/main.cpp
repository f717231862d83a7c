#include "server/model/thing.h"
#include "base/util/paths.h"
