#pragma once
// While it lives, the loads and saves of one component file other than the collection's (the new file a
// repair writes block by block) share one handle instead of opening and closing the file per block.
#include <string>

#include "foundation/record_file.h"

class TKeptComponentFile {
public:
  explicit TKeptComponentFile(const std::string& fileName);
  ~TKeptComponentFile();
  TKeptComponentFile(const TKeptComponentFile&) = delete;
  TKeptComponentFile& operator=(const TKeptComponentFile&) = delete;

  const std::string& FileName() const { return fileName_; }
  TRecordFile& File() { return file_; }
  TKeptComponentFile* Outer() const { return outer_; }

private:
  std::string fileName_;
  TRecordFile file_{1};
  TKeptComponentFile* outer_;
};
