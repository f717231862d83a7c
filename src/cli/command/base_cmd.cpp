/*
 * Ties commands to the argument parser: registration declares a command's options and attaches a
 * handler that turns the outcome of run into a result object.
 */
#include "cli/command/base_cmd.h"

#include <exception>
#include <utility>

#include "cli/command/check.h"

namespace cli::command {

using base::util::KestrelResult;
using base::util::json::FastJsonObject;

std::string BaseCmd::help() const {
    return usage + "\n" + options + description + "\n";
}

void BaseCmd::registerArgs(base::util::args::ParseSpace& /*space*/) {}

void BaseCmd::run(const FastJsonObject& /*args*/) {}

void BaseCmd::registerCmd(base::util::args::ArgParser& parser) {
    // The name and help text are read here, so a command must have them set before it is
    // registered.
    base::util::args::ParseSpace& space = parser.registSpace(name, help());
    registerArgs(space);
    // Captures this, so the command must outlive any use of the handler.
    space.addFunc([this](FastJsonObject args) -> KestrelResult<std::string> {
        try {
            // Keeps an earlier run's reasons out of this run's result.
            clearIncomplete();
            run(args);
            return KestrelResult<std::string>(true, "success", incompleteReasons());
        } catch (const std::exception& e) {
            return KestrelResult<std::string>(false, e.what());
        }
    });
}

const std::vector<std::unique_ptr<BaseCmd>>& subCommands() {
    static const std::vector<std::unique_ptr<BaseCmd>> COMMANDS = [] {
        std::vector<std::unique_ptr<BaseCmd>> list;
        list.push_back(std::make_unique<Check>());
        return list;
    }();
    return COMMANDS;
}

}  // namespace cli::command
