/*
 * Keeps two fixed tables, one from a category to its class names and one from a category to its
 * show type, with the lookups that read them. A class name is turned into a category by searching
 * the lists of the first table, and that category is then the key into the second. Each table is a
 * local static, built on the first call and shared by the later ones.
 */
#include "base/common/csr_object_category.h"

#include <algorithm>

namespace base::common {

// TEXTS is indexed by the numeric value, so its order must follow the enum: file is 0, dir is 1. A
// new enumerator needs its text at the same position, or the index runs past the array.
const std::string& CSR_SHOW_TYPE::toString() const {
    static const std::string TEXTS[] = {"file", "dir"};
    return TEXTS[value_];
}

std::optional<CSR_SHOW_TYPE> CSR_SHOW_TYPE::fromString(std::string_view text) {
    if (text == "file") {
        return CSR_SHOW_TYPE(file);
    }
    if (text == "dir") {
        return CSR_SHOW_TYPE(dir);
    }
    return std::nullopt;
}

const constant::ConstantMap<std::vector<std::string>>& CSR_TYPE_MODEL_MAP() {
    static const constant::ConstantMap<std::vector<std::string>> TABLE{
        {"Bus", {"Jtag", "JtagOverGpio", "JtagOverLocalBus", "Gpio", "Drabus", "I2c", "Adc", "Can", "LocalBus"}},
        {"Chip",
         {"Chip", "Eeprom", "Lm75", "Pca9545", "Smc", "Pca9555", "Cpld", "JtagSwitch", "CpldRegister", "CanbusChip",
          "Vrd", "Ads78", "Pca9544", "Pca9548"}},
        {"Connector",
         {"Connector", "PCIeConnector", "PCIESorrelConnector", "PsuConnector", "SorrelConnector", "UBCPortConnector",
          "IEUPortConnector"}},
        {"Scanner", {"Scanner"}},
        {"Accessor", {"Accessor"}},
        {"Event", {"Event"}},
        {"ThresholdSensor", {"ThresholdSensor"}},
        {"DiscreteSensor", {"DiscreteSensor"}},
        {"Debounce", {"MidAvg", "ContBin", "Cont", "Median"}},
        {"Mux", {"I2cMux", "JtagMux"}},
    };
    return TABLE;
}

// The keys must be spelled as in CSR_TYPE_MODEL_MAP: a category added there without a row here
// would be shown as a file.
const constant::ConstantMap<CSR_SHOW_TYPE>& CSR_FILE_NAME_MAP() {
    static const constant::ConstantMap<CSR_SHOW_TYPE> TABLE{
        {"Bus", CSR_SHOW_TYPE::dir},
        {"Chip", CSR_SHOW_TYPE::dir},
        {"Debounce", CSR_SHOW_TYPE::dir},
        {"Mux", CSR_SHOW_TYPE::dir},
        {"Connector", CSR_SHOW_TYPE::file},
        {"Scanner", CSR_SHOW_TYPE::file},
        {"Accessor", CSR_SHOW_TYPE::file},
        {"Event", CSR_SHOW_TYPE::file},
        {"ThresholdSensor", CSR_SHOW_TYPE::file},
        {"DiscreteSensor", CSR_SHOW_TYPE::file},
        {CSR_OTHER_CATEGORY, CSR_SHOW_TYPE::dir},
    };
    return TABLE;
}

// Compares whole names, case included: "I2cMux" gives "Mux", while "Mux" itself stands in no list
// and gives "Other".
std::string getCsrCategory(std::string_view className) {
    for (const auto& [category, classes] : CSR_TYPE_MODEL_MAP()) {
        if (std::find(classes.begin(), classes.end(), className) != classes.end()) {
            return category;
        }
    }
    return CSR_OTHER_CATEGORY;
}

CSR_SHOW_TYPE getCsrShowType(std::string_view category) {
    // "Other" has a row of its own and gives dir, so only a name that getCsrCategory cannot return
    // reaches the fallback to file.
    const CSR_SHOW_TYPE* found = CSR_FILE_NAME_MAP().find(category);
    return found == nullptr ? CSR_SHOW_TYPE(CSR_SHOW_TYPE::file) : *found;
}

}  // namespace base::common
