// TComponentData: the predefined template layouts, the checks that tell what a layout can serve as, and
// the merge of an element's content into a template's layout.
#include <stdexcept>

#include "components/component_data.h"
#include "components/component_record_fields.h"
#include "foundation/messages.h"

namespace {

// The position is the kind number less one, and SetPredefinedTemplate counts its cases the same
// way: kind 4 reads entry 3, "Occlusion", and runs SetOcclusionTemplate. A new layout needs its
// name, its case and kPredefinedTemplateCount changed together.
constexpr const char* kTemplateNames[] = {"RTF Item", "Classic", "Item Picture", "Occlusion",
                                          "RTF Article", "Task", "Multiple Choice", "Sound",
                                          "Spelling", "Pronunciation", "Article", "Article Picture",
                                          "Item", "YouTube"};

// Red sits in the low byte and blue in bits 16 to 23, the reverse of the usual RRGGBB reading.
constexpr std::int32_t kBlue = 0x00FF0000, kWhite = 0x00FFFFFF, kRed = 0x000000FF;

// One row per merge mode of ImportTemplateContent, which uses the mode as the index.
// copyParameters tells whether the element's read point, hyperlink and list memberships replace
// those of the template.
struct TMergeMode {
  bool copyParameters;
  std::uint8_t flags;
};
// Merge flags: 1 delete unmatched template components; 2 never add unmatched element components;
// 4 do not add them when the element skips source extras; 8 the same when the template does.
constexpr TMergeMode kMergeModes[] = {{true, 4}, {true, 4 + 8}, {true, 2}, {false, 1 + 2}, {false, 2}};

}  // namespace

// Kinds count from 1, so 0 and numbers past the last layout give an empty name instead of reading
// outside the table.
std::string TemplateKindName(std::uint8_t kind) {
  return kind >= 1 && kind <= kPredefinedTemplateCount ? kTemplateNames[kind - 1] : "";
}

// ---- the layouts ----

int TComponentData::AddTemplateComponent(std::uint8_t type, double left, double top, double width, double height) {
  // The new component goes after the existing ones, so the order of calls in a layout fixes its
  // component numbers. The returned number is what the setters use to colour the component or give
  // it a role.
  if (!AddComponent(ComponentNo + 1, type)) throw std::out_of_range("No room for another component");
  SetPercentCoordinates(ComponentNo, left, top, width, height);
  return ComponentNo;
}

// The upper box spans 4 to 48 percent of the height and the lower one 52 to 96. The paired
// question and answer layouts share this split.
void TComponentData::SetRTFItemTemplate() {
  SetColor(AddTemplateComponent(ctRTF, 2, 4, 96, 44), clWindow);
  const int a = AddTemplateComponent(ctRTF, 2, 52, 96, 44);
  SetAnswerDisplay(a);
  SetColor(a, clWindow);
  Parameters.Scaled = 1;
}

void TComponentData::SetClassicTemplate() {
  Parameters.ElementColor = kBlue;
  const int q = AddTemplateComponent(ctText, 2, 4, 96, 44);
  SetColor(q, kWhite);
  SetTransparent(q, false);
  const int a = AddTemplateComponent(ctText, 2, 52, 96, 44);
  SetAnswerDisplay(a);
  SetColor(a, kWhite);
  SetTransparent(a, false);
  Parameters.Scaled = 1;
}

void TComponentData::SetItemPictureTemplate() {
  Parameters.ElementColor = clWindow;
  AddTemplateComponent(ctHTML, 2, 4, 50, 44);
  SetAnswerDisplay(AddTemplateComponent(ctHTML, 2, 52, 50, 44));
  SetTransparent(AddTemplateComponent(ctImage, 54, 4, 44, 92), false);
  Parameters.Scaled = 1;
}

// The picture layout comes first, because the rectangle must lie over its image: the image covers
// 54 to 98 across and 4 to 96 down, the rectangle 60 to 80 and 30 to 60.
void TComponentData::SetOcclusionTemplate() {
  SetItemPictureTemplate();
  const int r = AddTemplateComponent(ctRRect, 60, 30, 20, 30);
  SetColor(r, kRed);
  // The mask leaves out the two answer states, so the rectangle hides its part of the picture
  // until the answer is shown. As bits, 47 is 1 + 2 + 4 + 8 + 32, while the answer states are 16
  // and 64.
  SetDisplayAt(r, 47);  // editing, dragging, display, question, resumed question
  Parameters.Scaled = 1;
}

void TComponentData::SetRTFArticleTemplate() {
  Parameters.ElementColor = clBtnFace;
  SetColor(AddTemplateComponent(ctRTF, 2, 4, 96, 92), clWindow);
  Parameters.Scaled = 1;
}

// The red must be set after the article layout, which sets the element colour itself.
void TComponentData::SetTaskTemplate() {
  SetArticleTemplate();
  Parameters.ElementColor = kRed;
}

// Makes n + 1 boxes, the question and n options, each with a gap of 4 above it. For n = 5 the
// height is (92 - 20) / 6 = 12 and the tops are 4, 20, 36, 52, 68 and 84, so the last box ends at
// 96. The division drops the remainder, and n must stay below 19, where the height becomes 0.
void TComponentData::SetMultipleChoiceTemplate(int n) {
  const int h = (92 - 4 * n) / (n + 1);
  for (int i = 1; i <= n + 1; ++i) {
    const int c = AddTemplateComponent(ctText, 2, 4 * i + h * (i - 1), 96, h);
    SetTransparent(c, false);
    SetColor(c, clWindow);
    if (i == 1)
      SetColor(c, clBtnFace);
    else
      SetTestElement(c, 1);  // a wrong option until the user marks the correct one
  }
  Parameters.Scaled = 1;
}

void TComponentData::SetSoundTemplate() {
  const int q = AddTemplateComponent(ctSound, 2, 4, 96, 44);
  // The two masks share no state: 44 is 4 + 8 + 32 for the question sound, 80 is 16 + 64 for the
  // answer sound below.
  SetPlayAt(q, 44);  // display, question, resumed question
  SetPanel(q, 4);
  SetColor(q, clWindow);
  const int a = AddTemplateComponent(ctSound, 2, 52, 96, 44);
  SetAnswerDisplay(a);
  SetPlayAt(a, 80);  // answer, resumed answer
  SetPanel(a, 4);
  SetColor(a, clWindow);
  Parameters.Scaled = 1;
}

void TComponentData::SetSpellingTemplate() {
  const int q = AddTemplateComponent(ctText, 2, 4, 96, 44);
  SetColor(q, clBtnFace);
  SetTransparent(q, false);
  // The spelling box needs no SetAnswerDisplay to count as the answer: VerifyQATemplate takes a
  // ctSpell component for one by its type alone.
  SetColor(AddTemplateComponent(ctSpell, 20, 60, 50, 10), clWindow);
  Parameters.Scaled = 1;
}

void TComponentData::SetPronunciationTemplate() {
  SetColor(AddTemplateComponent(ctText, 2, 4, 96, 44), clWindow);
  const int a = AddTemplateComponent(ctSound, 2, 52, 96, 44);
  SetAnswerDisplay(a);
  SetPlayAt(a, 80);
  SetPanel(a, 3);
  SetColor(a, clWindow);
  Parameters.Scaled = 1;
}

void TComponentData::SetArticleTemplate() {
  Parameters.ElementColor = clWindow;
  AddTemplateComponent(ctHTML, 1, 2, 97, 93);
  Parameters.Scaled = 1;
}

void TComponentData::SetArticlePictureTemplate() {
  Parameters.ElementColor = clWindow;
  AddTemplateComponent(ctHTML, 2, 4, 50, 92);
  SetTransparent(AddTemplateComponent(ctImage, 54, 4, 44, 92), false);
  Parameters.Scaled = 1;
}

void TComponentData::SetItemTemplate() {
  Parameters.ElementColor = clWindow;
  AddTemplateComponent(ctHTML, 2, 4, 96, 44);
  SetAnswerDisplay(AddTemplateComponent(ctHTML, 2, 52, 96, 44));
  Parameters.Scaled = 1;
}

void TComponentData::SetYouTubeTemplate() {
  Parameters.ElementColor = clWindow;
  AddTemplateComponent(ctHTML, 2, 4, 60, 92);
  AddTemplateComponent(ctHTML, 64, 4, 34, 92);
  Parameters.Scaled = 1;
}

// The layouts append to the components already present, so a clean layout needs an empty set to
// start from. An unknown kind changes nothing. An exception is reported here and goes no further,
// and components added before it stay.
void TComponentData::SetPredefinedTemplate(std::uint8_t kind) {
  try {
    switch (kind) {
      case 1: SetRTFItemTemplate(); break;
      case 2: SetClassicTemplate(); break;
      case 3: SetItemPictureTemplate(); break;
      case 4: SetOcclusionTemplate(); break;
      case 5: SetRTFArticleTemplate(); break;
      case 6: SetTaskTemplate(); break;
      case 7:
        // The element colour is set here because the multiple choice layout leaves it alone.
        Parameters.ElementColor = clBtnShadow;
        SetMultipleChoiceTemplate(5);
        break;
      case 8: SetSoundTemplate(); break;
      case 9: SetSpellingTemplate(); break;
      case 10: SetPronunciationTemplate(); break;
      case 11: SetArticleTemplate(); break;
      case 12: SetArticlePictureTemplate(); break;
      case 13: SetItemTemplate(); break;
      case 14: SetYouTubeTemplate(); break;
      default: break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set predefined template", &e);
  }
}

// ---- what a layout can serve as ----

bool TComponentData::VerifyQATemplate(bool needSound, bool needImage, bool& answerIsSpell, int& image, int& sound,
                                      int& answer, int& question) const {
  // One pass records the first component that fits each role, with 0 for a role nobody fills. The
  // outputs are filled even when the result is false, which lets FindQuestionAndAnswer ignore the
  // result and read the numbers.
  try {
    answerIsSpell = false;
    image = sound = answer = question = 0;
    for (int n = 1; n <= ComponentNo; ++n) {
      const std::uint8_t type = slots_[n].Type;
      if (type > kLastComponentType) continue;
      const bool textual = type == ctText || type == ctRTF || type == ctHTML;
      // The question and answer tests are independent, so one text component that passes both
      // fills both roles.
      if (question == 0 && textual && IsQuestionComponent(n)) question = n;
      if (answer == 0 && ((textual && IsAnswerComponent(n)) || type == ctSpell)) {
        answer = n;
        answerIsSpell = type == ctSpell;
      }
      if (sound == 0 && type == ctSound) sound = n;
      if (image == 0 && type == ctImage) image = n;
    }
    return question != 0 && answer != 0 && (sound != 0 || !needSound) && (image != 0 || !needImage);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error verifying Q&A template", &e);
    return false;
  }
}

void TComponentData::FindQuestionAndAnswer(int& question, int& answer) const {
  bool spell = false;
  int image = 0, sound = 0;
  VerifyQATemplate(false, false, spell, image, sound, answer, question);
}

// The first plain text shown with the question is taken as the question and each later one as an
// option. Four such texts give answerCount 3; fewer than two options fail the check.
bool TComponentData::VerifyMCTTemplate(int& question, int& answerCount) const {
  try {
    question = answerCount = 0;
    for (int n = 1; n <= ComponentNo; ++n) {
      if (slots_[n].Type != ctText || !IsQuestionComponent(n)) continue;
      if (question == 0)
        question = n;
      else
        ++answerCount;
    }
    return question != 0 && answerCount >= 2;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error verifying MCT template", &e);
    return false;
  }
}

// ---- merging an element's content into this layout ----

void TComponentData::MergeComponentInto(const TComponentData& element, int a, int c) {
  const TComponentSlot& from = element.slots_[a];
  // ImportTemplateContent marks all template components stale first; clearing the mark here leaves
  // it only on those that received nothing from the element.
  slots_[c].StaleMark = 0;
  // A marked source component is copied whole, its layout included. Otherwise only the content
  // fields move, and the position and colours remain those of the template, except that shapes
  // take the element's coordinates.
  if (from.TemplateMark) {
    CopyComponent(element, a, c);
    slots_[c].TemplateMark = 1;
  } else {
    // The target's type picks the fields, since a text component may land in a slot of another
    // text type.
    const std::uint8_t type = slots_[c].Type;
    const auto take32 = [&](int offset, int fromOffset) { Put32(c, offset, element.Get32(a, fromOffset)); };
    switch (type) {
      case ctText: case ctSpell: case ctOLE: take32(17, 17); break;
      case ctImage:
        // An element image without a member leaves the template's own picture in place, though
        // stretch and trim are still taken from the element.
        if (element.Get32(a, 17) != 0) take32(17, 17);
        Put8(c, ComponentField::ImageStretch, element.Get8(a, ComponentField::ImageStretch));
        for (int i = 0; i < 4; ++i) Put8(c, ComponentField::ImageTrim + i, element.Get8(a, ComponentField::ImageTrim + i));
        break;
      case ctSound:
        take32(21, 21);
        take32(17, 17);
        take32(35, 35);
        take32(39, 39);
        break;
      case ctVideo:
        take32(17, 17);
        take32(22, 22);
        take32(26, 26);
        break;
      case ctScript: case ctBinary: take32(9, 9); break;
      case ctRTF:
        take32(17, 17);
        // The byte is meaningful only when the source is of the same type; at that offset another
        // type may store something else, so a fixed value is written instead.
        Put8(c, 25, from.Type == ctRTF ? element.Get8(a, 25) : 0);
        break;
      case ctHTML:
        take32(17, 17);
        Put8(c, 13, from.Type == ctHTML ? element.Get8(a, 13) : 0);
        Put8(c, 14, from.Type == ctHTML ? element.Get8(a, 14) : 1);
        break;
      case ctEllipse: case ctRect: case ctRRect: case ctDownLine: case ctUpLine: {
        int l, t, w, h;
        element.GetCoordinates(a, l, t, w, h);
        SetCoordinates(c, l, t, w, h);
        break;
      }
      default: break;
    }
  }
  // Records which element component filled this slot. The steps from here on run for both branches
  // above.
  slots_[c].TemplateSource = std::uint8_t(a);
  Put8(c, ComponentField::DisplayAt, element.GetDisplayAt(a));
  const int link = ComponentField::Hyperlink(slots_[c].Type);
  // A negative offset means the type has no such field, and writing there would damage the record.
  if (link >= 0) Put32(c, link, element.GetHyperlink(a));
  const int test = ComponentField::TestElement(slots_[c].Type);
  if (test >= 0) Put8(c, test, element.GetTestElement(a));
}

// Pairs element component a with the first free template component that suits it, so the order of
// components on both sides decides the pairs. A text prefers the first free text slot whatever its
// text type; other components need the same type. Without a partner the component is an extra, and
// the flags decide whether it is added. A skipped extra keeps 0 in elementToTemplate.
void TComponentData::MatchTemplateComponent(const TComponentData& element, int a, std::uint8_t mergeFlags,
                                            std::vector<bool>& matched, std::vector<int>& elementToTemplate) {
  const std::uint8_t type = element.slots_[a].Type;
  int c = 0;
  if (type <= kLastComponentType) {
    if (IsTextType(type))
      for (int i = 1; i <= ComponentNo && c == 0; ++i)
        if (!matched[i] && IsTextType(slots_[i].Type)) c = i;
    for (int i = 1; i <= ComponentNo && c == 0; ++i)
      if (!matched[i] && slots_[i].Type == type) c = i;
  }
  if (c != 0) {
    MergeComponentInto(element, a, c);
    matched[c] = true;
    elementToTemplate[a] = c;
    return;
  }
  // An extra of the element.
  if (mergeFlags & 2) return;
  if ((mergeFlags & 4) && (element.Parameters.TemplateFlags & tfSkipSourceExtras)) return;
  if ((mergeFlags & 8) && (Parameters.TemplateFlags & tfSkipSourceExtras)) return;
  // The exception ends the whole merge in ImportTemplateContent, which reports it; components
  // merged before it stay merged.
  if (ComponentNo >= kMaxComponents) throw std::out_of_range("More than 100 components");
  const int added = ComponentNo + 1;
  CopyComponent(element, a, added);
  slots_[added].TemplateMark = 1;
  slots_[added].TemplateSource = std::uint8_t(a);
  // matched is indexed by component number, so it must grow with each added component. The true
  // entry keeps later element components from taking this one and keeps the deletion step from
  // removing it.
  matched.push_back(true);
  elementToTemplate[a] = added;
}

// Modes 0 and 1 add the element's extras unless a skip flag forbids it, mode 2 adds none, mode 3
// also deletes unfilled template components, and modes 3 and 4 keep the template's parameters. The
// order matters: pairing builds the number map, click-play targets are translated with it, and
// only then do deletions shift the numbers.
void TComponentData::ImportTemplateContent(const TComponentData& element, int mode) {
  try {
    if (mode < 0 || mode > 4) throw std::out_of_range("Template merge mode " + std::to_string(mode));
    const TMergeMode m = kMergeModes[mode];
    std::vector<bool> matched(ComponentNo + 1, false);
    for (int i = 1; i <= ComponentNo; ++i) slots_[i].StaleMark = 1;
    std::vector<int> elementToTemplate(element.ComponentNo + 1, 0);
    // Taken before the pairing, which may add components: a number above it marks one copied from
    // the element.
    const int templateCount = ComponentNo;
    for (int a = 1; a <= element.ComponentNo; ++a)
      MatchTemplateComponent(element, a, m.flags, matched, elementToTemplate);
    // Components copied from the element bring click-play numbers that count the element's components.
    for (int a = 1; a <= element.ComponentNo; ++a) {
      const int c = elementToTemplate[a];
      if (c == 0 || !(c > templateCount || element.slots_[a].TemplateMark)) continue;
      const int at = ComponentField::ClickPlay(slots_[c].Type);
      if (at < 0 || slots_[c].Record.size() <= std::size_t(at)) continue;
      // If the element's component 2 went to number 5, a click-play target of 2 becomes 5. A
      // target that was left out or is out of range becomes 0.
      const int target = slots_[c].Record[at];
      slots_[c].Record[at] =
          std::uint8_t(target >= 1 && target <= element.ComponentNo ? elementToTemplate[target] : 0);
    }
    // Renumbering after the deletions below: old number -> new number.
    std::vector<int> renumber(ComponentNo + 1);
    for (int i = 0; i <= ComponentNo; ++i) renumber[i] = i;
    if (m.flags & 1) {
      // Going from the last to the first keeps the numbers still to be visited, and so the indexes
      // into matched, unchanged. The swaps carry the emptied slot behind the remaining ones.
      for (int i = ComponentNo; i >= 1; --i) {
        if (matched[i]) continue;
        const int oldCount = ComponentNo;
        DisposeComponent(i);  // user lists are not touched
        for (int k = i; k < oldCount; ++k) std::swap(slots_[k], slots_[k + 1]);
        slots_[oldCount].HasRecord = false;
      }
      int next = 0;
      // With components 1 and 3 of three matched, the map is 1 to 1, 2 to 0 and 3 to 2; 0 stands
      // for deleted.
      for (int i = 1; i < int(renumber.size()); ++i) renumber[i] = matched[i] ? ++next : 0;
      RenumberReferences(renumber);
    }
    Modified = 1;
    if (m.copyParameters) {
      const TElementParameters& p = element.Parameters;
      Parameters.TasklistMember = p.TasklistMember;
      Parameters.TaskEntry = p.TaskEntry;
      Parameters.CategoryMember = p.CategoryMember;
      Parameters.ReadPointStart = p.ReadPointStart;
      Parameters.ReadPointLength = p.ReadPointLength;
      const int rp = p.ReadPointComponent;
      // The read point's component passes through two maps: element number 2 may become merged
      // number 3 and, after a deletion before it, 2 again. It ends as 0 when the component has no
      // counterpart.
      const int merged = rp >= 1 && rp <= element.ComponentNo ? elementToTemplate[rp] : 0;
      Parameters.ReadPointComponent = std::uint8_t(merged > 0 && merged < int(renumber.size()) ? renumber[merged] : 0);
      Parameters.ReadPointScrollTop = p.ReadPointScrollTop;
      Parameters.Hyperlink = p.Hyperlink;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing template content", &e);
  }
}

// With onlyWhenEmpty a set that has components is left untouched. Modified is raised only when the
// template flags really change.
void TComponentData::ClearTemplateMarks(bool onlyWhenEmpty) {
  if (onlyWhenEmpty && ComponentNo > 0) return;
  if (Parameters.TemplateFlags != 0) {
    Parameters.TemplateFlags = 0;
    Modified = 1;
  }
  for (int i = 1; i <= ComponentNo; ++i) slots_[i].StaleMark = slots_[i].TemplateMark = 0;
}
