#pragma once
// Whole-file replacement that never leaves a half-written file behind.
#include <filesystem>
#include <string>

namespace base::util {

// Writes into a hidden sibling and renames it over the target; the sibling's name (".kestrel-write-...")
// carries no model suffix, so no listing picks it up. The parent folder must exist.
void writeFileAtomically(const std::filesystem::path& target, const std::string& content);

// True for the name of such a sibling.
bool isAtomicWriteTemp(const std::string& fileName);

}  // namespace base::util
