/*
 * Runs the stored action in the destructor and logs whatever it throws, because an exception
 * leaving a destructor would end the program.
 */
#include "base/util/scope_exit.h"

#include <exception>
#include <string>

#include "base/util/logging/bmc_kestrel_logger.h"

namespace base::util {

ScopeExit::~ScopeExit() {
    try {
        onExit_();
    } catch (const std::exception& e) {
        DEBUG_LOG_ERROR(std::string("closing a scope failed: ") + e.what());
    } catch (...) {
        DEBUG_LOG_ERROR("closing a scope failed");
    }
}

}  // namespace base::util
