/*
 * Sets the process-wide SIGPIPE action to ignore, with an empty signal mask.
 */
#include "cli/closed_output.h"

#include <signal.h>

namespace cli {

void ignoreClosedOutput() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace cli
