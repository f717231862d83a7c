#pragma once
// The files and folders one job read, each with the state (kind, size, modification time) it
// had just before the job read it. Whether the job, done again, would read the same is then a matter of
// looking at those entries again: a changed file has another size or time, and a folder that gained or lost
// an entry has another time.
//
// Reads note themselves on the calling thread while a Scope of a log is open there; without one, noting
// costs a thread-local look-up.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace base::util::domain {

class InputLog {
  public:
    InputLog() = default;

    // Logs the calling thread's reads into `log` until the scope ends (the previous log comes back).
    class Scope {
      public:
        explicit Scope(InputLog& log);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        InputLog* previous_;
    };

    // A file about to be read, as it is now (through a link: its target).
    static void noteFile(const std::filesystem::path& path);
    // A file about to be read (no link), with the size and time the reader already holds.
    static void noteFile(const std::filesystem::path& path, std::uintmax_t size,
                         std::filesystem::file_time_type modified);
    // A folder about to be listed, as it is now (through a link: its target).
    static void noteFolder(const std::filesystem::path& path);

    // True when every entry still has the state it was noted with (a missing one is still missing).
    bool unchanged() const;
    std::size_t size() const { return entries_.size(); }

    // A path as a reader finds it now (through a link: its target); modification time in nanoseconds.
    struct State {
        bool present = false;
        bool folder = false;
        std::uintmax_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const State&) const = default;
    };
    static State stateOf(const std::filesystem::path& path);

  private:
    void add(const std::filesystem::path& path, const State& state);

    // The first state noted for a path wins: a later note of it comes after the first read.
    std::map<std::string, State> entries_;
};

}  // namespace base::util::domain
