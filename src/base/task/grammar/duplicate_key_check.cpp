#include "base/task/grammar/duplicate_key_check.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/duplicate_key_tracker.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/util/bmc_kestrel_logger.h"
#include "base/util/fast_json_array.h"
#include "base/util/fast_json_object.h"
#include "base/util/file_operate.h"
#include "base/util/json_value.h"
#include "base/util/side_by_side.h"

namespace base::task::grammar {

namespace {

constexpr char STEP_NAME[] = "Duplicate key check";
// The script's outputs are read by up to this many threads, each given at least this many files.
constexpr std::size_t MAX_OUTPUT_READERS = 8;
constexpr std::size_t OUTPUTS_PER_READER = 16;

// The parts of an annotation that lead to a list of repeated keys, in a tree of their own; nullopt when
// there is none. A tracker finds no repeated key in a part that is missing, as in one that lists none, so
// the checks see the same; most files repeat no key, and a whole annotation is as large as its file's tree.
// Array items keep their positions (null where nothing is kept).
std::optional<util::JsonValue> repeatedKeysOnly(const util::JsonValue& annotation) {
    if (annotation.isObject()) {
        std::vector<std::pair<const std::string*, util::JsonValue>> kept;
        for (const auto& [key, member] : annotation.objectRef()) {
            if (key == DuplicateKeyTracker::DUPLICATE_KEYS) {
                kept.emplace_back(&key, member);
            } else if (std::optional<util::JsonValue> part = repeatedKeysOnly(member)) {
                kept.emplace_back(&key, std::move(*part));
            }
        }
        if (kept.empty()) {
            return std::nullopt;
        }
        util::JsonValue out = util::JsonValue::newObject();
        for (auto& [key, part] : kept) {
            out.objectRef().put(*key, std::move(part));
        }
        return out;
    }
    if (annotation.isArray()) {
        const util::JsonArray& items = annotation.arrayRef();
        std::vector<util::JsonValue> kept(items.size());
        bool any = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (std::optional<util::JsonValue> part = repeatedKeysOnly(items[i])) {
                kept[i] = std::move(*part);
                any = true;
            }
        }
        if (!any) {
            return std::nullopt;
        }
        return util::JsonValue(std::make_shared<util::JsonArray>(std::move(kept)));
    }
    return std::nullopt;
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

DuplicateKeyCall::DuplicateKeyCall(const std::string& scriptPath, std::vector<std::string> paths)
    : paths_(std::move(paths)) {
    try {
        input_ = std::make_unique<ScopedTempFile>("dup_key_in_");
        util::FileOperate::writeFile(input_->path(), util::FastJsonArray(paths_).toString());
        output_ = std::make_unique<ScopedTempDir>("dup_key_out_");
        std::vector<std::string> args = {"-i", input_->path().string(), "-o", output_->path().string()};
        outcome_ = std::async(std::launch::async, [scriptPath, args = std::move(args)] {
            return PythonScript::run(STEP_NAME, scriptPath, args, constant::CMD_DEFAULT_TIMEOUT);
        });
    } catch (...) {
        startFailure_ = std::current_exception();
    }
}

DuplicateKeyCall::~DuplicateKeyCall() {
    if (outcome_.valid()) {
        outcome_.wait();
    }
}

std::optional<std::string> DuplicateKeyCall::join(FileContextMap& filesToCheck) {
    if (startFailure_) {
        std::rethrow_exception(std::exchange(startFailure_, nullptr));
    }
    if (!outcome_.valid()) {
        throw std::logic_error("duplicate key call joined twice");
    }
    PythonScript::Outcome outcome = outcome_.get();
    if (!outcome.success) {
        DEBUG_LOG_ERROR("duplicate key check failed");
        if (!outcome.err.empty()) {
            DEBUG_LOG_ERROR(outcome.err);
        }
        return outcome.warning;
    }

    std::vector<std::filesystem::directory_entry> entries = util::FileOperate::listFiles(output_->path());
    // A fixed order, so that of two outputs for one path the same one always wins.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    // The outputs are read side by side, then taken in that order as before: the first that fails ends the
    // model's step.
    struct Output {
        std::string filePath;
        util::FastJsonObject content;
        std::exception_ptr failure;
    };
    std::vector<Output> outputs(entries.size());
    // None is read past the first that failed, as if they were read one by one.
    std::atomic<std::size_t> firstFailed{entries.size()};
    const std::size_t readers = std::min<std::size_t>(
        {MAX_OUTPUT_READERS, std::max(1U, std::thread::hardware_concurrency()), entries.size() / OUTPUTS_PER_READER});
    util::sideBySide(entries.size(), readers, [&entries, &outputs, &firstFailed](std::size_t i) {
        if (i >= firstFailed.load()) {
            return;
        }
        try {
            util::FastJsonObject result(entries[i].path(), true);
            outputs[i].filePath = result.getString("filePath");
            // The whole annotation is dropped here; only what leads to repeated keys is kept for the check.
            std::optional<util::JsonValue> kept =
                repeatedKeysOnly(util::JsonValue(result.getChild("fileContent").asObject()));
            outputs[i].content = kept ? util::FastJsonObject(*kept) : util::FastJsonObject();
        } catch (...) {
            outputs[i].failure = std::current_exception();
            for (std::size_t seen = firstFailed.load(); i < seen && !firstFailed.compare_exchange_weak(seen, i);) {
            }
        }
    });
    for (Output& output : outputs) {
        if (output.failure) {
            std::rethrow_exception(output.failure);
        }
        const std::string& filePath = output.filePath;
        util::FastJsonObject& content = output.content;
        auto it = filesToCheck.find(filePath);
        if (it == filesToCheck.end() || !it->second) {
            throw std::runtime_error("Duplicate key check returned a file that was not checked: " + filePath);
        }
        it->second->duplicateKeyTracker = util::JsonValue(content.asObject());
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

}  // namespace base::task::grammar
