// Includes the header and names its constant: clean.
#include "base/dao/sample_parser_dao.h"

const char* name() {
    return base::dao::SAMPLE_TABLE;
}
