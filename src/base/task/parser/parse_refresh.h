#pragma once
// The one refresh of a model's parse tables that both engines run before their rules read them.
#include <string>

#include "base/common/user.h"
#include "base/task/parser/parser_context.h"
#include "base/util/kestrel_result.h"

namespace base::task::parser {

// Re-parses context.modelName into context.currentBatchId with the model's parser (cleanData, then
// writeData; a clean that finds nothing is no failure). (true, "success") when both went through;
// otherwise (false, "Failed to refresh the parse data of <model>: <the parser's text>"), also for an
// exception and a model without parser. Files the parser skips land in context.failedFiles and are no
// failure of the refresh.
util::KestrelResult<std::string> refreshParseData(base::common::User& user, ParserContext& context);

}  // namespace base::task::parser
