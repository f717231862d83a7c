/*
 * Builds the templates and recognises the names made from them, both from one shared length for
 * the random part.
 */
#include "base/util/files/temp_name.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace base::util::files {

std::string tempNameTemplate(const std::string& prefix, const std::string& suffix) {
    std::string name = prefix;
    name.append(TEMP_NAME_RANDOM_PART, 'X');
    name.append(suffix);
    return name;
}

bool isTempName(const std::string& name, const std::string& prefix, const std::string& suffix) {
    // The exact length keeps prefix and suffix from overlapping and the range below inside the
    // name.
    if (name.size() != prefix.size() + TEMP_NAME_RANDOM_PART + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    const auto random = std::next(name.begin(), static_cast<std::ptrdiff_t>(prefix.size()));
    // Taken as unsigned char because isalnum is undefined for negative values.
    return std::all_of(random, std::next(random, static_cast<std::ptrdiff_t>(TEMP_NAME_RANDOM_PART)),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace base::util::files
