#pragma once
// The duplicate-key step of a grammar run: once per model, tools/duplicate_key_check.py reads the raw
// text of the model's JSON files and writes one annotation per file (see DuplicateKeyTracker); each
// annotation is stored in its file context's duplicateKeyTracker.
//
// GrammarCheck::findDuplicateObjectKeys runs this step; drivers that want the warning for the model's
// status message call checkDuplicateKeys directly.
#include <optional>
#include <string>

#include "base/task/grammar/grammar_check.h"

namespace base::task::grammar {

// Runs the script over the contexts whose sub-directory holds JSON files. Returns a warning when the
// script could not run cleanly (no python3, failure, time-out): the contexts then keep no annotation
// and no duplicate key is reported for the model. Throws, after removing its temp files, when an
// output file is unusable (not a JSON object, "filePath" / "fileContent" missing or of another kind,
// or a path that was not asked for), or when the temp files cannot be created.
std::optional<std::string> checkDuplicateKeys(const std::string& scriptPath, FileContextMap& filesToCheck);

}  // namespace base::task::grammar
