#pragma once
// The repository files one check run read, each with the state (size, modification time) it had when the
// run first read it. A file that a later read of the run finds in another state, or that has another state
// when the run ends, changed while the run ran: the parts of the run may have read two versions of it, so
// the run names it instead of passing its findings as those of one version.
//
// Reads note themselves (InputLog::noteFile) on the threads of a run: a thread bound to a record with Bind,
// else any thread of the process while a RunScope is open (a command-line run); elsewhere noting costs a
// thread-local look-up and an atomic load.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace base::util::domain {

// How a run names each file that changed while it ran.
inline constexpr char CHANGED_WHILE_RUNNING[] = "changed while the check ran: ";

class RunInputs {
  public:
    // Only files below one of the roots (the workspace and its repositories) and below none of the excluded
    // folders are noted: the run's own outputs and the helper scripts' temporary files (the data folder's
    // var/, which may lie inside a root) are none of its inputs.
    explicit RunInputs(std::vector<std::string> roots, std::vector<std::string> excluded = {});

    // True when the calling thread's reads are noted in a record.
    static bool active();
    // The record the calling thread's reads are noted in (null: none); bound on another thread, its reads
    // are noted there too.
    static std::shared_ptr<RunInputs> current();
    // A file about to be read, as the reader found it (present: whether it exists; time in nanoseconds).
    static void noteFile(const std::string& path, bool present, std::uintmax_t size, std::int64_t modifiedNs);

    // The files that changed while the run ran, in path order: those a read found in two states, and (the
    // first call only, at the run's end) those whose state now differs from the one first read. Later calls
    // answer what the first one found, with any change a read noted meanwhile.
    std::vector<std::string> finish();
    // The files whose state now differs from the one first read, and those a read found in two states, however
    // often it is called (for a run whose parts end one after another, after finish()).
    std::vector<std::string> changedNow() const;
    // The files a read found in two states so far.
    std::vector<std::string> seenChanged() const;
    // True when a read of path would be noted here: it lies below a root and below no excluded folder.
    bool covers(const std::string& path) const;

    // Notes the calling thread's reads in `record` (none: in no record) until the scope ends.
    class Bind {
      public:
        explicit Bind(std::shared_ptr<RunInputs> record);
        ~Bind();
        Bind(const Bind&) = delete;
        Bind& operator=(const Bind&) = delete;

      private:
        std::shared_ptr<RunInputs> previous_;
    };

    // One record for every thread of the process that is not bound: a command-line run. One at a time.
    class RunScope {
      public:
        RunScope(std::vector<std::string> roots, std::vector<std::string> excluded = {});
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

        const std::shared_ptr<RunInputs>& record() const { return record_; }

      private:
        std::shared_ptr<RunInputs> record_;
    };

  private:
    struct State {
        bool present = false;
        std::uintmax_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const State&) const = default;
    };
    bool inRoots(const std::string& path) const;
    void note(const std::string& path, const State& state);
    // The paths of first whose file is not now as it was first read.
    static std::set<std::string> differingNow(const std::map<std::string, State>& first);

    static std::vector<std::string> folderKeys(const std::vector<std::string>& folders);
    static bool below(const std::string& path, const std::vector<std::string>& folders);

    const std::vector<std::string> roots_;
    const std::vector<std::string> excluded_;
    mutable std::mutex mutex_;
    std::map<std::string, State> first_;
    std::set<std::string> changed_;
    std::optional<std::set<std::string>> atEnd_;
};

}  // namespace base::util::domain
