/*
 * Checks how a model name leads to a parser: text is resolved to a strategy value, and that value
 * supplies both a parser factory and the list of models it requires. The first test covers the
 * text lookup and the way back to text. The second takes each strategy through its factory and its
 * list, then does the same for the default strategy, whose parser is run far enough to answer with
 * an error message.
 */
#include "base/task/parser/parser_strategy.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/task/parser/csr_parser.h"
#include "base/task/parser/dds_parser.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/factory_parser.h"
#include "base/task/parser/mapping_parser.h"
#include "base/task/parser/mds_parser.h"
#include "base/task/parser/model_tree_parser.h"
#include "support/test_workspace.h"

namespace {

using namespace base::task::parser;
using Strings = std::vector<std::string>;

// Also true for a class derived from T, and false for a null parser, so a factory that returned
// nothing fails the check instead of crashing it.
template <typename T>
bool isA(const ParserBase* parser) {
    return dynamic_cast<const T*>(parser) != nullptr;
}

TEST(ParserStrategyTest, FindStrategyIsExactAndCaseSensitive) {
    struct Case {
        const char* text;
        ParserStrategy expected;
    };
    // Lookup neither folds case nor trims: "Factory" and "csr " both fall back to default_.
    const Case cases[] = {
        {"factory", ParserStrategy::factory},
        {"mds", ParserStrategy::mds},
        {"device_tree", ParserStrategy::device_tree},
        {"resource_tree", ParserStrategy::resource_tree},
        {"dds", ParserStrategy::dds},
        {"csr", ParserStrategy::csr},
        {"interface_mapping", ParserStrategy::interface_mapping},
        {"Factory", ParserStrategy::default_},
        {"csr ", ParserStrategy::default_},
        {"", ParserStrategy::default_},
        {"default", ParserStrategy::default_},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(DefaultParser::findStrategy(c.text) == c.expected) << c.text;
        // Fallback rows can't round-trip: "Factory" resolves to default_, whose text is "default".
        if (c.expected.value() != ParserStrategy::default_) {
            EXPECT_EQ(DefaultParser::findStrategy(c.text).toString(), c.text);
        }
    }
    EXPECT_EQ(ParserStrategy(ParserStrategy::default_).toString(), "default");
    EXPECT_FALSE(ParserStrategy(ParserStrategy::csr) == ParserStrategy(ParserStrategy::dds));
}

TEST(ParserStrategyTest, ParserAndRequiredModelsPerStrategy) {
    test::TestWorkspace ws;
    struct Case {
        ParserStrategy strategy;
        std::function<bool(const ParserBase*)> madeRightClass;
        Strings required;
    };
    // The lists are compared as vectors, so the order of the required models counts too.
    const Case cases[] = {
        {ParserStrategy::factory, isA<FactoryParser>, {"mds", "device_tree", "resource_tree", "dds"}},
        {ParserStrategy::mds, isA<MdsParser>, {"device_tree", "resource_tree"}},
        {ParserStrategy::device_tree, isA<DeviceTreeParser>, {"dds", "factory"}},
        {ParserStrategy::resource_tree, isA<ResourceTreeParser>, {"mds", "factory"}},
        {ParserStrategy::dds, isA<DdsParser>, {"device_tree", "factory", "csr"}},
        {ParserStrategy::csr, isA<CsrParser>, {"dds", "device_tree", "resource_tree", "mds"}},
        {ParserStrategy::interface_mapping, isA<IntfMappingParser>, {"resource_tree", "mds"}},
    };
    for (const Case& c : cases) {
        // Held until the end of the iteration, so the second object made below cannot reuse its
        // address.
        const std::unique_ptr<ParserBase> parser = c.strategy.getFunc(ws.user());
        EXPECT_TRUE(c.madeRightClass(parser.get())) << c.strategy.toString();
        EXPECT_EQ(c.strategy.getRequire(), c.required) << c.strategy.toString();
        // Every call makes a new object.
        EXPECT_NE(c.strategy.getFunc(ws.user()).get(), parser.get());
    }

    const ParserStrategy fallback = ParserStrategy::default_;
    EXPECT_TRUE(fallback.getRequire().empty());
    const std::unique_ptr<ParserBase> plain = fallback.getFunc(ws.user());
    ASSERT_NE(plain, nullptr);
    // Compares the exact dynamic type, where isA would also accept a subclass of DefaultParser.
    EXPECT_EQ(typeid(*plain), typeid(DefaultParser));
    ParserContext context(ws.user());
    // The model name becomes the start of the expected message.
    context.modelName = "unknown";
    EXPECT_EQ(plain->writeData(context).msg, "unknown writeData method is not implemented!");

    // The caller owns its copy of the list.
    Strings required = ParserStrategy(ParserStrategy::csr).getRequire();
    required.clear();
    EXPECT_EQ(ParserStrategy(ParserStrategy::csr).getRequire().size(), 4U);
}

}  // namespace
