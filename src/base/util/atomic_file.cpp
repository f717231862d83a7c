/*
 * Replaces a file by writing a randomly named temporary in the target's own folder, where a rename
 * need not cross file systems, and recognises such temporaries by their prefix.
 */
#include "base/util/atomic_file.h"

#include <system_error>

#include "base/util/file_operate.h"
#include "base/util/string_util.h"

namespace base::util {

namespace {
constexpr const char* TEMP_PREFIX = ".kestrel-write-";
}

void writeFileAtomically(const std::filesystem::path& target, const std::string& content) {
    const std::filesystem::path tmp = target.parent_path() / (TEMP_PREFIX + getRandomString(12) + ".tmp");
    try {
        FileOperate::writeFile(tmp, content);
        std::filesystem::rename(tmp, target);
    } catch (...) {
        // The error_code overload keeps a failed removal from replacing the original exception.
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw;
    }
}

bool isAtomicWriteTemp(const std::string& fileName) {
    return fileName.starts_with(TEMP_PREFIX);
}

}  // namespace base::util
