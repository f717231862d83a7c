// Names the header's function without including it.
#include <string>

std::string name() {
    return base::dao::sampleTableName(1'000);
}
