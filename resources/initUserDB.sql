-- Schema of a user database (var/data/user_data/<id>.db). The workspace script runs on it as well,
-- since it is also the default workspace's database.
-- Runs on every start: it only creates what is missing and never drops or rewrites rows.
-- Every value is stored as text; flags hold '1' or '0' and default to '0'.

-- The user's workspaces.
CREATE TABLE IF NOT EXISTS workspace_list_v1 (
    Name           TEXT PRIMARY KEY NOT NULL,
    IsCurrent      TEXT NOT NULL DEFAULT '0',
    IsDefault      TEXT NOT NULL DEFAULT '0',
    IsDeviceBranch TEXT NOT NULL DEFAULT '0',
    OriginPath     TEXT DEFAULT '',
    PathType       TEXT NOT NULL DEFAULT 'work_path'
);

-- Receives the rows of the workspace list of the older schema when it is migrated.
CREATE TABLE IF NOT EXISTS workspaces (
    Name      TEXT PRIMARY KEY NOT NULL,
    IsCurrent TEXT NOT NULL DEFAULT '0',
    IsDefault TEXT NOT NULL DEFAULT '0'
);

-- Remote address and branch of the workspaces created from a remote repository.
CREATE TABLE IF NOT EXISTS workspace_remote_info (
    Name      TEXT PRIMARY KEY NOT NULL,
    RemoteUrl TEXT DEFAULT '',
    Branch    TEXT DEFAULT ''
);

-- What a creation or a deletion (with its data) of a workspace under way has made or is removing: one row
-- per folder or database (Path relative to the data root). Written before the first of them changes and
-- removed once the work is done, so that the next start removes what a crash cut short.
CREATE TABLE IF NOT EXISTS workspace_pending_removal (
    Name       TEXT NOT NULL,
    Kind       TEXT NOT NULL DEFAULT 'delete',
    Path       TEXT NOT NULL,
    IsDatabase TEXT NOT NULL DEFAULT '0',
    PRIMARY KEY (Name, Path)
);

-- Manifest repository each workspace was cloned from.
CREATE TABLE IF NOT EXISTS manifest_data (
    SpaceName    TEXT PRIMARY KEY NOT NULL,
    MasterBranch TEXT DEFAULT '',
    RemoteUrl    TEXT DEFAULT ''
);

-- Asynchronous-deploy switch per workspace.
CREATE TABLE IF NOT EXISTS manifest_async_status (
    SpaceName TEXT PRIMARY KEY NOT NULL,
    IsAsync   TEXT NOT NULL DEFAULT '0'
);
