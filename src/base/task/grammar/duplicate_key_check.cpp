#include "base/task/grammar/duplicate_key_check.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/duplicate_key_tracker.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/util/domain/input_log.h"
#include "base/util/domain/unread_inputs.h"
#include "base/util/files/capped_stream.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/document_store.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_pruning.h"
#include "base/util/json/json_value.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/threads/side_by_side.h"

namespace base::task::grammar {

using common::repos::RepoFileItem;
using constant::ModelName;

namespace {

constexpr char STEP_NAME[] = "Duplicate key check";
// How a file the script wrote no annotation for is named.
constexpr char SKIPPED_BY_SCRIPT[] = "the duplicate-key check could not read it";
// The script's outputs are read by up to this many threads, each given at least this many files.
constexpr std::size_t MAX_OUTPUT_READERS = 8;
constexpr std::size_t OUTPUTS_PER_READER = 16;

// The parts of an annotation that lead to a list of repeated keys, in a tree of their own; nullopt when
// there is none. A tracker finds no repeated key in a part that is missing, as in one that lists none, so
// the checks see the same; most files repeat no key, and a whole annotation is as large as its file's tree.
// Array items keep their positions (null where nothing is kept).
std::optional<util::json::JsonValue> repeatedKeysOnly(const util::json::JsonValue& annotation) {
    if (annotation.isObject()) {
        std::vector<std::pair<const std::string*, util::json::JsonValue>> kept;
        for (const auto& [key, member] : annotation.objectRef()) {
            if (key == DuplicateKeyTracker::DUPLICATE_KEYS) {
                kept.emplace_back(&key, member);
            } else if (std::optional<util::json::JsonValue> part = repeatedKeysOnly(member)) {
                kept.emplace_back(&key, std::move(*part));
            }
        }
        if (kept.empty()) {
            return std::nullopt;
        }
        util::json::JsonValue out = util::json::JsonValue::newObject();
        for (auto& [key, part] : kept) {
            out.objectRef().put(*key, std::move(part));
        }
        return out;
    }
    if (annotation.isArray()) {
        const util::json::JsonArray& items = annotation.arrayRef();
        std::vector<util::json::JsonValue> kept(items.size());
        bool any = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (std::optional<util::json::JsonValue> part = repeatedKeysOnly(items[i])) {
                kept[i] = std::move(*part);
                any = true;
            }
        }
        if (!any) {
            return std::nullopt;
        }
        return util::json::JsonValue(std::make_shared<util::json::JsonArray>(std::move(kept)));
    }
    return std::nullopt;
}

// One output of the script with its annotation already reduced as it is read: a big file's whole annotation
// is a tree as large as the file's own. An output that does not read as an object of the expected members
// is read again whole, so that the whole read's failure is the one reported.
util::json::JsonValue parseOutput(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    const std::uintmax_t size = ec ? 0 : std::filesystem::file_size(path, ec);
    if (!ec && std::filesystem::is_regular_file(status) &&
        size <= static_cast<std::uintmax_t>(constant::READ_FILE_MAX_SIZE)) {
        // Read as it comes: the output of a big file is as large as the file, and only its repeated keys
        // are kept.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            util::domain::InputLog::noteFile(path);
            util::files::CappedStreamBuf capped(in.rdbuf(), static_cast<std::uintmax_t>(constant::READ_FILE_MAX_SIZE));
            std::istream limited(&capped);
            util::json::JsonValue parsed =
                util::json::parsePruning(limited, "fileContent", DuplicateKeyTracker::DUPLICATE_KEYS);
            if (!capped.overran()) {
                return parsed;
            }
        }
    }
    return util::json::parsePruning(util::files::FileOperate::readFile(path), "fileContent",
                                    DuplicateKeyTracker::DUPLICATE_KEYS);
}

// Why the script skipped `path`, as its line "skipped <path>: <reason>" on standard error says.
std::string skippedReason(std::string_view err, const std::string& path) {
    const std::string line = "skipped " + path + ": ";
    for (std::size_t at = err.find(line); at != std::string_view::npos; at = err.find(line, at + 1)) {
        if (at == 0 || err[at - 1] == '\n') {
            const std::string_view rest = err.substr(at + line.size());
            return std::string(SKIPPED_BY_SCRIPT) + ": " + std::string(rest.substr(0, rest.find('\n')));
        }
    }
    return SKIPPED_BY_SCRIPT;
}

util::json::FastJsonObject readOutput(const std::filesystem::path& path) {
    try {
        util::json::JsonValue parsed = parseOutput(path);
        if (parsed.isObject()) {
            util::json::FastJsonObject result(parsed);
            if (result.hasKey("filePath", util::json::JsonKind::String) &&
                result.hasKey("fileContent", util::json::JsonKind::Object)) {
                return result;
            }
        }
    } catch (const std::exception&) {
        // Read again below.
    }
    return util::json::FastJsonObject(path, true);
}

}  // namespace

std::vector<std::string> duplicateKeyInput(const FileContextMap& filesToCheck) {
    std::vector<std::string> paths;
    for (const auto& [path, context] : filesToCheck) {
        if (context && context->subDir.isJson) {
            paths.push_back(path);
        }
    }
    return paths;
}

DuplicateKeyCall::DuplicateKeyCall(std::vector<std::string> paths) : paths_(std::move(paths)) {
    try {
        input_ = std::make_unique<ScopedTempFile>("dup_key_in_");
        util::files::FileOperate::writeFile(input_->path(), util::json::FastJsonArray(paths_).toString());
        output_ = std::make_unique<ScopedTempDir>("dup_key_out_");
    } catch (...) {
        startFailure_ = std::current_exception();
    }
}

DuplicateKeyCall::DuplicateKeyCall(const std::string& scriptPath, std::vector<std::string> paths)
    : DuplicateKeyCall(std::move(paths)) {
    if (!startFailure_) {
        startAlone(scriptPath);
    }
}

void DuplicateKeyCall::startAlone(const std::string& scriptPath) {
    try {
        outcome_ = std::async(std::launch::async, [scriptPath, args = scriptArgs()] {
            return PythonScript::run(STEP_NAME, scriptPath, args, constant::CMD_DEFAULT_TIMEOUT);
        });
    } catch (...) {
        startFailure_ = std::current_exception();
    }
}

std::vector<std::unique_ptr<DuplicateKeyCall>> DuplicateKeyCall::startTogether(
    const std::string& scriptPath, std::vector<std::vector<std::string>> inputs) {
    std::vector<std::unique_ptr<DuplicateKeyCall>> calls;
    std::vector<DuplicateKeyCall*> ready;
    for (std::vector<std::string>& paths : inputs) {
        calls.push_back(std::unique_ptr<DuplicateKeyCall>(new DuplicateKeyCall(std::move(paths))));
        if (!calls.back()->startFailure_) {
            ready.push_back(calls.back().get());
        }
    }
    if (ready.size() == 1) {
        // One input: the script's plain form, as a call of its own.
        ready.front()->startAlone(scriptPath);
        return calls;
    }
    if (ready.empty()) {
        return calls;
    }
    std::vector<std::string> args;
    for (std::size_t i = 0; i < ready.size(); ++i) {
        const std::vector<std::string> own = ready[i]->scriptArgs();
        args.insert(args.end(), own.begin(), own.end());
        ready[i]->position_ = i;
    }
    std::shared_future<PythonScript::Outcome> shared;
    try {
        // Its failure is logged by each call's join, as each start of its own would have logged it.
        shared = std::async(std::launch::async, [scriptPath, args = std::move(args)] {
                     return PythonScript::run(STEP_NAME, scriptPath, args, constant::CMD_DEFAULT_TIMEOUT, false);
                 }).share();
    } catch (...) {
        for (DuplicateKeyCall* call : ready) {
            call->startFailure_ = std::current_exception();
        }
        return calls;
    }
    for (DuplicateKeyCall* call : ready) {
        call->shared_ = shared;
    }
    return calls;
}

std::vector<std::string> DuplicateKeyCall::scriptArgs() const {
    return {"-i", input_->path().string(), "-o", output_->path().string()};
}

DuplicateKeyCall::~DuplicateKeyCall() {
    if (outcome_.valid()) {
        outcome_.wait();
    }
    if (shared_.valid()) {
        // The script may still write into this call's output folder.
        shared_.wait();
    }
}

PythonScript::Outcome DuplicateKeyCall::sharedOutcome() {
    const PythonScript::Outcome& whole = shared_.get();
    if (!whole.success) {
        // The start failed as a whole: each of its calls fails as its own start would have.
        if (whole.warning) {
            OPERATION_LOG_WARN(*whole.warning);
        }
        return whole;
    }
    // The script's report: per input, in their order, {"code", "out", "err"} as a start of its own gives them.
    try {
        const util::json::JsonValue report = util::json::JsonValue::parse(whole.out);
        if (report.isArray() && position_ < report.arrayRef().size()) {
            const util::json::JsonValue& item = report.arrayRef()[position_];
            if (item.isObject()) {
                const util::json::FastJsonObject own(item);
                if (own.hasKey("code", util::json::JsonKind::Integer) &&
                    own.hasKey("out", util::json::JsonKind::String) &&
                    own.hasKey("err", util::json::JsonKind::String)) {
                    return PythonScript::exited(STEP_NAME, own.getInt("code") == 0, own.getString("out"),
                                                own.getString("err"));
                }
            }
        }
    } catch (const std::exception&) {
        // Reported below.
    }
    return PythonScript::exited(STEP_NAME, false, "", "the script's report is unusable");
}

std::optional<std::string> DuplicateKeyCall::join(FileContextMap& filesToCheck) {
    if (startFailure_) {
        std::rethrow_exception(std::exchange(startFailure_, nullptr));
    }
    if (joined_ || (!outcome_.valid() && !shared_.valid())) {
        throw std::logic_error("duplicate key call joined twice");
    }
    joined_ = true;
    PythonScript::Outcome outcome = shared_.valid() ? sharedOutcome() : outcome_.get();
    if (!outcome.success) {
        DEBUG_LOG_ERROR("duplicate key check failed");
        if (!outcome.err.empty()) {
            DEBUG_LOG_ERROR(outcome.err);
        }
        return outcome.warning;
    }

    std::vector<std::filesystem::directory_entry> entries = util::files::FileOperate::listFiles(output_->path());
    // A fixed order, so that of two outputs for one path the same one always wins.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    // The outputs are read side by side, then taken in that order: the first that fails ends the
    // model's step.
    struct Output {
        std::string filePath;
        util::json::FastJsonObject content;
        std::exception_ptr failure;
    };
    std::vector<Output> outputs(entries.size());
    // None is read past the first that failed, as if they were read one by one.
    std::atomic<std::size_t> firstFailed{entries.size()};
    const std::size_t readers = std::min<std::size_t>(
        {MAX_OUTPUT_READERS, std::max(1U, std::thread::hardware_concurrency()), entries.size() / OUTPUTS_PER_READER});
    util::threads::sideBySide(entries.size(), readers, [&entries, &outputs, &firstFailed](std::size_t i) {
        if (i >= firstFailed.load()) {
            return;
        }
        try {
            util::json::FastJsonObject result = readOutput(entries[i].path());
            outputs[i].filePath = result.getString("filePath");
            // The whole annotation is dropped here; only what leads to repeated keys is kept for the check.
            std::optional<util::json::JsonValue> kept =
                repeatedKeysOnly(util::json::JsonValue(result.getChild("fileContent").asObject()));
            outputs[i].content = kept ? util::json::FastJsonObject(*kept) : util::json::FastJsonObject();
        } catch (...) {
            outputs[i].failure = std::current_exception();
            for (std::size_t seen = firstFailed.load(); i < seen && !firstFailed.compare_exchange_weak(seen, i);) {
            }
        }
    });
    std::set<std::string> annotated;
    for (Output& output : outputs) {
        if (output.failure) {
            std::rethrow_exception(output.failure);
        }
        const std::string& filePath = output.filePath;
        util::json::FastJsonObject& content = output.content;
        auto it = filesToCheck.find(filePath);
        if (it == filesToCheck.end() || !it->second) {
            throw std::runtime_error("Duplicate key check returned a file that was not checked: " + filePath);
        }
        it->second->duplicateKeyTracker = util::json::JsonValue(content.asObject());
        annotated.insert(filePath);
    }
    // Every file of the input parsed here: one the script could not read has keys nobody looked at, so the
    // run did not check it whole.
    for (const std::string& path : paths_) {
        if (!annotated.contains(path)) {
            util::domain::UnreadInputs::addUnreadable(path, skippedReason(outcome.err, path));
        }
    }
    return std::nullopt;
}

std::optional<std::string> checkDuplicateKeys(const std::string& scriptPath, FileContextMap& filesToCheck) {
    DuplicateKeyCall call(scriptPath, duplicateKeyInput(filesToCheck));
    return call.join(filesToCheck);
}

void GrammarCheck::findDuplicateObjectKeys(const std::string& scriptPath, FileContextMap& filesToCheck) {
    // The warning is already on the operation log; this form has no status message to put it in.
    (void)checkDuplicateKeys(scriptPath, filesToCheck);
}

std::vector<std::string> GrammarCheck::duplicateKeyInputOf(ModelName model, const std::vector<RepoFileItem>& items,
                                                           const GrammarCheckOption& option) const {
    // The files that will get a checked context of a JSON sub-directory (as createFileContext and the
    // target filter of checkModelFiles decide), keyed and ordered as the model's context map.
    const std::string wire = model.toString();
    std::set<std::string> paths;
    for (const RepoFileItem& item : items) {
        if ((!isManifest_ && item.repoName != mainRepo_) || !item.subDir.isJson || !item.validJson) {
            continue;
        }
        const std::string itemPath = itemFilePath(item, isManifest_);
        if (itemPath.empty() || skipsPath(model, itemPath)) {
            continue;
        }
        std::string schemaName;
        try {
            schemaName = getSchemaFileName(model, item);
        } catch (const std::runtime_error&) {
            continue;
        }
        if (!schemas_.contains(schemaName) || !option.matchFile(item.filePath.string(), fileTypeOf(item), wire)) {
            continue;
        }
        paths.insert(item.filePath.string());
    }
    return {paths.begin(), paths.end()};
}

GrammarCheck::DuplicateKeyCalls GrammarCheck::startDuplicateKeyCalls(const GrammarCheckOption& option,
                                                                     util::json::DocumentStore& store) {
    DuplicateKeyCalls calls;
    std::set<std::string> kept;
    // The models' inputs, made by one start of the script.
    std::vector<ModelName> called;
    std::vector<std::vector<std::string>> inputs;
    for (ModelName m : option.targetModels) {
        PendingDuplicateKeys& pending = calls[m.value()];
        try {
            // The listing reads the model's files into the store, where the refresh and the check find them.
            const std::vector<RepoFileItem> items = getModelFileItems(m);
            for (const RepoFileItem& item : items) {
                pending.listed.insert(item.filePath.string());
            }
            std::vector<std::string> input = duplicateKeyInputOf(m, items, option);
            if (!input.empty()) {
                called.push_back(m);
                inputs.push_back(std::move(input));
            }
        } catch (const std::exception& e) {
            // The model's check meets the same failure again and reports it.
            DEBUG_LOG_INFO(m.toStringCh() + " listing failed: " + e.what());
        }
        kept.insert(pending.listed.begin(), pending.listed.end());
    }
    std::vector<std::unique_ptr<DuplicateKeyCall>> started =
        DuplicateKeyCall::startTogether(constant::DUPLICATE_KEY_CHECK_SCRIPT(), std::move(inputs));
    for (std::size_t i = 0; i < called.size(); ++i) {
        calls[called[i].value()].call = std::move(started[i]);
    }
    // Only the checked models' documents are kept for later: those of the models they need are read once
    // by the refresh and then dropped, as they were before.
    store.keepOnly(std::move(kept));
    return calls;
}

GrammarCheck::PendingDuplicateKeys GrammarCheck::takeDuplicateKeyCall(DuplicateKeyCalls& calls, ModelName model) {
    auto it = calls.find(model.value());
    if (it == calls.end()) {
        return {};
    }
    PendingDuplicateKeys pending = std::move(it->second);
    calls.erase(it);
    return pending;
}

}  // namespace base::task::grammar
