// Links inside texts that point into the collection: what each key posts, and where processing stops.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "collection/database.h"
#include "components/internal_links.h"
#include "open_collection_test.h"
#include "registries/registry.h"

namespace {

using TPosted = std::tuple<int, std::intptr_t, std::intptr_t>;

class InternalLinksTest : public OpenCollectionTest {
protected:
  InternalLinksTest() : OpenCollectionTest("Links") {}
  // Passes a callback that records each message instead of sending it, so the returned list keeps
  // the order of posting. The return value of the walk is checked here against expected, and a
  // failure prints the address.
  std::vector<TPosted> Follow(const std::string& address, bool expected) {
    std::vector<TPosted> posted;
    EXPECT_EQ(ProcessInternalHyperlink(&db, address, [&](int m, std::intptr_t w, std::intptr_t l) {
                posted.emplace_back(m, w, l);
              }),
              expected)
        << address;
    return posted;
  }
};

TEST_F(InternalLinksTest, EachKeyPostsItsMessageAndBadArgumentsEndTheWalk) {
  TRegistry& texts = *db.TextRegistry;
  const std::int32_t user = db.AddElement(0, 1, ElementType::Item, 2);
  ASSERT_GT(user, 1);
  std::int32_t titled = texts.AddText("Photosynthesis");
  // A title leads to an element through the users of its text member. Without this registration
  // the title would be found but would post nothing, as with the lonely one below.
  texts.AddUser(titled, user);
  texts.AddText("Lonely title");
  // found tells whether the address held a key, not whether anything was posted: a key with a bad
  // argument gives true and an empty list. Each posted entry is message, registry kind or 0, then
  // number. Kind names are matched with their case, so "Image" is still posted, but with kind 0.
  struct Case {
    std::string address;
    bool found;
    std::vector<TPosted> posted;
  } cases[] = {
      {"https://example.org/page", false, {}},
      {"", false, {}},
      {"KorvantisElementNo=(12)", true, {{ilmGoToElement, 0, 12}}},
      {"file:///some/where/KorvantisElementNo=(3)", true, {{ilmGoToElement, 0, 3}}},
      // Letters end the walk at once: the slot key later in the address is not followed.
      {"KorvantisElementNo=(abc)KorvantisSlotFile=(4)", true, {}},
      {"KorvantisElementNo=(-3)", true, {}},
      {"KorvantisElementTitle=(Photosynthesis)", true, {{ilmGoToElement, 0, user}}},
      {"KorvantisElementTitle=(No such text)", true, {}},
      {"KorvantisElementTitle=(Lonely title)", true, {}},  // a member without users
      {"KorvantisRegistryMember=(5,image)", true, {{ilmRegistryLink, rkImage, 5}}},
      {"KorvantisRegistryMember=(2,phonetic source)", true, {{ilmRegistryLink, rkFirstTwin, 2}}},
      {"KorvantisRegistryMember=(5,Image)", true, {{ilmRegistryLink, 0, 5}}},
      {"KorvantisRegistryMember=(x,image)KorvantisSlotFile=(4)", true, {}},
      {"KorvantisSlotFile=(4)", true, {{ilmSlotFile, 0, 4}}},
      {"KorvantisSlotFile=(four)", true, {}},
      // Every key of one address acts, in the order of the keys.
      {"KorvantisSlotFile=(9)KorvantisElementNo=(2)", true, {{ilmGoToElement, 0, 2}, {ilmSlotFile, 0, 9}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Follow(c.address, c.found), c.posted) << c.address;
  // Bad arguments and unknown titles are passed over silently; no case may show a message.
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(InternalLinksTest, AFailureIsReportedOnceAndTheKeyStillCounts) {
  std::vector<TPosted> posted;
  const bool found = ProcessInternalHyperlink(&db, "KorvantisElementNo=(3)KorvantisSlotFile=(1)",
                                              [&](int m, std::intptr_t w, std::intptr_t l) {
                                                // Throwing on the first key shows that the failure
                                                // stays inside the walk and ends it: the slot key
                                                // that follows would otherwise have been recorded.
                                                if (m == ilmGoToElement) throw std::runtime_error("window gone");
                                                posted.emplace_back(m, w, l);
                                              });
  EXPECT_TRUE(found);
  EXPECT_TRUE(posted.empty());
  // Exactly one message is expected, and only its leading phrase is looked for, so the details
  // around it may change.
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_NE(sink.Texts()[0].find("Error processing internal hyperlink"), std::string::npos);
}

}  // namespace
