#pragma once
// The files one parse run wrote into one parse table.
#include <set>
#include <string>

namespace base::task::parser {

class FileInsertDao {
  public:
    FileInsertDao() = default;

    // Class name of the table's data-access object, as its toString gives it ("IntfMappingParserDao").
    std::string daoName;
    // FilePath values of the files the run parsed into the table, in the table's own FilePath form.
    std::set<std::string> fileList;

    const std::string& getDaoName() const { return daoName; }
    void setDaoName(std::string value) { daoName = std::move(value); }
    const std::set<std::string>& getFileList() const { return fileList; }
    void setFileList(std::set<std::string> value) { fileList = std::move(value); }
};

}  // namespace base::task::parser
