#include "base/task/parser/parse_refresh.h"

#include <exception>
#include <memory>

#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_base.h"
#include "base/task/parser/parser_strategy.h"

namespace base::task::parser {

util::KestrelResult<std::string> refreshParseData(base::common::User& user, ParserContext& context) {
    const std::string model = context.modelName;
    auto failed = [&model](const std::string& text) {
        return util::KestrelResult<std::string>(false, "Failed to refresh the parse data of " + model + ": " + text);
    };
    try {
        const ParserStrategy strategy = DefaultParser::findStrategy(model);
        if (strategy == ParserStrategy::default_) {
            return failed("ParserStrategy not found for " + model);
        }
        std::unique_ptr<ParserBase> parser = strategy.getFunc(user);
        util::KestrelResult<std::string> refreshed = parser->refreshData(context);
        if (!refreshed.errorCode) {
            return failed(refreshed.msg);
        }
    } catch (const std::exception& e) {
        return failed(e.what());
    }
    return {true, "success"};
}

}  // namespace base::task::parser
