/*
 * Checks how a template registry keeps named component layouts as blocks in info/compon.dat. A
 * member's filespace slot is the byte offset of its block and its slot data the room allotted to
 * it. The tests store a layout through AddTemplate or OverwriteTemplateData, then read the block
 * back with Load and compare it with what went in. Constructing a registry already stores the
 * predefined templates, so access level, neighbours and link are set before one is made.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "components/component_data.h"
#include "components/registry_link.h"
#include "registries/category_tasklist.h"
#include "registries/registry_fixture.h"

namespace fs = std::filesystem;

namespace {
// Counts the user-list changes that component sets ask for.
class TCountingRegistryLink : public TStandInRegistryLink {
public:
  // Member 0 stands for no member, so the comparison adds 1 for a real member and 0 for an empty
  // field.
  void AddUser(std::uint8_t, std::int32_t member, std::int32_t) override { adds += member != 0; }
  void RemoveUser(std::uint8_t, std::int32_t member, std::int32_t) override { removes += member != 0; }
  int adds = 0, removes = 0;
};

class TemplateRegistryTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // The registry's constructor already writes compon.dat into this folder.
    fs::create_directories(link.basePath + "/info");
    SetRecordRegistryNeighbours(&neighbours);
    SetRegistryLink(&users);
  }
  // Both hooks are global pointers to members of this fixture, so they are cleared before the
  // fixture goes away.
  void TearDown() override {
    SetRegistryLink(nullptr);
    SetRecordRegistryNeighbours(nullptr);
    RegistryTest::TearDown();
  }
  std::string Compon() const { return link.basePath + "/info/compon.dat"; }
  // Throws when compon.dat does not exist, so it is called after a registry has stored its
  // templates.
  std::uintmax_t ComponSize() const { return fs::file_size(Compon()); }

  // One Text component naming text 7 and font 2, and an Image naming image 8.
  static void BuildLayout(TComponentData& set, int extraTexts = 0) {
    // The record starts as zeros, which name no member. Setting the first byte of a field is
    // enough for small numbers: GetTextItem reads the 7 back.
    std::vector<std::uint8_t> text(ComponentRecordSize(ctText));
    text[ComponentField::TextMember(ctText)] = 7;
    text[ComponentField::FontMember(ctText)] = 2;
    set.AddComponentRecord(ctText, text);
    std::vector<std::uint8_t> image(ComponentRecordSize(ctImage));
    image[ComponentField::OtherMember(ctImage)] = 8;
    set.AddComponentRecord(ctImage, image);
    // Extra texts come after the image, so component 1 stays the Text and component 2 the Image;
    // extraTexts of 3 gives 5 components.
    for (int k = 0; k < extraTexts; ++k) set.AddComponentRecord(ctText, text);
    set.Parameters.CategoryMember = 4;
  }
  // Follows the registry's own slot into the file, so a wrong slot shows up as a wrong layout. The
  // position must have a block; a deleted member's slot is -1.
  void Load(TRegistry& r, std::int32_t position, TComponentData& set) {
    std::int32_t block = r.GetFilespaceSlot(position);
    set.LoadComponentData(0, Compon(), block);
  }

  TStandInRecordRegistryNeighbours neighbours;
  TCountingRegistryLink users;
};
}  // namespace

TEST_F(TemplateRegistryTest, NewRegistryHoldsThePredefinedTemplatesOnce) {
  std::uintmax_t size = 0;
  {
    TTemplateRegistry r;
    ASSERT_EQ(r.HighestPosition, kPredefinedTemplateCount);
    // In a new registry the kind number is also the position, which is why k serves for both.
    for (std::uint8_t k = 1; k <= kPredefinedTemplateCount; ++k) {
      SCOPED_TRACE(TemplateKindName(k));
      EXPECT_EQ(Text(r, k), TemplateKindName(k));
      EXPECT_EQ(r.GetMemberFormat(k), 3);
      EXPECT_GE(r.GetFilespaceSlot(k), 0);
    }
    TComponentData item(nullptr);
    Load(r, 13, item);
    EXPECT_GT(item.ComponentNo, 0);
    size = ComponSize();
  }
  TTemplateRegistry again;
  EXPECT_EQ(again.HighestPosition, kPredefinedTemplateCount);
  // An unchanged size shows that the second opening found the templates and appended no blocks.
  EXPECT_EQ(ComponSize(), size);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // The mode is taken when the registry is built: the flag is cleared at once for the sake of
  // later code, and this registry still refuses to add templates.
  RepairCopyMode = true;
  TTemplateRegistry repair;
  RepairCopyMode = false;
  EXPECT_EQ(repair.HighestPosition, 0);
  repair.AddPredefinedTemplates();
  EXPECT_EQ(repair.AddPredefinedTemplate(13), 0);
  EXPECT_EQ(repair.HighestPosition, 0);
}

TEST_F(TemplateRegistryTest, BelowFullAccessNoTemplateIsStored) {
  // Set before the constructor, which would otherwise add the predefined templates.
  SetAccessLevel(alLearnOnly);
  TTemplateRegistry r;
  EXPECT_EQ(r.HighestPosition, 0);
  EXPECT_FALSE(fs::exists(Compon()));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TemplateRegistryTest, StoredLayoutsKeepContentOnlyWhenAskedAndRegisterNoUsers) {
  TTemplateRegistry r;
  // Makes element 5 an item, so that the template saved from it gets format 1; the one saved from
  // element 0 gets 3.
  neighbours.elementTypes[5] = ElementType::Item;
  TComponentData layout(nullptr);
  BuildLayout(layout);
  // Building the layout may itself have registered users, so the counts start again here and cover
  // the two AddTemplate calls alone.
  users.adds = users.removes = 0;

  const std::int32_t plain = r.AddTemplate("Plain", 5, false, layout);
  const std::int32_t kept = r.AddTemplate("Kept", 0, true, layout);
  ASSERT_GT(plain, 0);
  ASSERT_GT(kept, 0);
  EXPECT_EQ(r.GetMemberFormat(plain), 1);  // saved from an item
  EXPECT_EQ(r.GetMemberFormat(kept), 3);
  // Holds even for "Kept", whose stored block still names text 7 and image 8.
  EXPECT_EQ(users.adds, 0);

  TComponentData a(nullptr), b(nullptr);
  Load(r, plain, a);
  Load(r, kept, b);
  ASSERT_EQ(a.ComponentNo, 2);
  EXPECT_EQ(a.GetTextItem(1), 0);
  EXPECT_EQ(a.ComponentRecord(2)[ComponentField::OtherMember(ctImage)], 0);
  EXPECT_EQ(a.GetFontMember(1), 2);  // fonts stay
  ASSERT_EQ(b.ComponentNo, 2);
  EXPECT_EQ(b.GetTextItem(1), 7);
  EXPECT_EQ(b.ComponentRecord(2)[ComponentField::OtherMember(ctImage)], 8);
  EXPECT_EQ(layout.GetTextItem(1), 7);  // the caller's layout is left alone
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TemplateRegistryTest, SavingUnderAnExistingNameReusesTheMemberAndItsBlock) {
  TTemplateRegistry r;
  TComponentData layout(nullptr);
  BuildLayout(layout);
  const std::int32_t p = r.AddTemplate("Mine", 0, true, layout);
  const std::int32_t block = r.GetFilespaceSlot(p);
  const std::int32_t allotted = r.GetFilespaceSlotData(p);
  // Both the later checks rest on this size: a layout that fits leaves it as it is, and a block
  // that does not fit starts exactly at this offset, the old end of the file.
  const auto size = ComponSize();

  EXPECT_EQ(r.AddTemplate("Mine", 0, false, layout), p);
  EXPECT_EQ(r.GetFilespaceSlot(p), block);  // fits: overwritten in place
  EXPECT_EQ(ComponSize(), size);

  TComponentData bigger(nullptr);
  // Five components in place of two, so the block no longer fits the room allotted to the first
  // one.
  BuildLayout(bigger, 3);
  EXPECT_EQ(r.AddTemplate("Mine", 0, false, bigger), p);
  EXPECT_EQ(r.GetFilespaceSlot(p), static_cast<std::int32_t>(size));  // appended
  EXPECT_GT(r.GetFilespaceSlotData(p), allotted);
  // Three saves under one name have added a single member to the predefined ones.
  EXPECT_EQ(r.HighestPosition, kPredefinedTemplateCount + 1);
  TComponentData back(nullptr);
  Load(r, p, back);
  EXPECT_EQ(back.ComponentNo, 5);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TemplateRegistryTest, OverwritingTemplateDataWritesALayoutWithoutMembersOrTasks) {
  TTemplateRegistry r;
  TComponentData layout(nullptr);
  BuildLayout(layout);
  const std::int32_t p = r.AddTemplate("Over", 0, false, layout);
  TComponentData templateData(nullptr);
  Load(r, p, templateData);

  TComponentData edited(nullptr);
  BuildLayout(edited);
  edited.ElementNo = 12;
  // Together with category 4 from BuildLayout this gives the overwrite two parameters to clear.
  edited.Parameters.TasklistMember = 3;
  const std::int32_t block = r.OverwriteTemplateData(p, edited, false, templateData);
  EXPECT_EQ(block, r.GetFilespaceSlot(p));
  TComponentData back(nullptr);
  Load(r, p, back);
  EXPECT_EQ(back.Parameters.CategoryMember, 0);
  EXPECT_EQ(back.Parameters.TasklistMember, 0);
  ASSERT_GE(back.ComponentNo, 1);
  EXPECT_EQ(back.GetTextItem(1), 0);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // A position beyond the last member is answered with -1.
  EXPECT_EQ(r.OverwriteTemplateData(99, edited, false, templateData), -1);
}

TEST_F(TemplateRegistryTest, DeletingImposesOrDetachesAsAnswered) {
  TTemplateRegistry r;
  // The second argument decides whether the user is asked. Member 2 is asked about and the answer
  // 1 detaches, recorded as false; member 3 is deleted without a question and its template is
  // imposed, recorded as true.
  sink.AnswerChoice(1);  // detach
  r.DeleteMember(2, true);
  r.DeleteMember(3, false);
  EXPECT_EQ(neighbours.imposed, (std::vector<std::pair<std::int32_t, bool>>{{2, false}, {3, true}}));
  EXPECT_TRUE(r.IsDeletedMember(2));
  EXPECT_TRUE(r.IsDeletedMember(3));
  EXPECT_EQ(r.GetFilespaceSlot(3), -1);

  SetAccessLevel(alLearnOnly);
  r.DeleteMember(4, false);
  EXPECT_EQ(neighbours.imposed.size(), 2u);  // below full access nothing is touched
  EXPECT_FALSE(r.IsDeletedMember(4));
}

TEST_F(TemplateRegistryTest, TemplatesAreFoundByNameAndPredefinedOnesAddedOnDemand) {
  TTemplateRegistry r;
  EXPECT_EQ(r.FindTemplate("Item"), 13);
  EXPECT_EQ(r.FindTemplate("No such"), 0);
  // A template that is already there is not added again; its position is returned.
  EXPECT_EQ(r.AddPredefinedTemplate(13), 13);
  EXPECT_EQ(r.HighestPosition, kPredefinedTemplateCount);
  EXPECT_EQ(r.AddPredefinedTemplate(0), 0);
  EXPECT_EQ(r.AddPredefinedTemplate(kPredefinedTemplateCount + 1), 0);

  r.DeleteMember(13, false);
  EXPECT_EQ(r.FindTemplate("Item"), 0);
  // The deleted member no longer answers to its name, so a new one is stored. Its position is left
  // open, and the later checks use what was returned.
  const std::int32_t again = r.AddPredefinedTemplate(13);
  ASSERT_GT(again, 0);
  EXPECT_EQ(r.FindTemplate("Item"), again);
  EXPECT_EQ(r.GetMemberFormat(again), 3);

  r.DeleteMember(again, false);
  r.AddPredefinedTemplates();
  EXPECT_GT(r.FindTemplate("Item"), 0);
  // After two deletions and two additions the count is that of a new registry, so
  // AddPredefinedTemplates put back just the one that was gone.
  EXPECT_EQ(r.SubsetCount(0), kPredefinedTemplateCount);
}
