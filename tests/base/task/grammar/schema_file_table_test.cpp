/*
 * Pins how a model and the south-rebuild flag lead to schema files, through both lookups of
 * SchemaFileTable. filesOf returns the whole list for a model, and fileFor picks one file, asking
 * a callback for the file type when the model has several. The first test compares the lists,
 * order included, and looks for each listed file on disk; the second counts the callback's calls.
 */
#include "base/task/grammar/schema_file_table.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace base::task::grammar {
namespace {

using constant::ModelName;

// The schema files a run of each model needs, the list the checker requires before it starts.
TEST(GrammarSchemaFiles, EveryModelListsTheFilesItsFilesAreCheckedWith) {
    struct Case {
        ModelName model;
        bool southRebuild;
        std::vector<std::string> files;
    };
    // csr appears twice because the flag swaps its file: csr_schema.json for false,
    // csr_south_rebuild_schema.json for true.
    const Case cases[] = {
        {ModelName::factory, false, {"factory_schema.json"}},
        {ModelName::mds,
         false,
         {"mds_service_schema.json", "mds_model_schema.json", "mds_ipmi_schema.json", "mds_types_schema.json"}},
        {ModelName::device_tree, false, {"device_tree_intf_schema.json"}},
        {ModelName::resource_tree, true, {"resource_tree_path_schema.json", "resource_tree_intf_schema.json"}},
        {ModelName::dds, false, {"dds_schema.json"}},
        {ModelName::csr, false, {"csr_schema.json"}},
        {ModelName::csr, true, {"csr_south_rebuild_schema.json"}},
        {ModelName::interface_mapping, false, {"interface_mapping_schema.json"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SchemaFileTable::filesOf(c.model, c.southRebuild), c.files) << c.model.toString();
        for (const std::string& file : c.files) {
            // Ties the table to the source tree: a schema renamed on disk fails here even though
            // the lists still match.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(KESTREL_SOURCE_DIR) / "data" /
                                                         "model_schema" / file))
                << file;
        }
    }
}

TEST(GrammarSchemaFiles, FileTypeIsAskedOnlyWhereTheModelHasSeveral) {
    int asked = 0;
    // The inner lambda copies type, since the parameter is gone by the time it runs, but shares
    // the counter by reference.
    const auto typeOf = [&asked](std::string type) {
        return [&asked, type] {
            ++asked;
            return type;
        };
    };
    EXPECT_EQ(SchemaFileTable::fileFor(ModelName::factory, false, typeOf("model")), "factory_schema.json");
    EXPECT_EQ(SchemaFileTable::fileFor(ModelName::csr, true, typeOf("")), "csr_south_rebuild_schema.json");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(SchemaFileTable::fileFor(ModelName::mds, false, typeOf("types")), "mds_types_schema.json");
    EXPECT_EQ(asked, 1);
    try {
        SchemaFileTable::fileFor(ModelName::mds, false, typeOf("Service"));
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid " + ModelName(ModelName::mds).toString() + " file type 'Service'");
    }
    // The refused type was asked for too, so the count goes from 1 to 2.
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace base::task::grammar
