/*
 * Fills six parse tables from the model, service and types JSON files of the user's repositories,
 * and deletes the rows of the files a filter selects. writeData runs three parsers per repository;
 * each tells by its return value whether it queued a file, and that count decides when a batch is
 * flushed. The model parser builds the rows of four tables class by class, while the service and
 * types parsers share parseKeyedFile and differ in the callback that fills the rows. Files taken
 * in are noted in one set per reported table, and the sets are handed on after the last flush. A
 * file that cannot be parsed is recorded as failed and the run continues.
 */
#include "base/task/parser/mds_parser.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string_view>
#include <utility>
#include <vector>

#include "base/common/model_class_path.h"
#include "base/common/repos/repo_path_util.h"
#include "base/common/users/session_controller.h"
#include "base/dao/base_dao.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/document_store.h"
#include "base/util/json/json_writer.h"
#include "base/util/string_util.h"

namespace base::task::parser {

using base::util::files::FileOperate;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonKind;

namespace {

// The member's text; "" when absent. A present member of another kind fails like every required read.
std::string optString(const FastJsonObject& obj, std::string_view key) {
    return obj.hasKey(key) ? obj.getString(key) : std::string();
}

// "[" + the JSON texts of the items joined by ", " + "]".
std::string privilegeText(const FastJsonObject& classObj) {
    // A class without privileges gets the text of an empty list, so the column is never left
    // empty.
    if (!classObj.hasKey("privilege")) {
        return "[]";
    }
    const FastJsonArray items = classObj.getFastJsonArray("privilege");
    // Each item keeps its JSON form, quotes included: the items "a" and "b" give ["a", "b"].
    return base::util::joinList(items | std::views::transform([](const base::util::json::JsonValue& item) {
                                    return base::util::json::toCompactJson(item);
                                }));
}

std::string joinPath(const std::string& repoPath, const std::string& relative) {
    // The second part must be relative: joining an absolute path with "/" would discard the
    // repository path.
    return (std::filesystem::path(repoPath) / relative).string();
}

// The file's text; "" when the file is missing. A link is never read through: it could lead
// anywhere outside the repository; anything else that is no regular file is noted as unread.
std::string readIfExists(const std::string& filePath) {
    // The callers take empty text as "nothing to parse", so a missing file, a link and an empty
    // file are all skipped without being recorded as failed.
    if (!FileOperate::isRegularFileNoFollow(filePath)) {
        return {};
    }
    return FileOperate::readFile(filePath);
}

// The object the run's store holds for the file (the grammar part parsed it already), so a big file is not
// held twice; nullopt when it holds none or the file is not a valid object: the plain read then reports it.
std::optional<FastJsonObject> storedModel(const std::string& filePath) {
    // No store is active for this run, so the caller has to read the file itself.
    if (base::util::json::DocumentStore::current() == nullptr) {
        return std::nullopt;
    }
    const base::util::files::LinkStat stat = FileOperate::linkStat(filePath);
    // The store is asked with the size and modification time found here, so a file whose time is
    // flagged as too large cannot be looked up. Links drop out at this point too, in line with
    // readIfExists.
    if (!stat.isRegular() || stat.timeTooLarge) {
        return std::nullopt;
    }
    try {
        const auto document = base::util::json::DocumentStore::read(filePath, stat.size, stat.modified, true);
        // An invalid document falls through to nullopt, so that the caller's own parse produces
        // the failure record.
        if (document->validJson) {
            return document->json;
        }
    } catch (const std::exception&) {
        // The plain read meets it again and reports it.
    }
    return std::nullopt;
}

void addRow(SqlContext& rows, SqlRow&& row) {
    rows.appendInsert(std::move(row));
}

}  // namespace

// The columns every interface and interface-path row of a class shares.
struct MdsParser::ClassColumns {
    // The three table columns hold the class's own texts, empty when the class lacks the member.
    std::string tableName;
    std::string tableType;
    std::string tableLocation;
    // The class's entry in the plain path map, or its own "path" text when the map has none.
    std::string interfacePath;
    // The same path in its regex form, or a copy of interfacePath when the regex map has no entry.
    std::string newIntfPath;
    std::string privilege;
};

MdsParser::MdsParser(base::common::users::User& user)
    : DefaultParser(user),
      intfDao_(std::make_shared<base::dao::parse_table::MdsModelIntfParserDao>(user)),
      classDao_(user),
      intfPathDao_(user),
      propDao_(user),
      requiredDao_(user),
      typesDao_(user) {
    // Both pointers own the same object, which is why the interface table's DAO is held by a
    // shared pointer while the other five are plain members.
    mainDao = intfDao_;
}

// Runs all six deletes whatever their results. The first failure is returned; without one it is
// the result of the last delete, that of the interface table, so the order of the list matters for
// the answer.
KestrelResult<std::string> MdsParser::cleanData(ParserContext& context) {
    const std::vector<const base::dao::BaseDao*> daos = {&propDao_,  &requiredDao_, &intfPathDao_,
                                                         &typesDao_, &classDao_,    intfDao_.get()};
    std::optional<KestrelResult<std::string>> firstFailure;
    KestrelResult<std::string> last(true, "success");
    auto deleteAll = [&] {
        for (const base::dao::BaseDao* dao : daos) {
            last = deleteFiltered(*dao, context);
            // A false errorCode means the delete failed. It does not end the loop, and later
            // failures do not replace the first.
            if (!last.errorCode && !firstFailure) {
                firstFailure = last;
            }
        }
    };
    try {
        // One commit for the six tables; a failing delete still undoes only itself.
        base::dao::runInTransaction(user.currentWorkspaceDbPath(), [&](sqlite3*) { deleteAll(); });
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    return firstFailure ? *firstFailure : last;
}

KestrelResult<std::string> MdsParser::writeData(ParserContext& context) {
    const base::common::users::RepoPathMap repos =
        base::common::users::SessionController::getUserRepoPaths(context.user);
    // Having no repository is a failure of the run, and it is returned before any state is reset.
    if (repos.empty()) {
        return {false, "work repo path is null"};
    }
    resetWriteState();
    // The sets are cleared at both ends of the run, so files noted by a run that ended in an
    // exception are not reported again here.
    intfFiles_.clear();
    propFiles_.clear();
    intfPathFiles_.clear();
    requiredFiles_.clear();
    typesFiles_.clear();
    // The rows of a batch of files share one commit instead of one commit per insert.
    std::size_t queuedFiles = 0;
    const std::size_t batch = fileBatchSize();
    // Counts the files that queued rows, not the files visited. The parser has returned by then,
    // so a file's own rows belong to the flush it triggers: with a batch of 2, the results true,
    // false, true flush after the third call. The batch size must not be 0.
    auto fileQueued = [&](bool queued) {
        if (queued && ++queuedFiles % batch == 0) {
            flushInserts();
        }
    };
    for (const auto& [repoName, repoPath] : repos) {
        fileQueued(parseModelData(context, repoPath, repoName));
        fileQueued(parseServiceData(context, repoPath, repoName));
        fileQueued(parseTypesJson(context, repoPath, repoName));
    }
    // Writes the rows of the last, incomplete batch before the files are reported.
    flushInserts();
    formatFileInsertDao(intfDao_->toString(), intfFiles_, context);
    formatFileInsertDao(typesDao_.toString(), typesFiles_, context);
    formatFileInsertDao(propDao_.toString(), propFiles_, context);
    formatFileInsertDao(intfPathDao_.toString(), intfPathFiles_, context);
    formatFileInsertDao(requiredDao_.toString(), requiredFiles_, context);
    intfFiles_.clear();
    propFiles_.clear();
    intfPathFiles_.clear();
    requiredFiles_.clear();
    typesFiles_.clear();
    return writeResult();
}

// The rows of some classes of one model file, per table.
struct MdsParser::ModelRows {
    SqlContext intfPathRows;
    SqlContext classRows;
    // Interface and property rows keep one context per class and so become one insert per class,
    // while the path and class rows of all classes share a single context each.
    std::vector<SqlContext> intfRowsPerClass;
    std::vector<SqlContext> propRowsPerClass;
    // Together with the row count, this tells the chunked path when to write; queueRows sets both
    // back to 0.
    std::size_t classes = 0;
    std::size_t rows = 0;  // of every table
};

// Loads the model, derives the paths of its classes, then builds and queues the rows. A
// filtered-out, missing or empty file returns false without a failure record; a bad one is
// recorded first. True means that rows were handed to the queue, also when the chunked path has
// flushed them already.
bool MdsParser::parseModelData(ParserContext& context, const std::string& repoPath, const std::string& repoName) {
    const std::string filePath = joinPath(repoPath, std::string("mds/") + MODEL + ".json");
    if (!matchFilter(filePath, context)) {
        return false;
    }
    FastJsonObject model;
    std::map<std::string, std::string> regexPaths;
    std::map<std::string, std::string> plainPaths;
    try {
        if (std::optional<FastJsonObject> stored = storedModel(filePath)) {
            model = std::move(*stored);
        } else {
            const std::string text = readIfExists(filePath);
            if (text.empty()) {
                return false;
            }
            auto [ok, parsed] = FastJsonObject::tryParse(text);
            // tryParse reports bad text through its flag instead of an exception, so this case
            // needs a record of its own beside the catch below.
            if (!ok) {
                recordFileFailure(context, filePath, "invalid json object");
                return false;
            }
            model = std::move(parsed);
        }
        if (model.isEmpty()) {
            return false;
        }
        // Worked out once for the whole model; initClassColumns then looks up each class by name.
        regexPaths = base::common::getPathsFromModel(model, repoName, true);
        plainPaths = base::common::getPathsFromModel(model, repoName, false);
    } catch (const std::exception& e) {
        recordFileFailure(context, filePath, e.what());
        return false;
    }
    // Set by addClass while the rows are built and read by noteFile at the end, so they describe
    // the whole file and not a single chunk.
    bool hasInterfaces = false;
    bool hasProperties = false;
    // The first row of a context is its `insert`, further ones move all into `insertBatch`.
    const auto rowsOf = [](const SqlContext& rows) {
        return rows.insertBatch.empty() ? (rows.insert.empty() ? 0 : 1) : rows.insertBatch.size();
    };
    // Adds the rows of one class to the given set and keeps its counters. An exception can leave
    // the set half filled, so a caller must then drop it. A class with 3 interfaces and 4
    // properties counts 9 rows: 3, 4, one path row and one class row.
    auto addClass = [&](ModelRows& rows, const std::string& className, const FastJsonObject& classObj) {
        // The presence of the member decides, not its kind: an empty or non-object "interfaces"
        // still gives a path row and one interface row.
        if (classObj.hasKey("interfaces")) {
            hasInterfaces = true;
            const ClassColumns columns = initClassColumns(classObj, className, regexPaths, plainPaths);
            addRow(rows.intfPathRows, initIntfPathMap(context, filePath, className, repoName, classObj, columns));
            rows.intfRowsPerClass.push_back(parseInterface(context, filePath, className, repoName, classObj, columns));
            rows.rows += 1 + rowsOf(rows.intfRowsPerClass.back());
        }
        if (classObj.hasKey("properties")) {
            hasProperties = true;
            rows.propRowsPerClass.push_back(parseProperties(context, filePath, className, repoName, classObj));
            rows.rows += rowsOf(rows.propRowsPerClass.back());
        }
        addRow(rows.classRows, SqlRow{{"BatchId", context.currentBatchId},
                                      {"FilePath", filePath},
                                      {"AppName", repoName},
                                      {"ClassName", className},
                                      {"ClassData", classObj.toString()}});
        ++rows.classes;
        ++rows.rows;
    };
    auto queueRows = [&](ModelRows& rows) {
        for (SqlContext& classRows : rows.intfRowsPerClass) {
            queueInsert(*intfDao_, std::move(classRows));
        }
        for (SqlContext& classRows : rows.propRowsPerClass) {
            queueInsert(propDao_, std::move(classRows));
        }
        queueInsert(intfPathDao_, std::move(rows.intfPathRows));
        queueInsert(classDao_, std::move(rows.classRows));
        // The contexts have been moved from and the counters still hold the old chunk; a fresh
        // object makes the set usable for the next one.
        rows = ModelRows();
    };
    auto noteFile = [&] {
        if (hasInterfaces) {
            intfFiles_.insert(filePath);
        }
        if (hasProperties) {
            propFiles_.insert(filePath);
        }
        // Noted for a written model even when none of its classes has interfaces, unlike the two
        // sets above.
        intfPathFiles_.insert(filePath);
    };

    if (static_cast<std::size_t>(model.size()) <= MODEL_CLASS_CHUNK) {
        // Every row of the file is built before any is queued, so a bad file leaves no rows behind.
        ModelRows rows;
        try {
            for (const auto& [className, classObj] : model) {
                addClass(rows, className, classObj);
            }
        } catch (const std::exception& e) {
            recordFileFailure(context, filePath, e.what());
            return false;
        }
        queueRows(rows);
        noteFile();
        return true;
    }
    // A big file's classes are first read once without keeping their rows, so that a bad one fails the file
    // before anything of it is written; then it is written a chunk of classes at a time (up to the class that
    // fills MODEL_ROW_CHUNK rows), each chunk in a commit of its own: neither its rows nor the database pages
    // they fill are ever all held at once. The rows queued before it are written first, so every table keeps
    // the order of its rows.
    try {
        for (const auto& [className, classObj] : model) {
            // A new set for each class, released at the end of the step, so this pass holds the
            // rows of one class at a time. It also sets hasInterfaces and hasProperties.
            ModelRows trial;
            addClass(trial, className, classObj);
        }
    } catch (const std::exception& e) {
        recordFileFailure(context, filePath, e.what());
        return false;
    }
    flushInserts();
    try {
        ModelRows rows;
        for (const auto& [className, classObj] : model) {
            addClass(rows, className, classObj);
            // Equality is enough for the classes, which grow by one and restart at 0 after a
            // write. One class can add many rows at once and jump past the limit, hence the ">="
            // for the rows.
            if (rows.classes == MODEL_CLASS_CHUNK || rows.rows >= MODEL_ROW_CHUNK) {
                queueRows(rows);
                flushInserts();
            }
        }
        // Takes the classes left since the last full chunk; there are none when the last class
        // happened to fill one.
        queueRows(rows);
        flushInserts();
    } catch (const std::exception& e) {
        recordFileFailure(context, filePath, e.what());
        return false;
    }
    // Reached after the last chunk was written, so a file that failed on the way is not noted.
    noteFile();
    return true;
}

// Gathers once per class what the path row and all interface rows repeat. A class with the path
// "/a" that neither map contains gets "/a" in both path columns; if just the plain map has it,
// both take the plain map's value.
MdsParser::ClassColumns MdsParser::initClassColumns(const FastJsonObject& classObj, const std::string& className,
                                                    const std::map<std::string, std::string>& regexPaths,
                                                    const std::map<std::string, std::string>& plainPaths) {
    ClassColumns columns;
    columns.tableName = optString(classObj, "tableName");
    columns.tableType = optString(classObj, "tableType");
    columns.tableLocation = optString(classObj, "tableLocation");
    const std::string written = optString(classObj, "path");
    const auto plain = plainPaths.find(className);
    columns.interfacePath = plain != plainPaths.end() ? plain->second : written;
    const auto pattern = regexPaths.find(className);
    // Falls back to the value chosen just above, so interfacePath has to be set first.
    columns.newIntfPath = pattern != regexPaths.end() ? pattern->second : columns.interfacePath;
    columns.privilege = privilegeText(classObj);
    return columns;
}

// Gives the single path row of a class. IntfList holds the whole "interfaces" object as JSON text,
// or "{}" when that member is of another kind.
SqlRow MdsParser::initIntfPathMap(const ParserContext& context, const std::string& filePath,
                                  const std::string& className, const std::string& repoName,
                                  const FastJsonObject& classObj, const ClassColumns& columns) {
    const std::string intfList =
        classObj.hasKey("interfaces", JsonKind::Object) ? classObj.getChild("interfaces").toJsonString() : "{}";
    return SqlRow{{"BatchId", context.currentBatchId},
                  {"FilePath", filePath},
                  {"AppName", repoName},
                  {"ClassName", className},
                  {"TableName", columns.tableName},
                  {"TableType", columns.tableType},
                  {"TableLocation", columns.tableLocation},
                  {"InterfacePath", columns.interfacePath},
                  {"NewIntfPath", columns.newIntfPath},
                  {"privilege", columns.privilege},
                  {"IntfList", intfList}};
}

// Gives one row per interface. A class whose "interfaces" is empty or no object still gets one row
// with empty interface columns, so the context returned is never empty and the class stays visible
// in the table.
SqlContext MdsParser::parseInterface(const ParserContext& context, const std::string& filePath,
                                     const std::string& className, const std::string& repoName,
                                     const FastJsonObject& classObj, const ClassColumns& columns) {
    const FastJsonObject interfaces =
        classObj.hasKey("interfaces", JsonKind::Object) ? classObj.getChild("interfaces") : FastJsonObject();
    SqlContext rows;
    if (interfaces.isEmpty()) {
        // Sets the same columns as the regular rows below, with empty text for the three that
        // describe an interface.
        SqlRow row = initIntfMap(context, filePath, className, repoName, columns);
        row["IntfName"] = "";
        row["IntfType"] = "";
        row["IntfJson"] = "";
        addRow(rows, std::move(row));
        return rows;
    }
    for (const auto& [intfName, intfObj] : interfaces) {
        SqlRow row = initIntfMap(context, filePath, className, repoName, columns);
        row["IntfName"] = intfName;
        row["IntfType"] = "properties";
        // Stores just the "properties" member of the interface, not the interface as a whole;
        // without that member the text is empty.
        row["IntfJson"] = intfObj.hasKey("properties") ? intfObj.getChild("properties").toJsonString() : "";
        addRow(rows, std::move(row));
    }
    return rows;
}

// Holds what all interface rows of a class have in common; parseInterface adds IntfName, IntfType
// and IntfJson, so a row is not complete before that.
SqlRow MdsParser::initIntfMap(const ParserContext& context, const std::string& filePath, const std::string& className,
                              const std::string& repoName, const ClassColumns& columns) {
    return SqlRow{{"BatchId", context.currentBatchId},
                  {"FilePath", filePath},
                  {"ClassName", className},
                  {"AppName", repoName},
                  {"TableName", columns.tableName},
                  {"TableType", columns.tableType},
                  {"TableLocation", columns.tableLocation},
                  {"InterfacePath", columns.interfacePath},
                  {"NewIntfPath", columns.newIntfPath},
                  {"privilege", columns.privilege}};
}

// Works like parseInterface: one row per property, or a single row with empty DataKey and
// DataValue when there is none. Two properties give two rows that differ in these two columns
// alone.
SqlContext MdsParser::parseProperties(const ParserContext& context, const std::string& filePath,
                                      const std::string& className, const std::string& repoName,
                                      const FastJsonObject& classObj) {
    const FastJsonObject properties =
        classObj.hasKey("properties", JsonKind::Object) ? classObj.getChild("properties") : FastJsonObject();
    // The class columns are read even when no row results, so a malformed class fails either way.
    const SqlRow classColumns = initPropMap(context, filePath, className, repoName, classObj);
    SqlContext rows;
    if (properties.isEmpty()) {
        SqlRow row = classColumns;
        row["DataKey"] = "";
        row["DataValue"] = "";
        addRow(rows, std::move(row));
        return rows;
    }
    for (const auto& [propName, propObj] : properties) {
        // Copies the columns read once above instead of reading the class again for every
        // property.
        SqlRow row = classColumns;
        row["DataKey"] = propName;
        // The whole property object is stored, whereas an interface row keeps just one member of
        // its object.
        row["DataValue"] = propObj.toJsonString();
        addRow(rows, std::move(row));
    }
    return rows;
}

// Reads the table columns from the class itself and not from ClassColumns, because addClass builds
// those for classes with interfaces only, and a class may have properties alone.
SqlRow MdsParser::initPropMap(const ParserContext& context, const std::string& filePath, const std::string& className,
                              const std::string& repoName, const FastJsonObject& classObj) {
    return SqlRow{{"BatchId", context.currentBatchId},
                  {"FilePath", filePath},
                  {"ClassName", className},
                  {"AppName", repoName},
                  {"Descript", optString(classObj, "description")},
                  {"TableName", optString(classObj, "tableName")},
                  {"TableType", optString(classObj, "tableType")},
                  {"TableLocation", optString(classObj, "tableLocation")}};
}

// The common path of the service and types files: filter, read, parse, check the key, fill, queue.
// It returns true when the rows were handed to queueInsert. A missing or empty file and a document
// without the key give false and are no failures; an exception on the way records the file as
// failed.
bool MdsParser::parseKeyedFile(ParserContext& context, const std::string& filePath, const char* key,
                               const std::function<void(const FastJsonObject&, SqlContext&)>& fill,
                               const base::dao::BaseDao& dao, std::set<std::string>& files) {
    if (!matchFilter(filePath, context)) {
        return false;
    }
    // Local until fill has finished, so an exception halfway through drops the rows built so far
    // and nothing of the file is queued.
    SqlContext rows;
    try {
        const std::string text = readIfExists(filePath);
        if (text.empty()) {
            return false;
        }
        const FastJsonObject doc(text);
        if (!doc.hasKey(key)) {
            return false;
        }
        fill(doc, rows);
    } catch (const std::exception& e) {
        recordFileFailure(context, filePath, e.what());
        return false;
    }
    // Noted even when fill added no rows: the file was read and had the key.
    files.insert(filePath);
    queueInsert(dao, std::move(rows));
    return true;
}

bool MdsParser::parseServiceData(ParserContext& context, const std::string& repoPath, const std::string& repoName) {
    const std::string filePath = joinPath(repoPath, std::string("mds/") + SERVICE + ".json");
    // Captures by reference, which holds because parseKeyedFile calls the function before it
    // returns and does not keep it.
    const auto fill = [&](const FastJsonObject& service, SqlContext& rows) {
        const FastJsonArray required = service.getFastJsonArray("required");
        std::int64_t index = 0;
        for (const base::util::json::JsonValue& item : required) {
            // An entry that is no object throws here and fails the whole file, while an object
            // without "path" or "interface" is merely passed over.
            const FastJsonObject entry(item);
            if (!entry.hasKey("path") || !entry.hasKey("interface")) {
                continue;
            }
            const std::string path = entry.getString("path");
            addRow(rows, SqlRow{{"BatchId", context.currentBatchId},
                                {"FilePath", filePath},
                                {"AppName", repoName},
                                {"RequireIndex", std::to_string(index)},
                                {"InterfacePath", path},
                                {"NewIntfPath", base::common::repos::translatePath(path, true)},
                                {"IntfName", entry.getString("interface")},
                                {"IntfDesc", entry.getString("description", false)}});
            // Counts the entries kept, from 0, and not their places in the array: if the second of
            // three entries has no path, the first and third get 0 and 1.
            ++index;
        }
    };
    return parseKeyedFile(context, filePath, "required", fill, requiredDao_, requiredFiles_);
}

bool MdsParser::parseTypesJson(ParserContext& context, const std::string& repoPath, const std::string& repoName) {
    const std::string filePath = joinPath(repoPath, TYPES_JSON);
    const auto fill = [&](const FastJsonObject& types, SqlContext& rows) {
        // Gives one row per top-level member of the document passed in, with the member's name and
        // its JSON text. A member that getChild rejects fails the file as a whole.
        for (const std::string& defName : types.getKeys()) {
            addRow(rows, SqlRow{{"BatchId", context.currentBatchId},
                                {"FilePath", filePath},
                                {"AppName", repoName},
                                {"DefName", defName},
                                {"DefsData", types.getChild(defName).toJsonString()}});
        }
    };
    return parseKeyedFile(context, filePath, "defs", fill, typesDao_, typesFiles_);
}

}  // namespace base::task::parser
