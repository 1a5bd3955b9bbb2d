// A new empty collection in a private temporary folder, open for a benchmark's whole run and removed
// at its end; reports go to the given sink.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "collection/database.h"
#include "foundation/messages.h"
#include "platform/paths.h"

class TBenchCollection {
public:
  TBenchCollection(const std::string& name, IMessageSink& sink) {
    folder_ = std::filesystem::temp_directory_path() / ("korvantis-" + name + "-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    SetMessageSink(&sink);
    SetProgramFolderForTests((folder_ / "program").string());
    SetCollectionObject(&db);
    db.CreateWithoutAsking = true;
    std::string path = (folder_ / "Bench.Kno").string();
    db.OpenCollection(path, false);
  }
  ~TBenchCollection() {
    if (db.IsOpen) db.CloseCollection();
    SetCollectionObject(nullptr);
    SetMessageSink(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TDatabase db;
  std::filesystem::path folder_;
};
