/*
 * Leads a repair from a stored finding to a changed file. findingText or findingList takes the
 * names out of the first finding's repair object, open or openWithObject turns repository and
 * relative path into a checked path and a parsed document, and writeObject or removeRegular
 * completes the change. No state is kept between the calls: results travel through output
 * parameters, which are to be used only after a successful answer. A StringResult's errorCode is
 * true on success, so each step runs while it is still true.
 */
#include "base/task/consistency/strategy/repair_file.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/common/users/session_controller.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy {

namespace fs = std::filesystem;
using base::util::files::FileOperate;
using base::util::json::FastJsonObject;

const CheckResultContext* RepairFile::firstFinding(const CheckContext& context) {
    // The pointer refers into the context, so it must not be used after the context's findings
    // change or go away.
    return context.resultContext.empty() ? nullptr : &context.resultContext.front();
}

StringResult RepairFile::findingList(const CheckContext& context, const std::string& key,
                                     const CheckResultContext*& finding, std::vector<std::string>& names) {
    // Set before the list is read, so the caller has the finding even when its list is refused.
    finding = firstFinding(context);
    if (finding == nullptr) {
        return {false, "no finding to repair"};
    }
    return stringList(finding->repairJson, key, names);
}

StringResult RepairFile::findingText(const CheckContext& context, const std::string& key, const std::string& missing,
                                     const CheckResultContext*& finding, std::string& text) {
    finding = firstFinding(context);
    if (finding == nullptr) {
        return {false, "no finding to repair"};
    }
    // The empty default makes an absent key and an empty text end in the same refusal.
    text = finding->repairJson.getString(key, "");
    if (text.empty()) {
        return {false, missing};
    }
    return {true, "success"};
}

std::string RepairFile::join(base::common::users::User& user, const std::string& repo, const std::string& relPath) {
    if (relPath.empty()) {
        throw std::runtime_error("the finding names no file");
    }
    const std::string repoPath = base::common::users::SessionController::getUserWorkRepoPath(user, repo);
    // Without a base folder the join would no longer be tied to a working copy.
    if (repoPath.empty()) {
        throw std::runtime_error("repository " + repo + " has no working copy");
    }
    return FileOperate::pathJoin({repoPath, relPath});
}

StringResult RepairFile::locate(base::common::users::User& user, const std::string& repo, const std::string& relPath,
                                std::string& path) {
    try {
        // The assignment happens only once join has returned, so path keeps its former value when
        // join throws.
        path = join(user, repo, relPath);
    } catch (const std::exception& e) {
        return {false, relPath + ": " + e.what()};
    }
    return {true, "success"};
}

StringResult RepairFile::checkRegular(const std::string& path, const std::string& shown) {
    std::error_code ec;
    // symlink_status looks at the entry itself. A status call that follows links would report a
    // link to a regular file as regular, and the link test below would never match.
    const fs::file_status status = fs::symlink_status(path, ec);
    // Other query errors, such as a folder that may not be searched, get the same "does not exist"
    // answer.
    if (ec || status.type() == fs::file_type::not_found) {
        return {false, shown + " file does not exist."};
    }
    if (status.type() == fs::file_type::symlink) {
        return {false, shown + " is a symbolic link"};
    }
    // Catches what remains, such as folders, pipes and devices.
    if (status.type() != fs::file_type::regular) {
        return {false, shown + " is not a regular file"};
    }
    return {true, "success"};
}

StringResult RepairFile::readObject(const std::string& path, const std::string& shown, FastJsonObject& doc) {
    std::string text;
    try {
        text = FileOperate::readFile(path);
    } catch (const std::exception& e) {
        return {false, shown + ": " + e.what()};
    }
    // A file of nothing but blanks and line breaks counts as empty and gets its own message
    // instead of the JSON one.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        return {false, shown + " file is empty"};
    }
    auto [ok, parsed] = FastJsonObject::tryParse(text);
    if (!ok) {
        return {false, shown + " is not a JSON object"};
    }
    // doc is replaced only after a successful parse; each refusal above leaves it as the caller
    // passed it.
    doc = std::move(parsed);
    return {true, "success"};
}

StringResult RepairFile::open(base::common::users::User& user, const std::string& repo, const std::string& relPath,
                              std::string& path, FastJsonObject& doc) {
    StringResult result = locate(user, repo, relPath, path);
    // The first refusal falls through to the return and the later steps are skipped. For a folder,
    // checkRegular refuses and readObject never runs, yet path is already set.
    if (result.errorCode) {
        result = checkRegular(path, relPath);
    }
    if (result.errorCode) {
        result = readObject(path, relPath, doc);
    }
    return result;
}

StringResult RepairFile::openWithObject(base::common::users::User& user, const std::string& repo,
                                        const std::string& relPath, const std::string& key, const std::string& missing,
                                        std::string& path, FastJsonObject& doc) {
    StringResult result = open(user, repo, relPath, path, doc);
    // The key is looked up only after a successful open, since doc would otherwise still hold the
    // caller's old content. When the key is missing, path and doc are filled all the same.
    if (result.errorCode && !doc.hasKey(key, base::util::json::JsonKind::Object)) {
        return {false, relPath + " " + missing};
    }
    return result;
}

StringResult RepairFile::writeObject(const std::string& path, const FastJsonObject& doc) {
    try {
        // The path is used as given, so pass the one that open filled. The failure answer carries
        // the exception's text without a file name in front.
        FileOperate::writeFileReplacing(path, doc.toJsonString() + "\n");
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    return {true, "success"};
}

StringResult RepairFile::removeRegular(const std::string& path, const std::string& shown) {
    // fs::remove would also delete a link or an empty folder, so the kind of entry is settled
    // first.
    StringResult checked = checkRegular(path, shown);
    if (!checked.errorCode) {
        return checked;
    }
    std::error_code ec;
    // remove returns false without an error when the entry has vanished since the check; that is
    // refused too, with no system message attached.
    if (!fs::remove(path, ec) || ec) {
        return {false, shown + ": cannot delete file" + (ec ? ": " + ec.message() : std::string())};
    }
    return {true, "success"};
}

StringResult RepairFile::stringList(const FastJsonObject& repairJson, const std::string& key,
                                    std::vector<std::string>& names) {
    // Cleared so that no names from an earlier call survive. After a refusal the list may be
    // partial: ["A", 5] leaves "A" in it.
    names.clear();
    if (!repairJson.hasKey(key, base::util::json::JsonKind::Array)) {
        return {false, "the repair data has no " + key + " list"};
    }
    for (const base::util::json::JsonValue& item : repairJson.getArray(key)->items()) {
        if (!item.isString()) {
            return {false, "the repair data's " + key + " holds a value that is no text"};
        }
        names.push_back(item.asString());
    }
    // An empty list is refused, so a repair with nothing to do does not pass as a success.
    if (names.empty()) {
        return {false, "the repair data's " + key + " list is empty"};
    }
    return {true, "success"};
}

int RepairFile::removeStrings(base::util::json::JsonArray& array, const std::vector<std::string>& names) {
    auto& items = array.items();
    const auto before = items.size();
    // Removes every duplicate and keeps the order of the rest: ["a", "b", "a", 3] with the name
    // "a" becomes ["b", 3] and the answer is 2. Items that are not text stay, and 0 tells the
    // caller that nothing changed.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&names](const base::util::json::JsonValue& item) {
                                   return item.isString() &&
                                          std::find(names.begin(), names.end(), item.asString()) != names.end();
                               }),
                items.end());
    return static_cast<int>(before - items.size());
}

}  // namespace base::task::consistency::strategy
