#pragma once
// Lines for the person who runs the check: on standard error, and in the debug log.
#include <source_location>
#include <string>

#include "base/util/logging/bmc_kestrel_logger.h"

namespace cli {

// `line` on standard error, then in the debug log at `level` with the caller's file and line; without
// toDebugLog (the loggers could not start) on standard error alone.
void reportToUser(const std::string& line, base::util::logging::LogLevel level, bool toDebugLog = true,
                  std::source_location at = std::source_location::current());

}  // namespace cli
