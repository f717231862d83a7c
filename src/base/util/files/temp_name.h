#pragma once
// The names mkstemp, mkstemps and mkdtemp make: a prefix, six letters or digits where the template holds
// "XXXXXX", a suffix. Sweeps that remove what an ended run left tell its files by them.
#include <cstddef>
#include <string>

namespace base::util::files {

// The part of such a name that the call chooses.
inline constexpr std::size_t TEMP_NAME_RANDOM_PART = 6;

// The template "<prefix>XXXXXX<suffix>".
std::string tempNameTemplate(const std::string& prefix, const std::string& suffix = "");

// True when `name` is "<prefix>XXXXXX<suffix>" exactly, XXXXXX six letters or digits.
bool isTempName(const std::string& name, const std::string& prefix, const std::string& suffix = "");

}  // namespace base::util::files
