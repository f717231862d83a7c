#pragma once
// Parser of the model "mds": flattens "mds/model.json", "mds/service.json" and "mds/types.json" of every
// repository of the user's current workspace into six parse tables.
//
// FilePath form of every table: the repository's working-copy path (as the user's repository map gives it)
// joined with the file's relative path, e.g. "/ws/app1/mds/model.json".
//   mds_model_class_parser, mds_model_intf_parser, mds_model_intf_path_parser, mds_model_prop_parser:
//     <repo>/mds/model.json
//   mds_service_required_parser: <repo>/mds/service.json
//   mds_types_parser:            <repo>/mds/types.json
// A filter selects files by DefaultParser::matchFilter on that form: cleanData deletes the selected files'
// rows in all six tables and writeData re-reads only those files.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/dao/parse_table/mds_model_class_parser_dao.h"
#include "base/dao/parse_table/mds_model_intf_parser_dao.h"
#include "base/dao/parse_table/mds_model_intf_path_parser_dao.h"
#include "base/dao/parse_table/mds_model_prop_parser_dao.h"
#include "base/dao/parse_table/mds_service_required_parser_dao.h"
#include "base/dao/parse_table/mds_service_types_parser_dao.h"
#include "base/task/parser/default_parser.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::parser {

class MdsParser : public DefaultParser {
  public:
    // File stems below "mds/" of a repository.
    static constexpr char MODEL[] = "model";
    static constexpr char SERVICE[] = "service";
    static constexpr char TYPES_JSON[] = "mds/types.json";

    explicit MdsParser(base::common::users::User& user);
    ~MdsParser() override = default;

    // Deletes the filtered files' rows of the six tables (every row with an empty filter). Returns the
    // first failing delete, else the last one's result.
    KestrelResult<std::string> cleanData(ParserContext& context) override;
    // (false, "work repo path is null") for a user without repository. Otherwise parses the filtered files of
    // every repository; a file that cannot be parsed is recorded in context.failedFiles and skipped.
    // Rows are written fileBatchSize() files at a time, one transaction per batch; a failing table insert
    // writes none of that batch's rows into that table.
    // (true, "success"), or (false, the first insert failure).
    KestrelResult<std::string> writeData(ParserContext& context) override;

  private:
    struct ClassColumns;
    struct ModelRows;
    // Classes of a model file whose rows are built and written together; a file of more is written in
    // chunks of this many.
    static constexpr std::size_t MODEL_CLASS_CHUNK = 256;
    // A chunk of such a file ends after the class that fills this many rows: the rows of 256 classes of
    // many properties each took several times the room of their part of the file's tree.
    static constexpr std::size_t MODEL_ROW_CHUNK = 2048;

    // Each reads one file and queues its rows for the next flushInserts; true when rows were queued (the
    // file counts towards the batch), false for a file skipped or recorded as failed.
    bool parseModelData(ParserContext& context, const std::string& repoPath, const std::string& repoName);
    bool parseServiceData(ParserContext& context, const std::string& repoPath, const std::string& repoName);
    bool parseTypesJson(ParserContext& context, const std::string& repoPath, const std::string& repoName);
    // The frame of the two above: reads the filtered file, a JSON object holding `key`, has `fill` make its
    // rows, and queues them for dao, noting the file in `files`. A file absent, empty or without the key is
    // skipped; one that fails to read or parse is recorded.
    bool parseKeyedFile(ParserContext& context, const std::string& filePath, const char* key,
                        const std::function<void(const base::util::json::FastJsonObject&, SqlContext&)>& fill,
                        const base::dao::BaseDao& dao, std::set<std::string>& files);

    static ClassColumns initClassColumns(const base::util::json::FastJsonObject& classObj, const std::string& className,
                                         const std::map<std::string, std::string>& regexPaths,
                                         const std::map<std::string, std::string>& plainPaths);
    static SqlRow initIntfPathMap(const ParserContext& context, const std::string& filePath,
                                  const std::string& className, const std::string& repoName,
                                  const base::util::json::FastJsonObject& classObj, const ClassColumns& columns);
    static SqlContext parseInterface(const ParserContext& context, const std::string& filePath,
                                     const std::string& className, const std::string& repoName,
                                     const base::util::json::FastJsonObject& classObj, const ClassColumns& columns);
    static SqlRow initIntfMap(const ParserContext& context, const std::string& filePath, const std::string& className,
                              const std::string& repoName, const ClassColumns& columns);
    static SqlContext parseProperties(const ParserContext& context, const std::string& filePath,
                                      const std::string& className, const std::string& repoName,
                                      const base::util::json::FastJsonObject& classObj);
    static SqlRow initPropMap(const ParserContext& context, const std::string& filePath, const std::string& className,
                              const std::string& repoName, const base::util::json::FastJsonObject& classObj);

    std::shared_ptr<base::dao::parse_table::MdsModelIntfParserDao> intfDao_;
    base::dao::parse_table::MdsModelClassParserDao classDao_;
    base::dao::parse_table::MdsModelIntfPathParserDao intfPathDao_;
    base::dao::parse_table::MdsModelPropParserDao propDao_;
    base::dao::parse_table::MdsServiceRequiredParserDao requiredDao_;
    base::dao::parse_table::MdsServiceTypesParserDao typesDao_;

    // Files written per reported table during writeData; emptied at its end.
    std::set<std::string> intfFiles_;
    std::set<std::string> propFiles_;
    std::set<std::string> intfPathFiles_;
    std::set<std::string> requiredFiles_;
    std::set<std::string> typesFiles_;
};

}  // namespace base::task::parser
