#pragma once
// The six repository kinds, built once on first use and never changed, with the kind-specific type
// getters and constant tables.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/common/repos/repo_genre.h"
#include "base/constant/constant_map.h"
#include "base/util/json/fast_json_object.h"

namespace base::common::repos {

class RepoFileItem;

// MDS files of every repository (folder "mds").
class MdsRepo : public RepoGenre {
  public:
    MdsRepo();
    // The file name without extension when it is a key of MDS_ITEMS or "factory", else "".
    static std::string getMdsType(const RepoFileItem& item);
};

// Resource- and device-tree files of the repository "mdb_interface".
class MdbRepo : public RepoGenre {
  public:
    MdbRepo();
    // "Interface" -> "json/intf/mdb", "Path" -> "json/path/mdb".
    static const constant::ConstantMap<std::string>& typeToPathPrefix();
};

// Interface mapping files, scripts, plug-ins and echoes of the repository "rackmount".
class MappingRepo : public RepoGenre {
  public:
    static constexpr char PLUGINS[] = "plugins";
    static constexpr char SCRIPT[] = "script";
    static constexpr char ECHOES[] = "echoes";

    MappingRepo();
    // "cli", "redfish", "snmp", "web_backend" -> "interface_config/" + the same word.
    static const constant::ConstantMap<std::string>& typeToPathPrefix();
    // "plugins", "script" or "echoes" for those folders, "json" for every other sub-directory.
    static std::string getContentType(RepoSubDir subDir);
};

// CSR files at the root of the repository "vpd".
class VpdCsrRepo : public RepoGenre {
  public:
    VpdCsrRepo();
};

// CSR files at the root of a product repository: a name containing "csr" in any letter case, or a
// folder the CSR folder scanner found CSR files in. Files below "temp" and "test" are left out.
class ProductCsrRepo : public RepoGenre {
  public:
    ProductCsrRepo();
};

// DDS files below "vendor" of the repository "vpd".
class VpdDdsRepo : public RepoGenre {
  public:
    VpdDdsRepo();
    // The string member "Type" ("Chip", "Component", ...); "" when missing or not a string.
    static std::string getDdsType(const util::json::FastJsonObject& ddsJson);
    // A deleted item, or one too large to read, is typed from its committed text (read through git), an
    // existing one from its parsed content; text that does not parse gives "".
    static std::string getItemType(const RepoFileItem& item);
};

class RepoGenrePool {
  public:
    RepoGenrePool() = default;

    static const MdsRepo& MDS();
    static const MdbRepo& MDB();
    static const VpdCsrRepo& VPD_CSR();
    static const ProductCsrRepo& PRODUCT_CSR();
    static const VpdDdsRepo& VPD_DDS();
    static const MappingRepo& MAPPING();
};

// The question the product CSR kind's path matcher asks: is this folder path a key of the CSR folder
// scanner's current map? The scanner registers its lookup when it is set up; until then (and after
// a reset with nullptr) no folder qualifies by its path. Safe to call from any thread.
using CsrFolderLookup = std::function<bool(const std::string& folderPath)>;
void setCsrFolderLookup(CsrFolderLookup lookup);
// Answers through the registered lookup; false when none is registered.
bool isCsrFolder(const std::string& folderPath);

}  // namespace base::common::repos
