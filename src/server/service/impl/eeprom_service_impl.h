#pragma once
// Size limits of the files that go into an EEPROM image.
#include <cstdint>

namespace server::service::impl {

class EepromServiceImpl {
  public:
    // 1 to OEM_FILE_MAX_SIZE bytes pass; larger: 413 "OEM file too large"; 0: 400 "OEM file is empty".
    static void validateOemSize(std::int64_t size);
};

}  // namespace server::service::impl
