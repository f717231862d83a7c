/*
 * Maps each strategy to its wire text, its parser and the models its checks depend on. All three
 * members work from the same enum, so a new value needs an entry in each of them.
 */
#include "base/task/parser/parser_strategy.h"

#include <array>

#include "base/task/parser/csr_parser.h"
#include "base/task/parser/dds_parser.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/factory_parser.h"
#include "base/task/parser/mapping_parser.h"
#include "base/task/parser/mds_parser.h"
#include "base/task/parser/model_tree_parser.h"

namespace base::task::parser {

const std::string& ParserStrategy::toString() const {
    // Indexed by the enum value, so the order must match the declaration of Value: csr is 5 and
    // yields "csr".
    static const std::array<std::string, 8> TEXTS = {"factory", "mds", "device_tree",       "resource_tree",
                                                     "dds",     "csr", "interface_mapping", "default"};
    return TEXTS[value_];
}

std::unique_ptr<ParserBase> ParserStrategy::getFunc(base::common::users::User& user) const {
    switch (value_) {
        case factory:
            return std::make_unique<FactoryParser>(user);
        case mds:
            return std::make_unique<MdsParser>(user);
        case device_tree:
            return std::make_unique<DeviceTreeParser>(user);
        case resource_tree:
            return std::make_unique<ResourceTreeParser>(user);
        case dds:
            return std::make_unique<DdsParser>(user);
        case csr:
            return std::make_unique<CsrParser>(user);
        case interface_mapping:
            return std::make_unique<IntfMappingParser>(user);
        // Leaves the switch for the DefaultParser below; refreshParseData rejects this strategy
        // before it gets here.
        case default_:
            break;
    }
    return std::make_unique<DefaultParser>(user);
}

// The lists form circles (factory needs mds, mds needs resource_tree, resource_tree needs
// factory), so code that follows them must remember which models it has visited.
std::vector<std::string> ParserStrategy::getRequire() const {
    switch (value_) {
        case factory:
            return {"mds", "device_tree", "resource_tree", "dds"};
        case mds:
            return {"device_tree", "resource_tree"};
        case device_tree:
            return {"dds", "factory"};
        case resource_tree:
            return {"mds", "factory"};
        case dds:
            return {"device_tree", "factory", "csr"};
        case csr:
            return {"dds", "device_tree", "resource_tree", "mds"};
        case interface_mapping:
            return {"resource_tree", "mds"};
        case default_:
            break;
    }
    return {};
}

}  // namespace base::task::parser
