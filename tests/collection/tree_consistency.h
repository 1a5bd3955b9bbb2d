#pragma once
// A check that every list and count of the knowledge tree agrees with its links: sibling links both ways,
// the parent's first and last child, its children count and descendant count; every node reached once
// from the root (a node linked twice, as a circle is, fails); the root's descendants are the header's
// total - 1, so no live element lies outside the tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "collection/database.h"

inline void ExpectTreeConsistent(TDatabase& db) {
  std::vector<TContentsNode> nodes;
  db.ReadAllContentsNodes(nodes);
  std::map<std::int32_t, int> seen;
  std::function<std::int32_t(std::int32_t)> walk = [&](std::int32_t n) -> std::int32_t {
    ++seen[n];
    const TContentsNode& node = nodes[std::size_t(n - 1)];
    EXPECT_EQ(node.Deleted, 0) << "node " << n;
    std::int32_t children = 0, descendants = 0, previous = 0;
    for (std::int32_t c = node.FirstChild; c != 0; c = nodes[std::size_t(c - 1)].NextSibling) {
      const TContentsNode& child = nodes[std::size_t(c - 1)];
      EXPECT_EQ(child.Parent, n) << "node " << c;
      EXPECT_EQ(child.PrevSibling, previous) << "node " << c;
      if (seen.count(c)) {
        ADD_FAILURE() << "node " << c << " linked twice";
        return 0;
      }
      ++children;
      descendants += 1 + walk(c);
      previous = c;
    }
    EXPECT_EQ(node.LastChild, previous) << "node " << n;
    EXPECT_EQ(node.Children, children) << "node " << n;
    EXPECT_EQ(node.Descendants, descendants) << "node " << n;
    return descendants;
  };
  EXPECT_EQ(walk(1), db.Header.Total - 1);
}
