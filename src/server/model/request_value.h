#pragma once
// Checks of request values before they reach an outside command.
#include <string>

namespace server::model {

// A value that would reach git or the build tool must never be read as an option: one starting with
// "-" is refused with 400 "String contains special character '-'".
void checkNoLeadingDash(const std::string& value);

}  // namespace server::model
