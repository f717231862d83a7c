-- Schema of the common database (var/data/kestrel.db), shared by all users and workspaces.
-- Runs on every start: it only creates what is missing and never drops or rewrites rows.

-- Durations of finished package builds in whole seconds; read in numeric order for the estimate.
CREATE TABLE IF NOT EXISTS manifest_build_time (
    Id            INTEGER PRIMARY KEY AUTOINCREMENT,
    TimeInSeconds INTEGER NOT NULL DEFAULT 0
);

-- Conan packages and their versions (a JSON array), rewritten by the periodic package scan.
CREATE TABLE IF NOT EXISTS conan_packages (
    Component   TEXT PRIMARY KEY NOT NULL,
    JsonContent TEXT DEFAULT ''
);
