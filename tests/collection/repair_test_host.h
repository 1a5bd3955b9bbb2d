#pragma once
// The repair's host as the main window gives it: the collection is closed and opened again by path.
#include <string>
#include <utility>

#include "collection/database.h"
#include "collection/repair.h"

class TRepairTestHost : public IRepairHost {
public:
  explicit TRepairTestHost(TDatabase& db, std::string path = {})
      : db_(db), path_(path.empty() ? db.KnoFileName() : std::move(path)) {}
  std::string OpenCollectionPath() override { return path_; }
  void CloseCollection() override { db_.CloseCollection(); }
  void OpenCollection(const std::string& p) override {
    std::string q = p;
    db_.OpenCollection(q, false);
  }
  void HaltProgram() override { halted = true; }
  bool halted = false;

private:
  TDatabase& db_;
  std::string path_;
};
