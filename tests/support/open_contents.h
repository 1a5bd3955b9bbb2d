#pragma once
// The contents window open on the collection with its top branch read and expanded, as the user has it
// while an import adds elements under the root.
#include <gtest/gtest.h>
#include <QTreeView>

#include <memory>

#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_window.h"

inline std::unique_ptr<TContentsWindow> OpenContentsWithTopBranch(TDatabase& db) {
  auto contents = std::make_unique<TContentsWindow>(db);
  contents->show();
  contents->ReloadTree();
  TContentsModel& tree = contents->Model();
  EXPECT_TRUE(tree.TopIndex().isValid());
  EXPECT_TRUE(tree.LoadChildren(tree.TopIndex()));
  contents->Tree->expand(tree.TopIndex());
  return contents;
}
