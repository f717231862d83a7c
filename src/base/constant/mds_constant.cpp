/*
 * Supplies the fixed lookup tables that describe MDS types, item files and path handling. Each
 * function keeps its table in a function-local static and returns a const reference, so callers
 * share one copy and initialisation is thread-safe. The tables complement one another: a type name
 * found in the basic types as "integer" has its limits in the integer ranges.
 */
#include "base/constant/mds_constant.h"

#include <limits>

#include "base/constant/kestrel_constant.h"

namespace base::constant {

// The eight sized integer names all become "integer", so sign and width are lost here;
// MDS_INTEGER_RANGE has the same eight names as keys and must gain an entry with any new one.
const ConstantMap<std::string>& MDS_BASIC_TYPES() {
    static const ConstantMap<std::string> TABLE{
        {"Boolean", "boolean"}, {"String", "string"}, {"S32", "integer"},   {"U32", "integer"},
        {"S64", "integer"},     {"U64", "integer"},   {"Double", "number"}, {"U8", "integer"},
        {"S8", "integer"},      {"U16", "integer"},   {"S16", "integer"},   {"Binary", "string"},
    };
    return TABLE;
}

const ConstantMap<std::string>& MDS_COMPLEX_TYPE() {
    static const ConstantMap<std::string> TABLE{
        {"Struct", "object"},
        {"Dictionary", "object"},
        {"Array", "array"},
        {"Enum", "string"},
    };
    return TABLE;
}

const ConstantMap<std::pair<std::int64_t, std::int64_t>>& MDS_INTEGER_RANGE() {
    using Limits64 = std::numeric_limits<std::int64_t>;
    // Bounds are signed 64-bit, so U64 stops at 2^63 - 1.
    static const ConstantMap<std::pair<std::int64_t, std::int64_t>> TABLE{
        {"S32", {-2147483648LL, 2147483647LL}},
        {"U32", {0, 4294967295LL}},
        {"S64", {Limits64::min(), Limits64::max()}},
        {"U64", {0, Limits64::max()}},
        {"U8", {0, 255}},
        {"S8", {-128, 127}},
        {"U16", {0, 65535}},
        {"S16", {-32768, 32767}},
    };
    return TABLE;
}

const std::vector<std::string>& MDS_PERSIST_TYPES() {
    static const std::vector<std::string> LIST{"PermanentPer",      "PoweroffPer",       "ResetPer",
                                               "TemporaryPer",      "PoweroffPerRetain", "ResetPerRetain",
                                               "TemporaryPerRetain"};
    return LIST;
}

const ConstantMap<std::string>& MDS_ITEMS() {
    static const ConstantMap<std::string> TABLE{
        {MDS_SERVICE, MDS_SERVICE_JSON},
        {MDS_MODEL, std::string("mds/") + MDS_MODEL + ".json"},
        {MDS_IPMI, std::string("mds/") + MDS_IPMI + ".json"},
        {MDS_TYPES, std::string("mds/") + MDS_TYPES + ".json"},
    };
    return TABLE;
}

const ConstantMap<std::string>& PATH_PATTERN_MAP() {
    static const ConstantMap<std::string> TABLE{
        {R"(\$\{[A-Za-z0-9\./_-]*\})", "*"},
        {R"(:[A-Za-z0-9\._-]*)", "*"},
        {R"(/[0-9]*/)", "/*/"},
    };
    return TABLE;
}

// The closing dot makes a fragment end at a name boundary: "bmc.dev" with its added dot matches
// "bmc.dev.", while "bmc.device." does not.
const std::vector<std::string>& MDB_ESCAPED_INTF() {
    static const std::vector<std::string> LIST{"bmc.dev.", "bmc.demo.", "bmc.vireo.Demo."};
    return LIST;
}

// The closing slash does the same for paths, so "/bmc/dev" matches once its slash is added and
// "/bmc/device" does not.
const std::vector<std::string>& MDB_ESCAPED_PATH() {
    static const std::vector<std::string> LIST{"/bmc/dev/", "/bmc/demo/", "/bmc/vireo/Example/", "/bmc/vireo/Demo/",
                                               "/bmc/dev.json/"};
    return LIST;
}

const std::vector<std::string>& PRODUCT_SR_IGNORED_FOLDERS() {
    static const std::vector<std::string> LIST{"temp", "test"};
    return LIST;
}

const ConstantMap<std::vector<std::string>>& MUX_PARENT_MAP() {
    static const ConstantMap<std::vector<std::string>> TABLE{
        {"JtagMux", {"JtagSwitch", "Anchor"}},
        {"I2cMux", {"Pca9544", "Pca9545", "Pca9548", "Chip", "Smc", "Anchor"}},
    };
    return TABLE;
}

}  // namespace base::constant
