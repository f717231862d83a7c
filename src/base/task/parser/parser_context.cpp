#include "base/task/parser/parser_context.h"

namespace base::task::parser {

ParserContext::ParserContext(base::common::User& user)
    : user(user), searchDao(std::make_shared<base::dao::BaseDao>(user)) {}

}  // namespace base::task::parser
