#pragma once
// The CSR file "Board.sr" of the shared rule driver, for running one CSR rule at a time with echoing
// rule entries: each issue is summed up as its lines joined by " ; ",
// a line reading "E<i>:args => S<j>:args" (a main-template issue "M:args => S0:args"), headings left out.
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "support/rule_driver.h"

namespace csrtest {

using base::util::json::FastJsonObject;
using base::util::json::JsonValue;
using test::cat;
using test::echoTemplate;
using test::TemplateShape;

inline FastJsonObject echoConfig(const TemplateShape& shape) {
    return test::echoConfig(shape, "csr");
}
inline std::string line(int index, const std::vector<std::string>& errArgs, const std::vector<std::string>& sugArgs) {
    return test::echoLine(index, errArgs, sugArgs);
}
using Issues = std::vector<std::string>;

// An entry with an echoing main template of mainArgs arguments besides the shaped lines.
inline FastJsonObject mainConfig(int mainArgs, const TemplateShape& shape) {
    FastJsonObject config = echoConfig(shape);
    config.put("mainErrorTemplate", echoTemplate("M", mainArgs));
    return config;
}

// The expected summary of a main-template issue: "M:a|b => S0:c".
inline std::string mainLine(const std::vector<std::string>& errArgs, const std::vector<std::string>& sugArgs) {
    const std::string shaped = line(0, errArgs, sugArgs);
    return cat("M", shaped.substr(2));
}

// A line whose error and suggestion templates differ in index.
inline std::string lineAt(int errIndex, const std::vector<std::string>& errArgs, int sugIndex,
                          const std::vector<std::string>& sugArgs) {
    const std::string err = line(errIndex, errArgs, {});
    const std::string sug = line(sugIndex, {}, sugArgs);
    return cat(err.substr(0, err.find(" => ")), sug.substr(sug.find(" => ")));
}

// Lines joined into one issue summary.
inline std::string issue(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        if (!out.empty()) {
            out += " ; ";
        }
        out += l;
    }
    return out;
}

// The parts of a text: its first (unnumbered) text, then each "\n<n>、" line.
inline std::vector<std::string> splitNumbered(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    std::size_t pos = 0;
    while ((pos = text.find('\n', pos)) != std::string::npos) {
        std::size_t digits = pos + 1;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
            ++digits;
        }
        static const std::string MARK = "、";
        if (digits > pos + 1 && text.compare(digits, MARK.size(), MARK) == 0) {
            parts.push_back(text.substr(start, pos - start));
            start = digits + MARK.size();
            pos = start;
        } else {
            ++pos;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

inline std::string summary(const base::task::grammar::GrammarIssue& issue) {
    std::vector<std::string> errors = splitNumbered(issue.errorMsg);
    std::vector<std::string> suggestions = splitNumbered(issue.repairSuggestion);
    std::size_t first = errors.front().starts_with("CSR文件（") ? 1 : 0;
    std::vector<std::string> lines;
    for (std::size_t i = first; i < errors.size(); ++i) {
        lines.push_back(cat(errors[i], " => ", i < suggestions.size() ? suggestions[i] : std::string("?")));
    }
    return csrtest::issue(lines);
}

class CsrFile {
  public:
    CsrFile() { file_.model().dataMap.put("scannerNames", std::vector<std::string>{"Scanner"}); }

    base::task::grammar::GrammarFileContext& context() { return file_.context(); }
    void setScannerNames(const std::vector<std::string>& names) { file_.model().dataMap.put("scannerNames", names); }
    void setSouthRebuild(bool on) { file_.context().southRebuildBranch = on; }

    // Runs rule.validate(value) with key as the current object key (none when empty); the issues added.
    std::vector<base::task::grammar::GrammarIssue> runIssues(const base::task::grammar::ComplexCheckRule& rule,
                                                             const JsonValue& value,
                                                             const std::optional<std::string>& key) {
        const auto& issues = file_.context().issues();
        const std::size_t before = issues.size();
        file_.runValue(rule, value, key);
        return {issues.begin() + static_cast<std::ptrdiff_t>(before), issues.end()};
    }

    // The file is `content`; the rule gets the member at `path` ("Objects", "ManagementTopology",
    // "ManagementTopology/Anchor" or "Objects/<key>"), with the last segment as the object key.
    Issues run(const base::task::grammar::ComplexCheckRule& rule, const std::string& content, const std::string& path) {
        Issues out;
        for (const auto& issue : runRawIssues(rule, content, path)) {
            out.push_back(summary(issue));
        }
        return out;
    }
    // The whole texts "errorMsg => repairSuggestion" of the issues of run.
    Issues runWhole(const base::task::grammar::ComplexCheckRule& rule, const std::string& content,
                    const std::string& path) {
        Issues out;
        for (const auto& issue : runRawIssues(rule, content, path)) {
            out.push_back(cat(issue.errorMsg, " => ", issue.repairSuggestion));
        }
        return out;
    }

  private:
    std::vector<base::task::grammar::GrammarIssue> runRawIssues(const base::task::grammar::ComplexCheckRule& rule,
                                                                const std::string& content, const std::string& path) {
        file_.setContent(content);
        std::string key = path.substr(0, path.find('/'));
        JsonValue value = file_.context().fileContent.getJsonVal(key);
        std::size_t slash = path.find('/');
        while (slash != std::string::npos) {
            std::size_t next = path.find('/', slash + 1);
            key = path.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
            value = FastJsonObject(value).getJsonVal(key);
            slash = next;
        }
        return runIssues(rule, value, key);
    }

    test::CsrFile file_;
};

}  // namespace csrtest
