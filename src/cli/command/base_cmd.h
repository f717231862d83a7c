#pragma once
// The command framework of kestrel-check: every command is a BaseCmd that declares its options on its own
// parse space and carries out the run with the parsed option object.
#include <memory>
#include <string>
#include <vector>

#include "base/util/args/arg_parser.h"
#include "base/util/args/parse_space.h"
#include "base/util/json/fast_json_object.h"

namespace cli::command {

class BaseCmd {
  public:
    BaseCmd() = default;
    virtual ~BaseCmd() = default;
    BaseCmd(const BaseCmd&) = delete;
    BaseCmd& operator=(const BaseCmd&) = delete;

    // The command word (first argument), the one-line usage, one line per option and then the notes on
    // them (each line ending in "\n"), and the description.
    std::string name;
    std::string usage;
    std::string options;
    std::string description;

    // usage + "\n" + options + description + "\n".
    std::string help() const;

    // Declares the command's options on its parse space; the base declares none.
    virtual void registerArgs(base::util::args::ParseSpace& space);
    // Carries out the command with the parsed options (keys are the long names without "--"). A failure
    // is an ordinary exception with a user-facing message. The base does nothing.
    virtual void run(const base::util::json::FastJsonObject& args);

    // Stops what the last run left running (engine threads) before the process exits; false when some
    // of it may still be running. The base starts nothing.
    virtual bool shutdown() { return true; }

    // Creates the command's parse space on the parser, lets the command declare its options and attaches
    // the handler: run's return gives (true, "success") with data = incompleteReasons(); an exception
    // derived from std::exception gives (false, its message).
    // ("register" itself is a reserved word.)
    void registerCmd(base::util::args::ArgParser& parser);

    // Why the last run did not check everything it was asked to (empty: it ran completely).
    const std::vector<std::string>& incompleteReasons() const { return incomplete_; }

  protected:
    void addIncomplete(std::string reason) { incomplete_.push_back(std::move(reason)); }
    void clearIncomplete() { incomplete_.clear(); }

  private:
    std::vector<std::string> incomplete_;
};

// The commands of the program, in help and registration order; built on first use.
const std::vector<std::unique_ptr<BaseCmd>>& subCommands();

}  // namespace cli::command
