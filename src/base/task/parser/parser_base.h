#pragma once
// The interface every model file parser implements. Callers hold a ParserBase made by
// ParserStrategy::getFunc and drive it: a new batch id, cleanData, writeData, then readData page by page.
#include <string>

#include "base/task/parser/parser_context.h"
#include "base/util/domain/sql_context.h"
#include "base/util/kestrel_result.h"

namespace base::task::parser {

using base::util::KestrelResult;
using base::util::domain::SqlRow;

class ParserBase {
  public:
    virtual ~ParserBase() = default;

    // Removes the parse rows this parser would write (only the filtered files' rows under a filter).
    virtual KestrelResult<std::string> cleanData(ParserContext& context) = 0;
    // Parses the model files (only the filtered ones under a filter) and writes their rows stamped with
    // context.currentBatchId; (true, "success") when every insert went through.
    virtual KestrelResult<std::string> writeData(ParserContext& context) = 0;
    // Parses the filtered files again, replacing their rows.
    virtual KestrelResult<std::string> refreshData(ParserContext& context) = 0;
    // One page of rows of one parse table in Id order; count is the total of matching rows when paged.
    virtual KestrelResult<SqlRow> readData(ParserContext& context) = 0;
};

}  // namespace base::task::parser
