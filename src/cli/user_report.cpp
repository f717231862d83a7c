/*
 * Writes a message to standard error, flushed at once, before any logging.
 */
#include "cli/user_report.h"

#include <iostream>

namespace cli {

void reportToUser(const std::string& line, base::util::logging::LogLevel level, bool toDebugLog,
                  std::source_location at) {
    std::cerr << line << std::endl;
    if (toDebugLog) {
        // A location taken here would name this line, not the caller's.
        KLOG_AT(base::util::logging::debugLogger(), level, at, line);
    }
}

}  // namespace cli
