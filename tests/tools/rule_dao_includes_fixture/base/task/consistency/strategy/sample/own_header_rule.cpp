// Gets the header through its own header: clean.
#include "base/task/consistency/strategy/sample/own_header_rule.h"

base::dao::SampleParserDao dao;
