#pragma once
// Opens a registry's files for a scope and closes them at its end; only the outermost pair touches the
// files.
#include <stdexcept>

#include "registries/registry.h"

struct TFilesScope {
  TRegistry& r;
  bool opened = false;
  explicit TFilesScope(TRegistry& reg) : r(reg) { r.OpenFiles(opened); }
  ~TFilesScope() { r.CloseFiles(opened); }
  TFilesScope(const TFilesScope&) = delete;
  TFilesScope& operator=(const TFilesScope&) = delete;
  void Require() const {
    if (!r.FilesOpen) throw std::runtime_error("Registry files not open");
  }
};
