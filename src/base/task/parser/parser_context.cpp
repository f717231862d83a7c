/*
 * Starts a context with a plain BaseDao, which searchTable recognises by its text and answers with
 * null.
 */
#include "base/task/parser/parser_context.h"

namespace base::task::parser {

ParserContext::ParserContext(base::common::users::User& user)
    : user(user), searchDao(std::make_shared<base::dao::BaseDao>(user)) {}

const base::dao::BaseDao* ParserContext::searchTable() const {
    return searchDao && searchDao->toString() != "BaseDao" ? searchDao.get() : nullptr;
}

}  // namespace base::task::parser
