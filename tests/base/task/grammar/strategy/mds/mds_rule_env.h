#pragma once
// A model file of the app "sensor_app" under check, for running one MDS rule at a time: the file's
// content, the model data the rules look up, and rule entries whose templates echo their arguments
// ("E<i>:" / "S<i>:" followed by the arguments joined with "|"), so that an issue line names the
// template index and every argument.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/common/repo_file_item.h"
#include "base/common/repo_genre_pool.h"
#include "base/common/repo_instance.h"
#include "base/common/user.h"
#include "base/constant/model_name.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/util/fast_json_array.h"
#include "base/util/fast_json_object.h"
#include "base/util/json_value.h"
#include "base/util/kestrel_path.h"
#include "support/test_env.h"

namespace mdstest {

using base::util::FastJsonObject;
using base::util::JsonValue;

inline constexpr char kApp[] = "sensor_app";

// Concatenation by appends (g++ 12 warns falsely on chains of "text" + std::string).
template <typename... Parts>
std::string cat(const Parts&... parts) {
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

// (error argument count, suggestion argument count) per template index.
using TemplateShape = std::vector<std::pair<int, int>>;

inline std::string echoTemplate(const std::string& head, int count) {
    std::string text = cat(head, ":");
    for (int i = 1; i <= count; ++i) {
        if (i > 1) {
            text += '|';
        }
        text += std::to_string(i);
        text += '%';
    }
    return text;
}

// A rule entry whose template i takes exactly the counts of shape[i].
inline FastJsonObject echoConfig(const TemplateShape& shape) {
    std::vector<std::string> errors;
    std::vector<std::string> suggestions;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        errors.push_back(echoTemplate(cat("E", std::to_string(i)), shape[i].first));
        suggestions.push_back(echoTemplate(cat("S", std::to_string(i)), shape[i].second));
    }
    FastJsonObject config;
    config.put("name", "test");
    config.put("category", "mds");
    config.put("errorListTemplate", errors);
    config.put("repairSugTemplate", suggestions);
    return config;
}

// The expected issue line: "E<i>:a|b => S<i>:c".
inline std::string line(int index, const std::vector<std::string>& errArgs, const std::vector<std::string>& sugArgs) {
    auto join = [](const std::vector<std::string>& args) {
        std::string out;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i > 0) {
                out += '|';
            }
            out += args[i];
        }
        return out;
    };
    return cat("E", std::to_string(index), ":", join(errArgs), " => S", std::to_string(index), ":", join(sugArgs));
}

class MdsFile {
  public:
    MdsFile()
        : repo_(kApp, (workspace_.path() / kApp).string(), base::common::RepoGenrePool::MDS()),
          item_(base::common::RepoGenrePool::MDS().subDirsInfo.front(), repo_),
          model_(option_, base::constant::ModelName::mds, user_),
          file_(std::string(kApp) + "/mds/model.json", item_, model_) {
        model_.dataMap.put("mdbFileByPath", FastJsonObject());
        model_.dataMap.put("mdbDefsByFile", FastJsonObject());
        model_.dataMap.put("typesByApp", FastJsonObject());
    }
    MdsFile(const MdsFile&) = delete;
    MdsFile& operator=(const MdsFile&) = delete;

    base::task::grammar::GrammarFileContext& context() { return file_; }
    base::task::grammar::MdsModelContext& model() { return model_; }

    void setContent(const std::string& json) { file_.fileContent = FastJsonObject(json); }
    void setModelData(const std::string& key, const std::string& json) {
        model_.dataMap.put(key, FastJsonObject(json));
    }

    // Runs rule.validate(value) with `key` as the current object key (none when empty) and returns the
    // issue lines the call added.
    std::vector<std::string> runValue(const base::task::grammar::ComplexCheckRule& rule, const JsonValue& value,
                                      const std::optional<std::string>& key = std::nullopt) {
        const std::size_t before = file_.issues().size();
        if (key) {
            file_.setObjectKey(*key);
        }
        struct Unset {
            base::task::grammar::GrammarFileContext& file;
            bool active;
            ~Unset() {
                if (active) {
                    file.unsetObjectKey();
                }
            }
        } unset{file_, key.has_value()};
        rule.validate(value, file_);
        std::vector<std::string> lines;
        for (std::size_t i = before; i < file_.issues().size(); ++i) {
            const base::task::grammar::GrammarIssue& issue = file_.issues()[i];
            lines.push_back(cat(issue.errorMsg, " => ", issue.repairSuggestion));
        }
        return lines;
    }
    std::vector<std::string> run(const base::task::grammar::ComplexCheckRule& rule, const std::string& valueJson,
                                 const std::optional<std::string>& key = std::nullopt) {
        return runValue(rule, JsonValue::parse(valueJson), key);
    }

  private:
    test::TempDir home_;
    test::TempDir workspace_;
    struct HomeInit {
        explicit HomeInit(const test::TempDir& home) { base::util::KestrelPath::init(home.path()); }
        ~HomeInit() { base::util::KestrelPath::reset(); }
    } homeInit_{home_};
    base::common::User user_{"0"};
    base::task::grammar::GrammarCheckOption option_{
        false, false, std::vector<base::constant::ModelName>{base::constant::ModelName::mds}};
    base::common::RepoInstance repo_;
    base::common::RepoFileItem item_;
    base::task::grammar::MdsModelContext model_;
    base::task::grammar::GrammarFileContext file_;
};

}  // namespace mdstest
