/*
 * Answers both lookups by scanning one constant table, keeping the rows that match the model and
 * the branch kind. filesOf collects each such row, while fileFor stops at the first whose file
 * type fits.
 */
#include "base/task/grammar/schema_file_table.h"

#include <cstdint>
#include <stdexcept>

namespace base::task::grammar {

using constant::ModelName;

namespace {

enum class Branch : std::uint8_t { any, normal, southRebuild };
struct SchemaFileRow {
    ModelName::Value model;
    const char* fileType;
    Branch branch;
    const char* file;
};
// An empty fileType accepts the file at once, so a typed row of the same model placed after such a
// row would not be reached by fileFor. A model that differs by branch needs a row for each kind,
// as csr has.
constexpr SchemaFileRow SCHEMA_FILES[] = {
    {ModelName::factory, "", Branch::any, "factory_schema.json"},
    {ModelName::mds, "service", Branch::any, "mds_service_schema.json"},
    {ModelName::mds, "model", Branch::any, "mds_model_schema.json"},
    {ModelName::mds, "ipmi", Branch::any, "mds_ipmi_schema.json"},
    {ModelName::mds, "types", Branch::any, "mds_types_schema.json"},
    {ModelName::device_tree, "", Branch::any, "device_tree_intf_schema.json"},
    {ModelName::resource_tree, "Path", Branch::any, "resource_tree_path_schema.json"},
    {ModelName::resource_tree, "Interface", Branch::any, "resource_tree_intf_schema.json"},
    {ModelName::dds, "", Branch::any, "dds_schema.json"},
    {ModelName::csr, "", Branch::normal, "csr_schema.json"},
    {ModelName::csr, "", Branch::southRebuild, "csr_south_rebuild_schema.json"},
    {ModelName::interface_mapping, "", Branch::any, "interface_mapping_schema.json"},
};

bool onBranch(Branch branch, bool southRebuild) {
    // For a row that is not any, both sides must agree: normal with southRebuild false compares
    // false to false and matches.
    return branch == Branch::any || (branch == Branch::southRebuild) == southRebuild;
}

}  // namespace

std::vector<std::string> SchemaFileTable::filesOf(ModelName model, bool southRebuild) {
    std::vector<std::string> files;
    for (const SchemaFileRow& row : SCHEMA_FILES) {
        if (row.model == model.value() && onBranch(row.branch, southRebuild)) {
            files.emplace_back(row.file);
        }
    }
    return files;
}

std::string SchemaFileTable::fileFor(ModelName model, bool southRebuild, const std::function<std::string()>& fileType) {
    bool typed = false;
    std::string type;
    for (const SchemaFileRow& row : SCHEMA_FILES) {
        if (row.model != model.value() || !onBranch(row.branch, southRebuild)) {
            continue;
        }
        if (*row.fileType == '\0') {
            return row.file;
        }
        // The callback runs at the first typed row and its result is reused: an mds "ipmi" file
        // passes three rows with one call. A flag is kept because the type itself may be empty.
        if (!typed) {
            typed = true;
            type = fileType();
        }
        if (type == row.fileType) {
            return row.file;
        }
    }
    // Separates a model with typed rows but no match from one with no rows. The comparison is
    // exact, so "path" fails for resource_tree, whose row says "Path".
    if (typed) {
        throw std::runtime_error("Invalid " + model.toString() + " file type '" + type + "'");
    }
    return "";
}

}  // namespace base::task::grammar
