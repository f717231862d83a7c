#pragma once
#include "base/dao/sample_parser_dao.h"
