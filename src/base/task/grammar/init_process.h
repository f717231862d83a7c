#pragma once
// The start-up shared by both programs, run once before anything else of substance: the file-creation
// mask (027), the repository discovery, the data directory with its seed files, the databases and the
// rule registries, in this order. Nothing is caught: the first failing step ends start-up with its
// failure, and the later steps do not run.

namespace base::task::grammar {

void initProcess();

}  // namespace base::task::grammar
