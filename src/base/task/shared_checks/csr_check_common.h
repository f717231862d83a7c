#pragma once
// What the CSR rules ask of CSR values and of the workspace.
//
// The static members take the reference syntaxes of one property value apart (dynamic references
// "#/Obj.Prop", data syncs "<=/Obj.Prop", static references "${Name}") and keep no state.
//
// Instances made for a User answer from the parse tables of the user's current workspace, read anew on
// every call: which classes are buses, chips, connectors and scanners (from the chip DDS files on a
// south-rebuild branch, else from the fixed CSR categories), the device interfaces of each chip class,
// the DDS rows of a component, and per MDS class the properties a CSR file may set, merged with their
// resource-tree definitions. Failed reads give empty answers; nothing here raises an issue.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/parse_table/dds_file_parser_dao.h"
#include "base/dao/parse_table/dds_parser_dao.h"
#include "base/dao/parse_table/mds_model_class_parser_dao.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/task/shared_checks/ref_or_sync_targets.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "base/util/regex.h"

namespace base::task::shared_checks {

// A dynamic reference: 1 zero to two ":", 2 object name, 3 property name (optional).
inline constexpr std::string_view REF_PATTERN = R"((?:#)/(:{0,2})(\w+)(?:\.(\w+))?)";
// A data sync, the same groups after "<=/".
inline constexpr std::string_view SYNC_PATTERN = R"((?:<=)/(:{0,2})(\w+)(?:\.(\w+))?)";
// A static reference: 1 the text up to the next "}" (at least one character).
inline constexpr std::string_view STATIC_REF_PATTERN = R"(\$\{(.+?)\})";

class CsrCheckCommon {
  public:
    // Folders of the chip DDS files, relative to the root of the repository holding them.
    static constexpr std::string_view BUS_DDS_DIR = "vendor/Norvane/General/Bus/";
    static constexpr std::string_view CHIP_DDS_DIR = "vendor/Norvane/General/Chip/";
    static constexpr std::string_view CONNECTOR_DDS_DIR = "vendor/Norvane/General/Connector/";
    static constexpr std::string_view MUX_DDS_DIR = "vendor/Norvane/General/Mux/";
    static constexpr std::string_view SCANNER_DDS_DIR = "vendor/Norvane/General/Scanner/";
    // Bus, chip, connector and multiplexer folders, in this order.
    static const std::vector<std::string>& CENTRAL_CHIP_DDS_DIRS();

    // The compiled patterns (compiled once, on first use).
    static const base::util::Regex& refRegex();
    static const base::util::Regex& syncRegex();
    static const base::util::Regex& staticRefRegex();

    // ---- Reference and data-sync syntax (no state) ----

    // value starts with "#/".
    static bool isRef(std::string_view value);
    // value starts with "<=/".
    static bool isSync(std::string_view value);
    // Every REF_PATTERN target of a value that starts with "#/", in order; nothing when the value does not
    // start so or holds no target. A "<=/" target inside such a value is not found.
    static std::optional<std::vector<CsrRefTarget>> getRefTarget(std::string_view value);
    // The same for values starting with "<=/" and SYNC_PATTERN.
    static std::optional<std::vector<CsrRefTarget>> getSyncTarget(std::string_view value);
    // The targets getRefTarget and getSyncTarget find, without copies: onRef(object, property) for each
    // reference target in order, then onSync(object, property) for each sync target; views into value.
    using TargetVisitor = std::function<void(std::string_view, std::string_view)>;
    static void visitRefAndSyncTargets(std::string_view value, const TargetVisitor& onRef, const TargetVisitor& onSync);
    // The names between "${" and the next "}" anywhere in value, in order; nothing when there is none.
    static std::optional<std::vector<std::string>> getStaticRefTarget(std::string_view value);
    // All three lists of one value.
    static RefOrSyncTargets getRefOrSyncTargets(std::string_view value);
    // A JSON string that is a reference, a data sync or holds a static reference.
    static bool isDynamicValue(const base::util::json::JsonValue& value);
    // Whether the string items of scannerNames (an array; anything else holds none) contain the class of
    // objectName.
    static bool isScanner(const base::util::json::JsonValue& scannerNames, const std::string& objectName);
    // Whether the class of objectName is a debounce class ("MidAvg", "ContBin", "Cont", "Median").
    static bool isDebounce(const std::string& objectName);

    // ---- Name sets and DDS lookups ----

    explicit CsrCheckCommon(base::common::users::User& user);

    // South-rebuild branch: base names of the chip DDS files in the category's folder. Otherwise the
    // category's row of the CSR object categories; the scanners are {"Scanner"}.
    std::set<std::string> getBusNames() const;
    std::set<std::string> getChipNames() const;
    std::set<std::string> getConnectorNames() const;
    std::set<std::string> getScannerNames() const;
    // Rows of dds_file_parser of type "Chip" whose FilePath starts with one of the prefixes (all chip rows
    // when there is none).
    std::vector<base::util::domain::SqlRow> getDdsChipData(const std::vector<std::string>& pathPrefixes) const;
    // The BaseName values of getDdsChipData.
    std::set<std::string> getDdsChipNames(const std::vector<std::string>& pathPrefixes) const;
    // Chip class -> the string items of its "Interfaces"; of two files with one base name the later row wins.
    std::map<std::string, std::vector<std::string>> getDdsChipInterfaces() const;
    // Rows of dds_file_parser of type "Component" whose ComponentId is componentId.
    std::vector<base::util::domain::SqlRow> getDdsComponentData(const std::string& componentId) const;

    // Buses, chips, connectors and multiplexers together (from the DDS folders on a south-rebuild branch,
    // else the categories plus "I2cMux"), without "UBCPortConnector" and "IEUPortConnector".
    std::set<std::string> getCentralChipNames() const;
    // Member names of the JSON object text csrObjects; empty when it does not parse.
    static std::vector<std::string> getCsrObjectKeys(const std::string& csrObjects);
    // The classes of the object names that no chip DDS file names, each once, in first-seen order.
    std::vector<std::string> getNonChipNames(const std::vector<std::string>& csrObjectKeys) const;
    std::vector<std::string> getNonChipNames(const std::string& csrObjects) const;
    // File names of the component DDS files whose object classes cover every non-chip class of csrObjects
    // and none of whose objects lies below "/bmc/dev"; empty when csrObjects has no non-chip class.
    std::vector<std::string> matchDdsFiles(const std::string& csrObjects) const;

    // ---- Class and interface information ----

    // (class information, applications by class). Class information: class -> {interface -> its
    // properties, "" -> the class's own properties}, properties completed from the resource tree; with
    // filterCSR only properties whose "usage" holds "CSR" (the class's own ones are always filtered),
    // with renameProps aliased interface properties keyed by their alias. Classes left with no property
    // are absent. Applications by class: class -> AppName. The results share objects with each other;
    // treat them as read-only. A malformed "usage" throws the JSON layer's error.
    std::pair<base::util::json::FastJsonObject, base::util::json::FastJsonObject> getClassInfoTab(
        bool filterCSR = true, bool renameProps = false) const;
    // The class object (unfiltered, unmerged) of the first row of the class; an empty object when none.
    base::util::json::FastJsonObject getMdsClass(const std::string& className) const;
    // getMdsClass of every class at once: class -> class object (classes whose data does not parse are
    // absent).
    base::util::json::FastJsonObject getMdsClasses() const;
    // Resource-tree interface -> its "properties" object ({} when it has none or its text does not parse).
    std::map<std::string, base::util::json::FastJsonObject> getIntfPropDef() const;
    // Moves every property with a non-empty string "alias" under the alias, after the unaliased ones.
    static void renameIntfProps(base::util::json::FastJsonObject& intfProps);
    // For the device-tree interfaces named in interfaceNames: (interface -> its property names,
    // interface -> FilePath of its row).
    std::pair<std::map<std::string, std::vector<std::string>>, std::map<std::string, std::string>> getIntfInfo(
        const std::set<std::string>& interfaceNames) const;

  private:
    // Completes props from the definitions in place: defined members first, the class's own members win.
    static void mergeProps(base::util::json::FastJsonObject& props,
                           const std::optional<base::util::json::FastJsonObject>& defs);
    std::set<std::string> namesOf(std::string_view ddsDir, std::string_view category) const;

    base::common::users::User* user_;
    base::dao::parse_table::DdsParserDao ddsDao_;
    base::dao::parse_table::DdsFileParserDao ddsFileDao_;
    base::dao::parse_table::TreeIntfNameParserDao treeIntfNameDao_;
    base::dao::parse_table::MdsModelClassParserDao mdsModelClassDao_;
};

}  // namespace base::task::shared_checks
