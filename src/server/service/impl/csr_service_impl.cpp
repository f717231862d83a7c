/*
 * Serves the HTTP routes for CSR files: listing and comparing them, writing versions into them,
 * pulling and pushing, building packages with an external tool, and keeping the flat folder of OEM
 * binaries a build can take in. Handlers find the caller through SessionController and reach CSR
 * files through the manager that csrManager() gives, while OEM files are looked up through
 * findOemFile. Both pack handlers take the same path: collect size limits, make a PackFolder, call
 * runBuild, then hand the result of builtFile to the download. Bad input and failed builds leave
 * as BadRequestException.
 */
#include "server/service/impl/csr_service_impl.h"

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "base/common/http/form_data_parser.h"
#include "base/common/http/request_exception.h"
#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/files/temp_name.h"
#include "base/util/git/git_branch_name.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/string_util.h"
#include "server/model/repo_remote_operation.h"
#include "server/service/impl/eeprom_service_impl.h"

namespace server::service::impl {

namespace fs = std::filesystem;
using base::common::http::AuthHandler;
using base::common::http::BadRequestException;
using base::common::http::HandlerPair;
using base::common::http::HttpContext;
using base::common::http::RequestMethod;
using base::common::http::RequestObject;
using base::common::http::RspController;
using base::common::users::SessionController;
using base::common::users::User;
using base::constant::MessagesCh;
using base::util::files::FileOperate;
using base::util::json::FastJsonObject;

namespace {

const std::string PACK_PREFIX = "BMCKestrel-";
const std::string SIZE_LIMIT_MESSAGE = "Eeprom二进制文件大小限制设置不合理: ";

// A name that must be one plain file name in a flat folder.
void checkPlainFileName(const std::string& name) {
    // CR and LF are tested here in addition to what validateFileName refuses. The name goes on to
    // be joined to the OEM folder's path and, in oemGet, to name the download.
    if (!FileOperate::validateFileName(name) || name.find_first_of("\r\n") != std::string::npos) {
        throw BadRequestException(std::string(MessagesCh::REPO_FILEPATH_UNACCEPTABLE), {name});
    }
}

// The name a new OEM file is stored under: a plain file name without control bytes either, which a listing
// or a terminal showing it would act on. Names already stored stay readable and deletable.
void checkNewFileName(const std::string& name) {
    checkPlainFileName(name);
    if (base::util::git::hasControlCharacter(name)) {
        throw BadRequestException(std::string(MessagesCh::REPO_FILEPATH_UNACCEPTABLE), {name});
    }
}

// A private work folder of one pack, removed (links not followed) on every way out.
class PackFolder {
  public:
    // path_ is set only once the folder exists. When the constructor throws, the destructor does
    // not run, so nothing is removed.
    PackFolder() {
        const fs::path temp = base::util::files::KestrelPath::tempDir();
        fs::create_directories(temp);
        std::string pattern = (temp / base::util::files::tempNameTemplate(CsrServiceImpl::PACK_FOLDER_PREFIX)).string();
        // mkdtemp creates a folder of a unique name, open to its owner only, so packs running at
        // the same time never share one. It writes the final name over the template in place,
        // which is why `pattern` is a mutable string and is the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "create pack folder");
        }
        path_ = pattern;
    }
    // Runs during unwinding too, where a second exception would end the process, hence the
    // error_code form. A folder that cannot be removed stays behind silently.
    ~PackFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Two objects with one path would each remove the folder, the first while the other still uses
    // it. Declaring these also leaves the class without a move.
    PackFolder(const PackFolder&) = delete;
    PackFolder& operator=(const PackFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Writes the size limits and runs the build; (error text) when it fails.
std::optional<std::string> runBuild(const fs::path& csrPath, const PackFolder& folder, const FastJsonObject& limits,
                                    const FastJsonObject& options, const std::string& oemPath) {
    // The tool's products get a folder of their own, so that builtFile never picks the limit file
    // or a copied input. In packMutiCsr `csrPath` is the work folder itself, so this folder and
    // the limit file lie inside the build's input.
    const fs::path output = folder.path() / "output";
    FileOperate::createDir(output);
    const fs::path limitFile = folder.path() / "temp.json";
    // One member per CSR file, keyed by its name without extension: a limit of 4096 for "board.sr"
    // is written as "board": 4096.
    FileOperate::writeFile(limitFile, limits.toJsonString());
    const base::util::process::CmdResult result =
        base::util::process::plinthCsrBuild(csrPath.string(), output.string(), limitFile.string(), options, oemPath);
    // The error text is returned, not thrown, so that each caller can put its own line on the
    // operation log before answering.
    if (!result.success) {
        return base::util::process::getPlinthError(result.err);
    }
    return std::nullopt;
}

// The built file: the last regular file of the output folder by byte order of names. A tool that made nothing
// is at fault, not the server: 400, after the pack's `failedLine` on the operation log.
fs::path builtFile(const PackFolder& folder, const std::string& failedLine) {
    // The result lies inside the pack's folder and is valid only while that PackFolder lives. Byte
    // order puts capitals before small letters: of "Z.bin" and "a.bin" the latter is returned.
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : FileOperate::listFiles(folder.path() / "output")) {
        files.push_back(entry.path());
    }
    if (files.empty()) {
        OPERATION_LOG_INFO(failedLine);
        throw BadRequestException("The build tool succeeded but left no file in its output folder");
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return files.back();
}

// A missing eepromMaxSize reads as 0 and is refused like a zero or negative one; 1 is the smallest
// limit accepted. `baseName` only tells the user which file is meant.
std::int64_t sizeLimit(const FastJsonObject& object, const std::string& baseName) {
    const std::int64_t limit = object.getInt("eepromMaxSize", 0);
    if (limit <= 0) {
        throw BadRequestException(SIZE_LIMIT_MESSAGE + baseName);
    }
    return limit;
}

}  // namespace

// The static handlers have no instance whose `manager` they could use, so they come here; the
// constructor hands the base class its manager from the same place.
const base::common::repo_manager::CsrRepoManager& CsrServiceImpl::csrManager() {
    return base::common::repo_manager::RepoManagerPool::CSR();
}

CsrServiceImpl::CsrServiceImpl() : RepoFilesController(csrManager()) {}

void CsrServiceImpl::registerRoute(httplib::Server& server) {
    // Holds `server` by reference and is used only during this call.
    const auto one = [&server](const std::string& sub, base::common::http::HandlerFunction fn, RequestMethod method) {
        addRoute(server, BASE_PATH + sub, std::move(fn), method);
    };
    one("", getCsrList, RequestMethod::GET);
    one("/changed-files", getCsrChangedFiles, RequestMethod::GET);
    registerEditRoutes(server, BASE_PATH);
    one("/pack", packCsr, RequestMethod::POST);
    // Three methods share this path, so they go in as one handler with a list of pairs; `one`
    // takes a single method.
    base::common::http::registerRoute(server, BASE_PATH + "/oem",
                                      std::make_shared<AuthHandler>(std::vector<HandlerPair>{
                                          {oemSave, RequestMethod::POST},
                                          {oemGet, RequestMethod::GET},
                                          {oemDelete, RequestMethod::DELETE},
                                      }));
    one("/versions", saveVersions, RequestMethod::POST);
    one("/push", bound(&RepoFilesController::handlePushDefault), RequestMethod::POST);
    // handlePullCsr is a member, so the route keeps `this`: the service object must outlive the
    // server's use of its routes.
    one(
        "/pull", [this](HttpContext& c) { handlePullCsr(c); }, RequestMethod::POST);
    one("/pack-multiple", packMutiCsr, RequestMethod::POST);
}

void CsrServiceImpl::getCsrList(HttpContext& context) {
    handleQuery(
        context, [](User& user) { return csrManager().getCsrFilesResult(user); }, true);
}

void CsrServiceImpl::getCsrChangedFiles(HttpContext& context) {
    handleDiff(context, [](User& user) { return csrManager().getCsrDiffItems(user); });
}

void CsrServiceImpl::saveVersions(HttpContext& context) {
    const RequestObject body(context.request);
    User& user = SessionController::getUser(context.request);
    const auto [path, file] = csrManager().getJsonFile(user, body.getString("id"));
    updateSrVersions(body, file, path);
    RspController::OK(context);
}

// `file` is a copy, so the caller's object keeps its old versions. Both values are read before
// anything is changed; if reading one raises, the file on disk is as it was.
void CsrServiceImpl::updateSrVersions(const FastJsonObject& body, FastJsonObject file, const fs::path& path) {
    const std::string formatVersion = body.getString("FormatVersion");
    const std::string dataVersion = body.getString("DataVersion");
    file.put("FormatVersion", formatVersion);
    file.put("DataVersion", dataVersion);
    // keepFinalNewline is an argument and so runs before the write, while `path` still holds the
    // old text.
    base::util::files::FileOperate::writeFileReplacing(
        path, base::util::files::FileOperate::keepFinalNewline(path, file.toJsonString()));
}

void CsrServiceImpl::handlePullCsr(HttpContext& context) const {
    // Only the exact text "true" turns overwriting on; "True" or "1" leaves it off.
    const bool overwrite = base::common::http::getPathParam(context.request, "overwrite", false) == "true";
    // An empty name skips the test below, as front() of an empty string is undefined. Only a
    // leading dash is refused, since git would take it for an option: "-x" fails, "a-b" passes.
    const std::string repo = base::common::http::getPathParam(context.request, "repo", false);
    // The value reaches git as a repository name.
    if (!repo.empty() && repo.front() == '-') {
        throw BadRequestException("String contains special character '-'");
    }
    const auto [ok, results, message] = model::RepoRemoteOperation(manager).pullRepos(context.request, repo, overwrite);
    processPullResult(context, ok, results, message, true);
}

void CsrServiceImpl::packCsr(HttpContext& context) {
    const RequestObject body(context.request);
    User& user = SessionController::getUser(context.request);
    const RequestObject options = body.getChild("options");
    // With no format chosen there is nothing to build: the answer is OK without a download, and
    // neither the id nor the size limit is looked at.
    if (!options.getBool("json") && !options.getBool("bin") && !options.getBool("zpk")) {
        RspController::OK(context);
        return;
    }
    // The build reads all three: a missing one fails here, before anything is written.
    for (const char* key : {"json", "bin", "zpk"}) {
        // The condition above stops at the first flag that is true, so with "json" set it never
        // read the other two. The value is dropped here because only the raise matters.
        options.getBool(key);
    }
    const auto [path, file] = csrManager().getJsonFile(user, body.getString("id"));
    const std::string baseName = path.stem().string();
    // The limit and the OEM file are checked before updateSrVersions, so a request refused for
    // either leaves the CSR file unchanged.
    const std::int64_t limit = sizeLimit(body, baseName);
    const std::string oemName = body.getString("oemName");
    const std::string oemPath = oemName.empty() ? "" : findOemFile(oemName).string();
    // The versions go in just before the build and stay when it fails.
    updateSrVersions(body, file, path);

    // Removed when this function returns or throws, so the built file exists for the download call
    // and not after it.
    const PackFolder folder;
    FastJsonObject limits;
    limits.put(baseName, limit);
    if (const std::optional<std::string> error = runBuild(path, folder, limits, options, oemPath)) {
        OPERATION_LOG_INFO("build csr pack failed");
        throw BadRequestException(*error);
    }
    RspController::download(PACK_PREFIX + base::util::getTimeStamp() + ".tar.gz",
                            builtFile(folder, "build csr pack failed"), context);
    OPERATION_LOG_INFO("build csr pack success");
}

// Builds from copies gathered in the work folder, so the users' CSR files are only read and,
// unlike in packCsr, no versions are written. The build gets neither options nor an OEM path; OEM
// files are passed by lying beside the copies.
void CsrServiceImpl::packMutiCsr(HttpContext& context) {
    const RequestObject body(context.request);
    User& user = SessionController::getUser(context.request);
    const std::string globalOemName = body.getString("globalOemName");
    const std::vector<RequestObject> files = body.getObjectItems("files");

    const PackFolder folder;
    FastJsonObject limits;
    std::set<std::string> names;
    for (const RequestObject& entry : files) {
        const auto [path, info] = csrManager().getFile(user, entry.getString("id"));
        const std::string fileName = path.filename().string();
        const std::string baseName = path.stem().string();
        const std::int64_t limit = sizeLimit(entry, baseName);
        // Two files of one name would overwrite each other's copy.
        if (!names.insert(fileName).second) {
            throw BadRequestException("CSR file name '" + fileName + "' is listed twice");
        }
        fs::copy_file(path, folder.path() / fileName, fs::copy_options::overwrite_existing);
        // An entry's own oemName goes before globalOemName, and an empty result means no OEM file
        // for this entry. For "board.sr" with "x.bin" the copy is called "oem_board.bin", which
        // ties it to its CSR file.
        const std::string oemName = entry.getString("oemName", globalOemName);
        if (!oemName.empty()) {
            fs::copy_file(findOemFile(oemName), folder.path() / ("oem_" + baseName + ".bin"),
                          fs::copy_options::overwrite_existing);
        }
        limits.put(baseName, limit);
    }
    if (const std::optional<std::string> error = runBuild(folder.path(), folder, limits, FastJsonObject(), "")) {
        OPERATION_LOG_INFO("build muti-csr pack failed");
        throw BadRequestException(*error);
    }
    RspController::download(PACK_PREFIX + base::util::getTimeStamp() + ".zpk",
                            builtFile(folder, "build muti-csr pack failed"), context);
    OPERATION_LOG_INFO("build multi-csr pack success");
}

fs::path CsrServiceImpl::findOemFile(const std::string& name) {
    // Checked before the join, so that the path names an entry directly in the OEM folder.
    // Packing, download and deletion all resolve their names here and so share these rules.
    checkPlainFileName(name);
    const fs::path path = FileOperate::pathJoin({base::util::files::KestrelPath::oemDir().string(), name});
    std::error_code ec;
    // symlink_status does not follow links, so a link is refused even when it points to a regular
    // file. With `ec` a missing file yields a status that is not regular instead of an exception,
    // and ends in the same answer.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
        throw BadRequestException("OEM file '1%' not found", {name});
    }
    return path;
}

void CsrServiceImpl::oemSave(HttpContext& context) {
    const httplib::Request& req = context.request;
    // The part the library already holds is checked first, so an oversized file or a bad name never
    // reaches the parser's own buffer limit or header handling as a failure of its own.
    if (req.has_file("Content")) {
        const httplib::MultipartFormData content = req.get_file_value("Content");
        EepromServiceImpl::validateOemSize(static_cast<std::int64_t>(content.content.size()));
        checkNewFileName(content.filename);
    }
    const base::common::http::FormDataParser parser(
        req, base::common::http::FormDataParser::bufferSizeFor(base::constant::OEM_FILE_MAX_SIZE));
    const base::common::http::FormDataPart& part = parser.part("Content");
    // Checked again on the parser's own part, since its data and file name are what gets stored,
    // and the checks above are skipped when the library holds no such file.
    EepromServiceImpl::validateOemSize(static_cast<std::int64_t>(part.data.size()));
    checkNewFileName(part.filename);
    const fs::path target = FileOperate::pathJoin({base::util::files::KestrelPath::oemDir().string(), part.filename});
    FileOperate::createDir(base::util::files::KestrelPath::oemDir());
    // An OEM file already stored under this name is replaced.
    base::util::files::FileOperate::writeFileReplacing(target, part.data);
    RspController::OK(context);
}

void CsrServiceImpl::oemGet(HttpContext& context) {
    const std::string name = base::common::http::getPathParam(context.request, "name", false);
    if (name.empty()) {
        oemList(context);
        return;
    }
    // The lookup is an argument, so an unknown name throws before the download begins.
    RspController::download(name, findOemFile(name), context);
}

void CsrServiceImpl::oemDelete(HttpContext& context) {
    const std::string name = base::common::http::getPathParam(context.request, "name");
    // Going through findOemFile means that a folder or a link in the store is refused, not
    // deleted.
    FileOperate::deleteFile(findOemFile(name));
    RspController::OK(context);
}

void CsrServiceImpl::oemList(HttpContext& context) {
    // Only what findOemFile can find: regular files at the top of the store.
    base::util::json::FastJsonArray names;
    for (const fs::directory_entry& entry : FileOperate::listFiles(base::util::files::KestrelPath::oemDir())) {
        std::error_code ec;
        const std::string name = entry.path().filename().string();
        // Names with the temporary prefix of FileOperate are left out of the list, though
        // findOemFile itself does not test for it.
        if (name.empty() || name.starts_with(FileOperate::REPLACING_TEMP_PREFIX) ||
            !fs::is_regular_file(fs::symlink_status(entry.path(), ec))) {
            continue;
        }
        // A file that vanishes after the listing sets `ec` and is skipped, so it does not fail the
        // whole list. One of exactly OEM_FILE_MAX_SIZE is listed; a larger one is not, but can
        // still be fetched or deleted by name.
        const auto size = fs::file_size(entry.path(), ec);
        if (!ec && size <= static_cast<std::uintmax_t>(base::constant::OEM_FILE_MAX_SIZE)) {
            names.add(name);
        }
    }
    RspController::OK(context, names);
}

}  // namespace server::service::impl
