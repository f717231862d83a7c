#pragma once
// A CSR file "board.sr" under check for running one CSR rule at a time, on the shared rule-run driver
// (its echoing templates and its run helper): the file's "Objects", the CSR model data, the manifest
// and south-rebuild flags, and the expected texts of headed issues.
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/grammar_model_context.h"
#include "base/util/json/fast_json_array.h"
#include "support/rule_driver.h"

namespace csrtest {

using base::util::json::FastJsonObject;
using test::cat;
using Lines = std::vector<std::string>;
using Args = std::vector<std::string>;

inline constexpr char SR_FILE[] = "board.sr";

inline std::string joinArgs(const Args& args) {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            out += '|';
        }
        out += args[i];
    }
    return out;
}

// Echoed template lines: "E<i>:a|b", "S<i>:a|b", "M:a|b".
inline std::string e(int index, const Args& args = {}) {
    return cat("E", std::to_string(index), ":", joinArgs(args));
}
inline std::string s(int index, const Args& args = {}) {
    return cat("S", std::to_string(index), ":", joinArgs(args));
}
inline std::string m(const Args& args) {
    return cat("M:", joinArgs(args));
}

// The text of an issue opened by the CSR headings: the numbered (error, suggestion) lines under them.
inline std::string headed(const std::string& subject, const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string err = cat("CSR文件（", SR_FILE, "）中的", subject, "存在如下问题：");
    std::string sug = cat("对CSR文件（", SR_FILE, "）中的", subject, "进行如下修改：");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        err += cat("\n", std::to_string(i + 1), "、", lines[i].first);
        sug += cat("\n", std::to_string(i + 1), "、", lines[i].second);
    }
    return cat(err, " => ", sug);
}

// A rule entry whose templates echo their arguments; with mainCount >= 0 also a "mainErrorTemplate".
inline FastJsonObject echoConfig(const test::TemplateShape& shape, int mainCount = -1) {
    FastJsonObject config = test::echoConfig(shape, "csr");
    if (mainCount >= 0) {
        config.put("mainErrorTemplate", test::echoTemplate("M", mainCount));
    }
    return config;
}

class CsrFile {
  public:
    CsrFile() {
        file_.context().fileName = SR_FILE;
        setObjects("{}");
        for (const char* key : {"renamedFullPropsByClass", "propsByClass", "appsByClass", "propsByDevIntf",
                                "ddsChipInterfaces", "mdsClassesByName"}) {
            file_.model().dataMap.put(key, FastJsonObject());
        }
        file_.model().dataMap.put("scannerNames", base::util::json::FastJsonArray({"Scanner"}));
    }

    base::task::grammar::GrammarFileContext& context() { return file_.context(); }
    void setObjects(const std::string& objectsJson) { file_.setContent(cat(R"({"Objects": )", objectsJson, "}")); }
    void setModelData(const std::string& key, const std::string& json) { file_.setModelData(key, json); }
    void removeModelData(const std::string& key) { file_.model().dataMap.remove(key); }
    void setManifest(bool on) { file_.model().isManifest = on; }
    void setSouthRebuild(bool on) { file_.context().southRebuildBranch = on; }

    // Runs the rule on one object of "Objects" (by name) and returns the issue texts it added.
    Lines runObject(const base::task::grammar::ComplexCheckRule& rule, const std::string& name) {
        return file_.runValue(rule, file_.context().fileContent.getChild("Objects").getJsonVal(name), name);
    }
    // Runs the rule on a given object value under the object key name.
    Lines run(const base::task::grammar::ComplexCheckRule& rule, const std::string& objectJson,
              const std::string& name) {
        return file_.run(rule, objectJson, name);
    }
    // Runs the rule once on the whole "Objects", without an object key.
    Lines runObjects(const base::task::grammar::ComplexCheckRule& rule) {
        return file_.runValue(rule, file_.context().fileContent.getJsonVal("Objects"));
    }

  private:
    test::CsrFile file_;
};

}  // namespace csrtest
