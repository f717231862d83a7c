#pragma once
// A data-access header as the checker reads it: a class, an alias, a function and a constant.
#include <string>

namespace base::dao {

class SampleParserDao {
  public:
    std::string toString() const;
};

using SampleRows = std::string;
std::string sampleTableName(int version);
inline constexpr char SAMPLE_TABLE[] = "sample_parser";

}  // namespace base::dao
