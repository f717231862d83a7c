#pragma once
// The one refresh of a model's parse tables that both engines run before their rules read them.
#include <functional>
#include <memory>
#include <string>

#include "base/common/users/user.h"
#include "base/task/parser/parser_context.h"
#include "base/util/kestrel_result.h"

namespace base::task::parser {

// Re-parses context.modelName into context.currentBatchId with the model's parser (cleanData, then
// writeData; a clean that finds nothing is no failure). (true, "success") when both went through;
// otherwise (false, "Failed to refresh the parse data of <model>: <the parser's text>"), also for an
// exception and a model without parser. Files the parser skips land in context.failedFiles and are no
// failure of the refresh. A refresh of the whole model that ParseMemo finds current does not run.
util::KestrelResult<std::string> refreshParseData(base::common::users::User& user, ParserContext& context);

// Within one command-line run: the models whose parse tables were filled by a refresh of this run from files
// and folders that are still as that refresh read them, so that refreshing such a model again would write
// the same rows again (but for their batch). Only the run's own refreshes write parse tables, and each
// model's parser writes only its own rows. Refreshes of one model's tables take turns, so that whoever
// needs them next either finds them whole and current or refreshes them alone.
class ParseMemo {
  public:
    ParseMemo() = delete;

    // What refreshes remember lasts while the scope is open; without one nothing is remembered.
    class RunScope {
      public:
        RunScope();
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;
    };

    // True when the model's tables in that database hold a whole-model refresh of this run that no other
    // refresh of the model followed, and whose inputs are unchanged; false while a refresh of them runs.
    static bool current(const std::string& dbPath, const std::string& model);

    // Runs `refresh` (a refresh of the model's tables in that database: of the whole model, or of some of
    // its files) once no other refresh of them runs, and remembers, when it was of the whole model and
    // succeeded, what it read and what `context` (when given) then says the refresh wrote and skipped. With
    // skipCurrent, a whole-model refresh of tables that are current does not run: it answers (true,
    // "success") and puts those remembered file lists into `context`.
    static util::KestrelResult<std::string> track(const std::string& dbPath, const std::string& model, bool wholeModel,
                                                  const std::function<util::KestrelResult<std::string>()>& refresh,
                                                  bool skipCurrent = false, ParserContext* context = nullptr);
};

}  // namespace base::task::parser
