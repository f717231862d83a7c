#pragma once
// A closed standard output (`kestrel-check check ... | head -1`) must not end the run: SIGPIPE would kill
// it half-way, with its run files left in cli_data and no issues.json written.

namespace cli {

// Ignores SIGPIPE for the process: a write to a pipe whose reader has gone fails with EPIPE instead, and
// the console lines stop there (the logger echoes no more). The programs the run starts get the default
// action back (the process runner resets every disposition in the child).
void ignoreClosedOutput();

}  // namespace cli
