// Includes the header and names nothing of it; SampleParserDao in a comment or "SampleParserDao" in a
// string does not count.
#include "base/dao/sample_parser_dao.h"

const char* text() {
    return "SampleParserDao";
}
