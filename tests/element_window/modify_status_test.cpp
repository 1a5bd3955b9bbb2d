// The modification status of the shown element and where SaveElement sends the changes.
#include <initializer_list>

#include "element_window_fixture.h"
#include "foundation/access_level.h"

namespace {

struct StatusCase {
  const char* name;
  std::int32_t templateUsed;
  // Sets of kinds, passed to SetModifyStatus one after the other. Their bits add up: msParameters
  // and then msTemplateLook give 1 + 2 = 3.
  std::vector<std::uint8_t> calls;
  // The expected bits, including those the rules add. Parameters without a template give 1 + 4 =
  // 5, because the change then belongs to the element's own data; with template 7 they stay 1.
  std::uint8_t status;
  int templateFlags;  // -1: not set
};

class SetModifyStatusTest : public ElementWindowTest, public ::testing::WithParamInterface<StatusCase> {};

// TemplateUsed is set directly, without loading an element, because the rules under test depend
// only on whether a template is in use.
TEST_P(SetModifyStatusTest, AddsKindsByTheRules) {
  const StatusCase c = GetParam();
  core->TemplateUsed = c.templateUsed;
  for (std::uint8_t kinds : c.calls) core->SetModifyStatus(kinds);
  // The casts make gtest treat the values as numbers, since it handles an 8-bit unsigned value as
  // a character.
  EXPECT_EQ(int(core->ModifyStatus), int(c.status));
  EXPECT_TRUE(core->Modified);
  // Breaking the template passes 1 to the view and the extras pass 2. The other kinds must leave
  // the initial -1.
  EXPECT_EQ(view.templateFlags, c.templateFlags);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SetModifyStatusTest,
                         ::testing::Values(StatusCase{"ParametersWithoutTemplateAddOwnData", 0, {msParameters}, 5, -1},
                                           StatusCase{"ParametersWithTemplateStayAlone", 7, {msParameters}, 1, -1},
                                           StatusCase{
                                               "BreakingTheTemplateImpliesOwnData", 7, {msBreaksTemplate}, 12, 1},
                                           StatusCase{"ExtrasImplyTemplateLook", 7, {msTemplateExtras}, 18, 2},
                                           StatusCase{"KindsAccumulate", 7, {msParameters, msTemplateLook}, 3, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElementWindowTest, PresentKindsLeaveTheModifiedFlagAndTheEmptySetClears) {
  core->SetModifyStatus(msOwnData);
  // Clears the flag by hand while the status bit stays. Repeating a kind already present must then
  // not raise the flag again; only a new kind does.
  core->Modified = false;
  core->SetModifyStatus(msOwnData);
  EXPECT_FALSE(core->Modified);
  core->SetModifyStatus(msParameters);
  EXPECT_TRUE(core->Modified);
  // The empty set is the reset: it clears both the kinds and the flag instead of adding nothing.
  core->SetModifyStatus(0);
  EXPECT_FALSE(core->Modified);
  EXPECT_EQ(core->ModifyStatus, 0);
}

class SaveElementTest : public ElementWindowTest {
 protected:
  // Elements 2 and 3 hang under the root, and 2 is shown. The routes and messages are cleared
  // last, so the tests count only what their own steps cause.
  void SetUp() override {
    ElementWindowTest::SetUp();
    AddElement(1, ElementType::Item);
    AddElement(1, ElementType::Item);
    core->GoToElement(2);
    view.routes.clear();
    sink.Clear();
  }
};

TEST_F(SaveElementTest, OwnDataOfAnElementWithoutTemplateIsWrittenAsItsBlock) {
  // Without a template the parameters bring own data with them, which is why a route is written at
  // all. With a template the same call writes nothing, as the templated cases below show.
  core->SetModifyStatus(msParameters);
  core->SaveElement();
  ASSERT_EQ(view.routes.size(), 1u);
  EXPECT_EQ(view.routes[0].Element, 2);
  EXPECT_TRUE(view.routes[0].WriteOwn);
  EXPECT_FALSE(view.routes[0].OwnFromTemplateContent);
  EXPECT_FALSE(view.routes[0].WriteTemplate);
  EXPECT_EQ(core->ModifyStatus, 0);
  EXPECT_FALSE(core->Modified);
  // At least one save of the editors is required; the exact number is left open.
  EXPECT_GE(view.editorsSaved, 1);
}

TEST_F(SaveElementTest, LeavingTheElementSavesIt) {
  core->SetModifyStatus(msOwnData);
  // No explicit save here: moving on must trigger it, and the route must name 2, the element being
  // left, not 3.
  core->GoToElement(3);
  ASSERT_EQ(view.routes.size(), 1u);
  EXPECT_EQ(view.routes[0].Element, 2);
}

TEST_F(SaveElementTest, WithoutFullAccessNothingIsWrittenAndTheStatusStays) {
  core->SetModifyStatus(msOwnData);
  for (TAccessLevel level : {alLearnOnly, alReadOnly}) {
    SetAccessLevel(level);
    core->SaveElement();
    EXPECT_TRUE(view.routes.empty());
    // The refused save keeps the status, so the second level is tested with the same pending
    // change and nothing is forgotten.
    EXPECT_EQ(core->ModifyStatus, msOwnData);
  }
}

TEST_F(SaveElementTest, StatusWithoutModifiedDataIsReportedAndSkipped) {
  core->SetModifyStatus(msOwnData);
  // Makes the two records of a change contradict each other. With a status but no modified data
  // the save is skipped; in the opposite case, tested next, the data is saved as own data.
  core->Modified = false;
  core->SaveElement();
  EXPECT_TRUE(view.routes.empty());
  EXPECT_EQ(sink.Last(), "ModifyStatus indicates change while ComponentData is unchanged!");
}

TEST_F(SaveElementTest, ModifiedDataWithoutStatusIsSavedAsOwnData) {
  core->Modified = true;
  core->SaveElement();
  ASSERT_EQ(view.routes.size(), 1u);
  EXPECT_TRUE(view.routes[0].WriteOwn);
}

TEST_F(SaveElementTest, DeletedElementIsNotSaved) {
  core->SetModifyStatus(msOwnData);
  db.WriteStatus(2, ElementStatus::Deleted);
  core->SaveElement();
  EXPECT_TRUE(view.routes.empty());
  // rfind with position 0 tests whether the message starts with this text; what follows it is not
  // compared.
  EXPECT_EQ(sink.Last().rfind("Saving data for a deleted element\r\n", 0), 0u);
  EXPECT_EQ(core->ModifyStatus, msOwnData);
}

TEST_F(SaveElementTest, TemplateChangedUnderTheWindowIsReportedAndStillWritten) {
  core->SetModifyStatus(msOwnData);
  // The element's record still holds template 0, so the window and the database disagree. That
  // only causes a report: the own data is written all the same.
  core->TemplateUsed = 9;
  core->SaveElement();
  EXPECT_EQ(sink.Last(), "Wrong template data\r\nTemplateUsed=9\r\nItemInfo.Template=0");
  EXPECT_EQ(view.routes.size(), 1u);
}

TEST_F(SaveElementTest, TemplateLookWithoutTemplateWritesNoTemplate) {
  // There is no template to receive the look, so the change goes to the element's own data rather
  // than being lost.
  core->SetModifyStatus(msTemplateLook);
  core->SaveElement();
  ASSERT_EQ(view.routes.size(), 1u);
  EXPECT_FALSE(view.routes[0].WriteTemplate);
  EXPECT_TRUE(view.routes[0].WriteOwn);
}

}  // namespace

namespace {

// kinds and sourceView are the input. The last four flags describe the route and are compared only
// if written is true.
struct RouteCase {
  const char* name;
  std::uint8_t kinds;
  bool sourceView;
  bool written;
  bool own, ownFromTemplateContent, templ, extras;
};

// Element 2 uses template member 5.
class TemplatedSaveTest : public ElementWindowTest, public ::testing::WithParamInterface<RouteCase> {
 protected:
  void SetUp() override {
    ElementWindowTest::SetUp();
    AddElement(1, ElementType::Item);
    // The record must be changed before GoToElement, because TemplateUsed is taken over when the
    // element is shown. Setting TempPtr afterwards would leave the window without its template.
    TElementInfo r = Record(2);
    r.TempPtr = 5;
    db.WriteElementInfo(2, r);
    core->GoToElement(2);
    view.routes.clear();
  }
};

TEST_P(TemplatedSaveTest, RoutesByKind) {
  const RouteCase c = GetParam();
  // Checks that the setup took effect; without a template the cases below would follow other
  // rules.
  ASSERT_EQ(core->TemplateUsed, 5);
  core->SourceView = c.sourceView;
  core->SetModifyStatus(c.kinds);
  core->SaveElement();
  // The status is cleared even when no route is written, as for parameters alone, so the change
  // doesn't stay pending.
  EXPECT_EQ(core->ModifyStatus, 0);
  ASSERT_EQ(view.routes.size(), c.written ? 1u : 0u);
  // The list is empty in that case, so reading its first entry would be out of bounds.
  if (!c.written) return;
  const TSaveRoute& r = view.routes[0];
  EXPECT_EQ(r.WriteOwn, c.own);
  EXPECT_EQ(r.OwnFromTemplateContent, c.ownFromTemplateContent);
  EXPECT_EQ(r.WriteTemplate, c.templ);
  // The template member is named only when the template is to be written; otherwise it is 0.
  EXPECT_EQ(r.TemplateMember, c.templ ? 5 : 0);
  EXPECT_EQ(r.ExtrasChanged, c.extras);
}

// Own data is taken from the template's content in the normal view but written whole in source
// view. A changed look writes nothing in source view, so the template shared by other elements is
// left alone.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TemplatedSaveTest,
    ::testing::Values(RouteCase{"ParametersAloneAreNotWritten", msParameters, false, false, false, false, false, false},
                      RouteCase{"OwnDataTakesTheElementsPart", msOwnData, false, true, true, true, false, false},
                      RouteCase{"LookGoesIntoTheTemplate", msTemplateLook, false, true, false, false, true, false},
                      RouteCase{"ExtrasTellTheTemplateWriter", msTemplateExtras, false, true, false, false, true, true},
                      RouteCase{"SourceViewNeverWritesTheTemplate", msTemplateLook, true, false, false, false, false,
                                false},
                      RouteCase{"SourceViewWritesOwnDataWhole", msOwnData, true, true, true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
