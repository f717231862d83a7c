-- Schema of a workspace database (the user database holds it too, for the default workspace).
-- Runs on every start: it only creates what is missing and never drops or rewrites rows.
-- Every value is stored as text; flags hold '1' or '0' and default to '0'.

-- Findings of the grammar and consistency checks; a finding found again replaces the stored one.
CREATE TABLE IF NOT EXISTS consistency_check_result_v4 (
    UniqueCode      TEXT PRIMARY KEY NOT NULL,
    RuleId          TEXT DEFAULT '',
    Category        TEXT DEFAULT '',
    ModelName       TEXT DEFAULT '',
    ModelId         TEXT DEFAULT '',
    AlarmId         TEXT DEFAULT '',
    ErrorInfluence  TEXT DEFAULT '',
    ErrorMsg        TEXT DEFAULT '',
    RepairJson      TEXT DEFAULT '',
    RepairSugJson   TEXT DEFAULT '',
    RepairSugString TEXT DEFAULT '',
    FilePath        TEXT DEFAULT '',
    FileType        TEXT DEFAULT '',
    DataIgnore      TEXT NOT NULL DEFAULT '0',
    CiEnabled       TEXT NOT NULL DEFAULT '0',
    -- Readers order by it; stored as yyyyMMddHHmmss in local time.
    CreateTime      TEXT NOT NULL DEFAULT (strftime('%Y%m%d%H%M%S', 'now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS idx_consistency_check_result_v4_model ON consistency_check_result_v4 (ModelName);

-- The server's last check run on this workspace: "started" when it begins, "finished" in the transaction
-- that puts its findings in place of the earlier ones. A run that never got there did not finish.
CREATE TABLE IF NOT EXISTS consistency_check_run (
    Id         INTEGER PRIMARY KEY CHECK (Id = 1),
    State      TEXT NOT NULL,
    UpdateTime TEXT NOT NULL DEFAULT (strftime('%Y%m%d%H%M%S', 'now', 'localtime'))
);

-- Rule selection: one row per selected rule ("RULE_LIST", rule id).
CREATE TABLE IF NOT EXISTS consistency_rule_select (
    SelectType  TEXT NOT NULL,
    SelectValue TEXT NOT NULL,
    Checkstatus TEXT DEFAULT '',
    PRIMARY KEY (SelectType, SelectValue)
);

-- The selection kinds that were seeded with every rule once ("RULE_LIST"): from then on their rows are the
-- user's choice, none at all included, and no start seeds them again.
CREATE TABLE IF NOT EXISTS consistency_rule_seeded (
    SelectType TEXT PRIMARY KEY NOT NULL
);

-- ---- Parse tables: rows of one parse run carry its BatchId; Id keeps the insertion order. ----
-- Every table the consistency rules read a file's rows from has an index on FilePath.

CREATE TABLE IF NOT EXISTS csr_parser (
    Id                 INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId            TEXT DEFAULT '',
    FilePath           TEXT DEFAULT '',
    FileId             TEXT DEFAULT '',
    RepoName           TEXT DEFAULT '',
    BaseName           TEXT DEFAULT '',
    FormatVersion      TEXT DEFAULT '',
    DataVersion        TEXT DEFAULT '',
    UnitType           TEXT DEFAULT '',
    UnitName           TEXT DEFAULT '',
    DataType           TEXT DEFAULT '',
    ManagementTopology TEXT DEFAULT '',
    Objects            TEXT DEFAULT ''
);
-- The DDS rules look CSR files up by name.
CREATE INDEX IF NOT EXISTS idx_csr_parser_base ON csr_parser (BaseName);
-- One row per file: parsing a file again replaces its row.
CREATE UNIQUE INDEX IF NOT EXISTS idx_csr_parser_file ON csr_parser (FileId);

CREATE TABLE IF NOT EXISTS dds_file_parser (
    Id             INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId        TEXT DEFAULT '',
    FilePath       TEXT DEFAULT '',
    BaseName       TEXT DEFAULT '',
    Schema         TEXT DEFAULT '',
    FileType       TEXT DEFAULT '',
    DeviceCategory TEXT DEFAULT '',
    ComponentId    TEXT DEFAULT '',
    ChipPath       TEXT DEFAULT '',
    Interfaces     TEXT DEFAULT '',
    Objects        TEXT DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_dds_file_parser_file ON dds_file_parser (FilePath);
CREATE INDEX IF NOT EXISTS idx_dds_file_parser_component ON dds_file_parser (ComponentId);

CREATE TABLE IF NOT EXISTS dds_parser (
    Id             INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId        TEXT DEFAULT '',
    FilePath       TEXT DEFAULT '',
    SchemaId       TEXT DEFAULT '',
    DdsType        TEXT DEFAULT '',
    DeviceCategory TEXT DEFAULT '',
    DeviceId       TEXT DEFAULT '',
    ObjectName     TEXT DEFAULT '',
    DdsPath        TEXT DEFAULT '',
    Interface      TEXT DEFAULT ''
);

CREATE TABLE IF NOT EXISTS dds_intf_parser (
    Id             INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId        TEXT DEFAULT '',
    FilePath       TEXT DEFAULT '',
    SchemaId       TEXT DEFAULT '',
    DdsType        TEXT DEFAULT '',
    DeviceCategory TEXT DEFAULT '',
    DeviceId       TEXT DEFAULT '',
    ObjectName     TEXT DEFAULT '',
    DdsPath        TEXT DEFAULT '',
    Interface      TEXT DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_dds_intf_parser_intf ON dds_intf_parser (Interface);

CREATE TABLE IF NOT EXISTS mds_model_class_parser (
    Id        INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId   TEXT DEFAULT '',
    FilePath  TEXT DEFAULT '',
    AppName   TEXT DEFAULT '',
    ClassName TEXT DEFAULT '',
    ClassData TEXT DEFAULT ''
);

CREATE TABLE IF NOT EXISTS mds_model_intf_parser (
    Id            INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId       TEXT DEFAULT '',
    FilePath      TEXT DEFAULT '',
    ClassName     TEXT DEFAULT '',
    AppName       TEXT DEFAULT '',
    TableName     TEXT DEFAULT '',
    TableType     TEXT DEFAULT '',
    TableLocation TEXT DEFAULT '',
    InterfacePath TEXT DEFAULT '',
    NewIntfPath   TEXT DEFAULT '',
    privilege     TEXT DEFAULT '',
    IntfName      TEXT DEFAULT '',
    IntfType      TEXT DEFAULT '',
    IntfJson      TEXT DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_mds_model_intf_parser_file ON mds_model_intf_parser (FilePath);
CREATE INDEX IF NOT EXISTS idx_mds_model_intf_parser_path ON mds_model_intf_parser (NewIntfPath);

CREATE TABLE IF NOT EXISTS mds_model_intf_path_parser (
    Id            INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId       TEXT DEFAULT '',
    FilePath      TEXT DEFAULT '',
    AppName       TEXT DEFAULT '',
    ClassName     TEXT DEFAULT '',
    TableName     TEXT DEFAULT '',
    TableType     TEXT DEFAULT '',
    TableLocation TEXT DEFAULT '',
    InterfacePath TEXT DEFAULT '',
    NewIntfPath   TEXT DEFAULT '',
    privilege     TEXT DEFAULT '',
    IntfList      TEXT DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_mds_model_intf_path_parser_file ON mds_model_intf_path_parser (FilePath);
CREATE INDEX IF NOT EXISTS idx_mds_model_intf_path_parser_app ON mds_model_intf_path_parser (AppName, NewIntfPath);
CREATE INDEX IF NOT EXISTS idx_mds_model_intf_path_parser_path ON mds_model_intf_path_parser (NewIntfPath);

CREATE TABLE IF NOT EXISTS mds_model_prop_parser (
    Id            INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId       TEXT DEFAULT '',
    FilePath      TEXT DEFAULT '',
    ClassName     TEXT DEFAULT '',
    AppName       TEXT DEFAULT '',
    Descript      TEXT DEFAULT '',
    TableName     TEXT DEFAULT '',
    TableType     TEXT DEFAULT '',
    TableLocation TEXT DEFAULT '',
    DataKey       TEXT DEFAULT '',
    DataValue     TEXT DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_mds_model_prop_parser_class ON mds_model_prop_parser (AppName, ClassName);

CREATE TABLE IF NOT EXISTS mds_service_required_parser (
    Id            INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId       TEXT DEFAULT '',
    FilePath      TEXT DEFAULT '',
    AppName       TEXT DEFAULT '',
    RequireIndex  TEXT DEFAULT '',
    InterfacePath TEXT DEFAULT '',
    NewIntfPath   TEXT DEFAULT '',
    IntfName      TEXT DEFAULT '',
    IntfDesc      TEXT DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_mds_service_required_parser_file ON mds_service_required_parser (FilePath);
CREATE INDEX IF NOT EXISTS idx_mds_service_required_parser_app ON mds_service_required_parser (AppName);
CREATE INDEX IF NOT EXISTS idx_mds_service_required_parser_intf ON mds_service_required_parser (IntfName);

CREATE TABLE IF NOT EXISTS mds_types_parser (
    Id       INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId  TEXT DEFAULT '',
    FilePath TEXT DEFAULT '',
    AppName  TEXT DEFAULT '',
    DefName  TEXT DEFAULT '',
    DefsData TEXT DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_mds_types_parser_file ON mds_types_parser (FilePath);

CREATE TABLE IF NOT EXISTS factory_parser_table (
    Id          INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId     TEXT DEFAULT '',
    FilePath    TEXT DEFAULT '',
    AppName     TEXT DEFAULT '',
    ClassName   TEXT DEFAULT '',
    FacRuleId   TEXT DEFAULT '',
    ImportList  TEXT DEFAULT '',
    DeclareMap  TEXT DEFAULT '',
    SelectMap   TEXT DEFAULT '',
    CreatesJson TEXT DEFAULT '',
    CreateJson  TEXT DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_factory_parser_table_file ON factory_parser_table (FilePath);
CREATE INDEX IF NOT EXISTS idx_factory_parser_table_class ON factory_parser_table (AppName, ClassName);

-- The tree tables are read in CreateTime order; the device and resource trees share them (TableType).
CREATE TABLE IF NOT EXISTS tree_intf_name_parser (
    Id         INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId    TEXT DEFAULT '',
    FilePath   TEXT DEFAULT '',
    TableType  TEXT DEFAULT '',
    IntfName   TEXT DEFAULT '',
    IntfData   TEXT DEFAULT '',
    CreateTime TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))
);
-- A file's rows of one tree come in name order, as they do through the tree-type index.
CREATE INDEX IF NOT EXISTS idx_tree_intf_name_parser_file ON tree_intf_name_parser (FilePath, TableType, IntfName);
CREATE INDEX IF NOT EXISTS idx_tree_intf_name_parser_name ON tree_intf_name_parser (IntfName);
CREATE INDEX IF NOT EXISTS idx_tree_intf_name_parser_type ON tree_intf_name_parser (TableType, IntfName);

CREATE TABLE IF NOT EXISTS tree_intf_parser (
    Id         INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId    TEXT DEFAULT '',
    FilePath   TEXT DEFAULT '',
    TableType  TEXT DEFAULT '',
    IntfName   TEXT DEFAULT '',
    IntfType   TEXT DEFAULT '',
    DataKey    TEXT DEFAULT '',
    DataValue  TEXT DEFAULT '',
    CreateTime TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS idx_tree_intf_parser_file ON tree_intf_parser (FilePath);
CREATE INDEX IF NOT EXISTS idx_tree_intf_parser_intf ON tree_intf_parser (TableType, IntfName);

CREATE TABLE IF NOT EXISTS tree_defs_data_parser (
    Id         INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId    TEXT DEFAULT '',
    FilePath   TEXT DEFAULT '',
    TableType  TEXT DEFAULT '',
    IntfName   TEXT DEFAULT '',
    DefsData   TEXT DEFAULT '',
    CreateTime TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS idx_tree_defs_data_parser_file ON tree_defs_data_parser (FilePath, TableType);

CREATE TABLE IF NOT EXISTS tree_path_parse (
    Id         INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId    TEXT DEFAULT '',
    FilePath   TEXT DEFAULT '',
    TableType  TEXT DEFAULT '',
    ObjectName TEXT DEFAULT '',
    ObjectPath TEXT DEFAULT '',
    RawPath    TEXT DEFAULT '',
    RegexPath  TEXT DEFAULT '',
    Interface  TEXT DEFAULT '',
    CreateTime TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS idx_tree_path_parse_file ON tree_path_parse (FilePath);
CREATE INDEX IF NOT EXISTS idx_tree_path_parse_regex ON tree_path_parse (RegexPath);

CREATE TABLE IF NOT EXISTS tree_path_parse_detail (
    Id         INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId    TEXT DEFAULT '',
    FilePath   TEXT DEFAULT '',
    TableType  TEXT DEFAULT '',
    ObjectName TEXT DEFAULT '',
    ObjectPath TEXT DEFAULT '',
    RawPath    TEXT DEFAULT '',
    RegexPath  TEXT DEFAULT '',
    Interface  TEXT DEFAULT '',
    CreateTime TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS idx_tree_path_parse_detail_file ON tree_path_parse_detail (FilePath);
CREATE INDEX IF NOT EXISTS idx_tree_path_parse_detail_regex ON tree_path_parse_detail (RegexPath);
CREATE INDEX IF NOT EXISTS idx_tree_path_parse_detail_intf ON tree_path_parse_detail (TableType, Interface);
CREATE INDEX IF NOT EXISTS idx_tree_path_parse_detail_interface ON tree_path_parse_detail (Interface);

CREATE TABLE IF NOT EXISTS interface_mapping_parser (
    Id          INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId     TEXT DEFAULT '',
    FilePath    TEXT DEFAULT '',
    FileType    TEXT DEFAULT '',
    Uri         TEXT DEFAULT '',
    MethodType  TEXT DEFAULT '',
    IgnoreEtags TEXT DEFAULT '',
    IntfData    TEXT DEFAULT ''
);

CREATE TABLE IF NOT EXISTS interface_mapping_processing_flow_parser (
    Id          INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId     TEXT DEFAULT '',
    FilePath    TEXT DEFAULT '',
    FileType    TEXT DEFAULT '',
    Uri         TEXT DEFAULT '',
    MethodType  TEXT DEFAULT '',
    IgnoreEtags TEXT DEFAULT '',
    ItemIndex   TEXT DEFAULT '',
    Type        TEXT DEFAULT '',
    Path        TEXT DEFAULT '',
    RegexPath   TEXT DEFAULT '',
    Interface   TEXT DEFAULT '',
    Destination TEXT DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_interface_mapping_processing_flow_parser_intf ON interface_mapping_processing_flow_parser (Interface);

CREATE TABLE IF NOT EXISTS interface_mapping_formula_parser (
    Id       INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId  TEXT DEFAULT '',
    FilePath TEXT DEFAULT '',
    FileType TEXT DEFAULT '',
    Type     TEXT DEFAULT '',
    Formula  TEXT DEFAULT '',
    Source   TEXT DEFAULT ''
);

CREATE TABLE IF NOT EXISTS interface_mapping_global_variable_parser (
    Id       INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId  TEXT DEFAULT '',
    FilePath TEXT DEFAULT '',
    FileType TEXT DEFAULT '',
    Key      TEXT DEFAULT '',
    Value    TEXT DEFAULT ''
);

CREATE TABLE IF NOT EXISTS interface_mapping_non_json_parser (
    Id          INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId     TEXT DEFAULT '',
    FilePath    TEXT DEFAULT '',
    FileType    TEXT DEFAULT '',
    RelPath     TEXT DEFAULT '',
    ContentType TEXT DEFAULT ''
);

CREATE TABLE IF NOT EXISTS interface_mapping_script_parser (
    Id        INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId   TEXT DEFAULT '',
    FilePath  TEXT DEFAULT '',
    FileType  TEXT DEFAULT '',
    RelPath   TEXT DEFAULT '',
    Reference TEXT DEFAULT ''
);

CREATE TABLE IF NOT EXISTS interface_mapping_plugin_parser (
    Id           INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchId      TEXT DEFAULT '',
    FilePath     TEXT DEFAULT '',
    FileType     TEXT DEFAULT '',
    RelPath      TEXT DEFAULT '',
    FunctionName TEXT DEFAULT '',
    ParamCount   TEXT DEFAULT ''
);

-- ---- Manifest, deploy and build state of the workspace ----

-- One row per product and manifest branch; IsCurrent marks the product the user works on.
CREATE TABLE IF NOT EXISTS manifest_deploy_status_v2 (
    ProductName    TEXT NOT NULL,
    ManifestBranch TEXT NOT NULL,
    Deployed       TEXT NOT NULL DEFAULT '0',
    IsCurrent      TEXT NOT NULL DEFAULT '0',
    Stage          TEXT DEFAULT '',
    PRIMARY KEY (ProductName, ManifestBranch)
);

-- The last failed package build per product and manifest branch.
CREATE TABLE IF NOT EXISTS manifest_build_error_log (
    ProductName    TEXT NOT NULL,
    ManifestBranch TEXT NOT NULL,
    ErrorLog       TEXT DEFAULT '',
    CreateTime     TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')),
    PRIMARY KEY (ProductName, ManifestBranch)
);

-- The latest package build per product and manifest branch.
CREATE TABLE IF NOT EXISTS manifest_build_history (
    ProductName    TEXT NOT NULL,
    ManifestBranch TEXT NOT NULL,
    PackageCode    TEXT DEFAULT '',
    FileName       TEXT DEFAULT '',
    BuildTime      TEXT DEFAULT '',
    ComponentList  TEXT DEFAULT '',
    PRIMARY KEY (ProductName, ManifestBranch)
);

-- Personal remote setting per repository and service.
CREATE TABLE IF NOT EXISTS manifest_repo_data (
    ReportName TEXT NOT NULL,
    ServceName TEXT NOT NULL,
    RemoteUrl  TEXT DEFAULT '',
    Branch     TEXT DEFAULT '',
    Person     TEXT DEFAULT '',
    PRIMARY KEY (ReportName, ServceName)
);

CREATE TABLE IF NOT EXISTS reploy_repo_history (
    Id             INTEGER PRIMARY KEY AUTOINCREMENT,
    ProductName    TEXT DEFAULT '',
    ManifestBranch TEXT DEFAULT '',
    RepoName       TEXT DEFAULT '',
    CreateTime     TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);

-- Index of the MDS factory working copies: one row per application and class.
CREATE TABLE IF NOT EXISTS mds_factory (
    AppName    TEXT NOT NULL,
    ClassName  TEXT NOT NULL,
    HashCode   TEXT DEFAULT '',
    UpdateTime TEXT DEFAULT '',
    PRIMARY KEY (AppName, ClassName)
);

-- Trunk and personal remote of every repository of the workspace.
CREATE TABLE IF NOT EXISTS repo_remotes_data (
    RepoName      TEXT PRIMARY KEY NOT NULL,
    TrunkAddress  TEXT DEFAULT '',
    TrunkBranch   TEXT DEFAULT '',
    PersonAddress TEXT DEFAULT '',
    PersonBranch  TEXT DEFAULT ''
);
