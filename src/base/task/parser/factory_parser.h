#pragma once
// Parser of the model "factory": one row of factory_parser_table per factory rule of "mds/factory.json"
// of every repository of the user's current workspace.
//
// FilePath form: the repository's working-copy path (as the user's repository map gives it) joined with
// "mds/factory.json", e.g. "/ws/app1/mds/factory.json". A filter selects files by
// DefaultParser::matchFilter on that form, in the inherited cleanData and in writeData alike.
#include <memory>
#include <string>

#include "base/common/users/user.h"
#include "base/dao/parse_table/factory_parser_dao.h"
#include "base/task/parser/default_parser.h"

namespace base::task::parser {

class FactoryParser : public DefaultParser {
  public:
    explicit FactoryParser(base::common::users::User& user);
    ~FactoryParser() override = default;

    // (false, "work repo path is null") for a user without repository. Otherwise parses the filtered
    // factory files; a file that cannot be parsed is recorded in context.failedFiles and skipped. Every
    // filtered file path is reported under "FactoryParserDao", present or not. Rows are written
    // fileBatchSize() files at a time, one transaction per batch.
    // (true, "success"), or (false, the first insert failure).
    KestrelResult<std::string> writeData(ParserContext& context) override;

  private:
    // Parses one file and queues its rows for the next flushInserts; true when they were queued (the file
    // counts towards the batch), false for a missing file or one recorded as failed.
    bool parseData(ParserContext& context, const std::string& filePath, const std::string& repoName);

    std::shared_ptr<base::dao::parse_table::FactoryParserDao> factoryDao_;
};

}  // namespace base::task::parser
