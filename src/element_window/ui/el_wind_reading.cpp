// TElWind: read-points, splitting articles, decomposing enumerations, dismembering elements,
// highlighting, locating extracts, priority steps, and the reading menu that offers them.
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolButton>
#include <cctype>

#include "collection/algorithm_services.h"
#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "element_window/extracts.h"
#include "element_window/reading_tools.h"
#include "element_window/ui/child_creation.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "foundation/access_level.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "shell/shell_commands.h"

namespace {
// Gives null when the component's control is not a web page or there is none, because qobject_cast
// turns both into null. Callers test the result before using the page.
TWeb* WebOf(TComponentHost& host, int n) { return qobject_cast<TWeb*>(host.Control(n)); }

// The whole page of an HTML component marked as processed (split and decomposed articles).
void MarkWholePage(TElWind& w, int n) {
  TComponentHost& host = w.Components();
  host.SetCurrentComponent(n);
  // The component is made current and put into editing before its control is fetched, so the page
  // that gets marked is the one shown for editing. If that page does not load, the function stops
  // here with nothing marked and the component still in editing.
  host.SetComponentState(n, emEditing);
  TWeb* web = WebOf(host, n);
  if (!web || !web->WaitForDocument()) return;
  // The colour is set through the selection, so the whole page has to be selected first. Nothing
  // is saved here: a caller that needs the mark stored must call SaveEditors afterwards, as
  // MISplitArticleClick does.
  web->SelectAll();
  w.SetProcessedBackColor(n, psExtracted);
}

// Counts UTF-16 units after decoding the UTF-8 text, not bytes. An "é" takes two bytes in the
// string but counts as 1, and an emoji takes four bytes and counts as 2.
std::int64_t CharacterCount(const std::string& text) { return std::int64_t(QString::fromStdString(text).size()); }

// The markup of a whole page before its body's content (up to and with the body's tag) and after it.
void PageAroundBody(const std::string& page, std::string& before, std::string& after) {
  // Both results stay empty unless the page has an opening body tag and a closing one after it,
  // and callers read empty as "no page to wrap with". Neither may be the same string as page,
  // since they are cleared before it is read. For "<html><body class=a>Hi</body></html>" the
  // opening tag starts at 6 and its bracket is at 19, so before becomes "<html><body class=a>" and
  // after becomes "</body></html>".
  before.clear();
  after.clear();
  const std::size_t body = FindNoCase(page, "<body");
  const std::size_t open = body == std::string::npos ? body : TagEnd(page, body);
  const std::size_t close = open == std::string::npos ? open : FindNoCase(page, "</body", open);
  if (close == std::string::npos) return;
  before = page.substr(0, open + 1);
  after = page.substr(close);
}

// A page's stored markup (a plain text for other components).
std::string StoredMarkup(TComponentHost& host, int n) {
  std::string html;
  host.ComponentData().GetComponentHTML(n, html);
  return html;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// read-points

void TElWind::SetReadPointAtSelection() {
  try {
    if (host_->HasCurrentComponent()) host_->StoreReadPoint(host_->CurrentComponent);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting read-point", &e);
  }
}

// Brings the stored read-point back into view: the component goes into editing, then the stored
// range is selected in the way its type needs. Nothing is selected when there is no read-point
// (component 0), when its number is above the present component count, or when its control is
// hidden.
void TElWind::SelectReadPoint() {
  core_->ReadPointSuppressed = false;
  TComponentHost& host = *host_;
  try {
    const TElementParameters& p = host.ComponentData().Parameters;
    const int n = p.ReadPointComponent;
    if (n == 0 || n > host.ComponentCount()) return;
    QWidget* control = host.Control(n);
    if (!control || !control->isVisible()) return;
    const bool painting = LockWindowPainting(true);
    if (host.ComponentData().GetComponentState(n) != emEditing) host.SetComponentState(n, emEditing);
    // These are copied because p refers to the live parameters, and the selecting and waiting
    // below could change what they hold.
    const std::int32_t start = p.ReadPointStart, length = ReadPointSelectionLength(p.ReadPointLength);
    const std::int32_t scrollTop = p.ReadPointScrollTop;
    const std::uint8_t type = host.GetType(n);
    if (KeepSelection && type != ctHTML) {
      // A search's hit stays (the page keeps its own below, and is focused).
    } else if (type == ctRTF) {
      // The control is fetched again rather than taken from the pointer above, so that nothing
      // rests on a control obtained before the change to editing.
      auto* rtf = qobject_cast<TRtfView*>(host.Control(n));
      QScrollBar* bar = rtf ? rtf->verticalScrollBar() : nullptr;
      // The position before the selection is kept to learn which way the view moves. With a line
      // spacing of 20, a view that goes from 0 to 400 is pushed on to 460, and one that goes from
      // 400 back to 100 ends at 40. If the position did not change, the read-point was already in
      // view and nothing is added. Qt keeps the value within the bar's range at either end of the
      // text.
      const int before = bar ? bar->value() : 0;
      host.SelectText(n, start, length);
      if (rtf) {
        rtf->ensureCursorVisible();
        // The view moved to the read-point: three lines more the same way, so that it stands in its text
        // rather than at the edge.
        const int step = 3 * rtf->fontMetrics().lineSpacing();
        if (bar->value() > before)
          bar->setValue(bar->value() + step);
        else if (bar->value() < before)
          bar->setValue(bar->value() - step);
      }
    } else if (type == ctHTML) {
      if (TWeb* web = WebOf(host, n); web && web->WaitForDocument()) {
        if (!KeepSelection) {
          // The selection comes first and the scrolling second, so the stored scroll position has
          // the last word even if selecting moves the page.
          web->SetSelection(start, length);
          web->ScrollTo(scrollTop);
        }
        web->SetFocus();
      }
    } else {
      host.SelectText(n, start, length);
    }
    // The flag serves one call only: once used it is dropped, here or after an error, so the next
    // visit to a read-point selects it as usual.
    KeepSelection = false;
    ToggleWindowPainting(painting);
  } catch (const std::exception& e) {
    KeepSelection = false;
    ShowErrorWithException("Error selecting the read-point", &e);
  }
}

// Forgets the read-point of the element and puts the caret of the current text back at its start.
// Read-only access is refused, and so are components that hold no text. The read-point belongs to
// the element, so it is cleared even when it lies in another component than the current one.
void TElWind::MIClearReadPointClick() {
  TComponentHost& host = *host_;
  if (core_->ElementNo == 0 || !host.HasCurrentComponent() || CurrentAccessLevel() == alReadOnly) return;
  const int n = host.CurrentComponent;
  const std::uint8_t type = host.GetType(n);
  if (type != ctText && type != ctRTF && type != ctHTML) return;
  host.ComponentData().ClearReadPoint();
  core_->SetModifyStatus(msOwnData);
  host.SelectText(n, 0, 0);
  host.SetComponentState(n, emDisplay);
  SetDefaultFocus();
}

// With a valid read-point, the amount is worked out from the length of that component's stored
// markup and the start of the read-point. Otherwise the title text stands in, with 0 as the
// position, as if nothing had been read yet. The leading :: is needed, because inside the class
// the plain name would find this method instead of the free function.
double TElWind::RemainingReadingAmount() {
  TComponentHost& host = *host_;
  const TElementParameters& p = host.ComponentData().Parameters;
  if (p.ReadPointComponent != 0 && p.ReadPointComponent <= host.ComponentCount())
    return ::RemainingReadingAmount(CharacterCount(StoredMarkup(host, p.ReadPointComponent)), p.ReadPointStart);
  // GetTitleText reports through n which component the text came from. While n is 0 there is no
  // component to take markup from, and the text is counted as it is.
  int n = 0;
  std::string text = host.GetTitleText(n, false);
  // A page counts with its markup, as at a read-point.
  if (n > 0 && host.GetType(n) == ctHTML) text = StoredMarkup(host, n);
  return ::RemainingReadingAmount(CharacterCount(text), 0);
}

// ---------------------------------------------------------------------------------------------
// the first-edit keys

bool TElWind::IsNotEditableText(int compNo) {
  const TComponentData& data = host_->ComponentData();
  if (compNo < 1 || compNo > data.ComponentNo) return true;
  return ::IsNotEditableText(data.GetComponentType(compNo), data.GetReadOnly(compNo) != 0);
}

void TElWind::EditFirst(char key) {
  if (CurrentAccessLevel() != alFullAccess || core_->ElementNo == 0) return;
  try {
    TComponentHost& host = *host_;
    const TComponentData& data = host.ComponentData();
    std::vector<TEditCandidate> list;
    // Candidates are listed in component order with none left out, so position 0 stands for
    // component 1. Skipping a component here would shift the numbers that the choosing functions
    // work out from the list.
    for (int n = 1; n <= data.ComponentNo; ++n)
      list.push_back({data.GetComponentType(n), data.GetReadOnly(n) != 0, data.IsComponentVisible(n),
                      data.IsAnswerComponent(n)});
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold. After it, 'q' and 'Q' act alike.
    key = char(std::toupper(static_cast<unsigned char>(key)));
    if (key == 'E') {
      const std::vector<int> texts = TextsToEdit(list);
      // Every chosen text is put into editing, but only one can hold the focus, so the last of
      // them gets it once all are switched. With no text to edit, nothing changes.
      for (int n : texts) {
        host.SetCurrentComponent(n);
        host.SetComponentState(n, emEditing);
      }
      if (!texts.empty()) host.FocusComponent(texts.back());
      return;
    }
    if (key != 'Q' && key != 'A') return;
    const int n = FirstComponentToEdit(list, key);
    if (n == 0) return;
    host.SetCurrentComponent(n);
    host.SetComponentState(n, emEditing);
    host.FocusComponent(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot edit the first component", &e);
  }
}

// ---------------------------------------------------------------------------------------------
// children from parts

std::int32_t TElWind::AutoExtract(int n, const std::string& part, const std::string& page) {
  const std::int32_t source = core_->ElementNo;
  std::int32_t child = 0;
  try {
    TElementInfo info;
    db_.ReadElementInfo(source, info);
    // The stored A-factor is in thousandths: 1200 becomes 1.2.
    const double aFactor = info.AFactor / 1000.0;
    // The ordinal is worked out before the child exists, so the children count does not include it
    // yet. Moving this below the creation would change the result.
    const double ordinal = NewChildOrdinal(db_.Header.Total, db_.GetChildrenCount(source), info.Ordinal);
    const double raised = RaisedSourcePriority(GetPriority(source));
    SetPriority(source, raised);
    RefreshContentsNode(source);
    std::string plain;
    HTMLToPlainText(part, 1, plain);
    // The clamp keeps a huge text from wrapping to a negative length when it is narrowed to 32
    // bits.
    const auto length = std::int32_t(std::min<std::int64_t>(CharacterCount(plain), INT32_MAX));
    TChildRequest request;
    request.ErrorMessage = "Error auto-extracting selection";
    request.Prepare = [&](TComponentData& copy) { copy.SetComponentText(n, page.empty() ? part : page); };
    // Each part is made without leaving the article.
    request.StayOnSource = true;
    child = CreateChildElement(*this, request, [&](std::int32_t made) {
      db_.SetAFactor(made, NewExtractAFactor(length, aFactor));
      db_.SetAFactor(source, SourceAFactorAfterExtract(aFactor));
      db_.SetOrdinal(made, ordinal);
      ExpandContentsElement(made);
      if (const std::string title = TitleOfText(part); !title.empty()) SetChildTitle(*this, made, title);
      // The child's priority builds on the source's raised priority, not on the one it had before.
      // It is set again after the commit, so this value stands whatever the commit does to it.
      const double priority = NewExtractPriority(length, raised);
      SetPriority(made, priority);
      db_.CommitElement(made, -1, true);
      SetPriority(made, priority);
      return TChildOutcome::Keep;
    });
  } catch (const std::exception& e) {
    ShowErrorWithException("Error auto-extracting selection", &e);
  }
  return child;
}

// Turns each part of the current HTML article into a child. The page is saved and read, cleaned of
// search marks and the reference block, and cut into parts, and AutoExtract makes a child of each.
// All reading and cutting is done before the first child is made, so a page that fails to load or
// gives no text leaves no children behind.
void TElWind::MISplitArticleClick() {
  TComponentHost& host = *host_;
  if (core_->ElementNo == 0 || CurrentAccessLevel() != alFullAccess || !host.HasCurrentComponent()) return;
  const int n = host.CurrentComponent;
  if (host.GetType(n) != ctHTML) return;
  try {
    TWeb* web = WebOf(host, n);
    if (!web || !web->WaitForDocument()) return;
    host.SaveEditors();
    // Saving may have shown the page anew: the article is read from the page as it stands now. A page
    // that gives no text is no article split into nothing: it is neither marked processed nor loses its
    // read-point.
    std::string article, block, whole;
    for (int attempt = 0; attempt < 3; ++attempt) {
      web = WebOf(host, n);
      if (!web || !web->WaitForDocument()) throw std::runtime_error("The page did not load");
      // QPointer turns null if the page's control is destroyed. Together with the comparison below
      // it shows whether the text came from the control that is still in place. At most three
      // readings are made; if the last is empty too, the check for parts below ends the split.
      const QPointer<TWeb> read(web);
      article = web->GetHTMLText(false);
      whole = web->GetHTMLText(true);
      // A key held back during the waits may end the editing while the page is read, and the page is
      // shown anew: it is read again once it stands.
      if (!article.empty() || (read && read == WebOf(host, n) && read->Loaded())) break;
    }
    // A whole page gives each part its head (its title, stylesheets and the like) and its body's tag:
    // each part shows as the article did.
    std::string before, after;
    // The stored markup decides, not the loaded page, since a browser supplies a body even for a
    // fragment. For a stored fragment both strings stay empty, and the children get their parts
    // bare.
    if (FindNoCase(StoredMarkup(host, n), "<body") != std::string::npos) PageAroundBody(whole, before, after);
    // Search marks belong to the view, as in extracts: no part keeps them.
    if (HasSearchHighlights(article)) RemoveSearchHighlights(article);
    // The element's reference block belongs to the view, not to the last part: each child keeps the
    // element's reference and shows its block once.
    SplitHTMLReference(article, block, article);
    const std::vector<std::string> parts = SplitArticleParts(article);
    if (parts.empty()) throw std::runtime_error("The page gave no text to split");
    bool complete = true;
    {
      TChildBatchFrame frame(*this);
      const bool batch = BatchInProgress;
      BatchInProgress = true;
      for (const std::string& part : parts) {
        AutoExtract(n, part, before.empty() ? std::string() : before + part + after);
        // Esc is looked at after a part is finished, so an interruption never leaves a half-made
        // child. Answering no goes on with the next part.
        if (EscapePressed() && AskYesNo("Esc pressed. Do you want to interrupt?") == mrYes) {
          ShowInformation("Remember to split the rest of the article manually or delete the newly created children");
          complete = false;
          break;
        }
      }
      BatchInProgress = batch;
      // Only a complete split marks the article as processed, and the mark is saved before the
      // component leaves editing. The read-point is cleared after an interrupted split as well.
      if (complete) {
        MarkWholePage(*this, n);
        host.SaveEditors();
        host.SetComponentState(n, emDisplay);
      }
      host.ComponentData().ClearReadPoint();
      core_->SetModifyStatus(msOwnData);
    }
    SetDefaultFocus();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot split article", &e);
  }
}

// Works on the first HTML component of the element, whichever component is current. Each variant
// of its enumeration becomes a child whose component n holds that variant. The stored markup is
// what gets read, so the editors must be saved first. If it holds no enumeration, a message is
// shown and no child is made.
void TElWind::MIDecomposeClick() {
  TComponentHost& host = *host_;
  if (core_->ElementNo == 0 || CurrentAccessLevel() != alFullAccess) return;
  int n = 0;
  for (int k = 1; k <= host.ComponentCount() && n == 0; ++k)
    if (host.GetType(k) == ctHTML) n = k;
  if (n == 0) {
    ShowInformation("Only HTML clozes can be decomposed");
    return;
  }
  try {
    host.SaveEditors();
    const std::vector<std::string> variants = EnumerationVariants(StoredMarkup(host, n));
    if (variants.empty()) {
      ShowInformation(kNoEnumerationMessage);
      return;
    }
    const std::int32_t source = core_->ElementNo;
    const double priority = GetPriority(source);
    std::int32_t category = 0;
    db_.GetElementCategory(source, category);
    // Types above 3 are brought down to 3 and lower ones are kept: 4 gives 3, while 1 stays 1.
    const auto type = ElementType(std::min<std::int32_t>(GetElementType(), 3));
    // The title is taken now because the work on the children adjusts the window's title; read at
    // the end, it might no longer be the source's.
    const std::string caption = windowTitle().toStdString();
    {
      TChildBatchFrame frame(*this);
      for (const std::string& variant : variants) {
        TChildRequest request;
        request.Type = type;
        request.ErrorMessage = "Error generating cloze deletion";
        request.Prepare = [&](TComponentData& copy) { copy.SetComponentText(n, variant); };
        CreateChildElement(*this, request, [&](std::int32_t made) {
          // Two fresh random numbers are drawn for each child, so siblings are spread around the
          // source's priority instead of all sharing one value.
          SetPriority(made, SpreadChildPriority(priority, RandomReal(), RandomReal()));
          core_->SetModifyStatus(msBreaksTemplate);
          AdjustTitle();
          ExpandContentsElement(made);
          core_->MemorizeCurrentElement(2);
          core_->SaveElement();
          ApplyParentCategoryTemplate(made, category);
          return TChildOutcome::Keep;
        });
      }
      MarkWholePage(*this, n);
    }
    SetElementTitle("Decomposed: " + caption);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error generating cloze deletion", &e);
  }
}

// Makes children that each keep a part of the element's components. The user picks the components
// that all children share, DismemberPlan works out what each child loses, and the callback deletes
// those from the new child. Cancelling the choice ends the command before any child is made. The
// source is retitled and dismissed only after the whole plan has been carried out.
void TElWind::MIDismemberClick() {
  TComponentHost& host = *host_;
  if (core_->ElementNo == 0 || CurrentAccessLevel() != alFullAccess) return;
  const int count = host.ComponentCount();
  if (count < 2) {
    ShowInformation("You need at least two components to generate elements");
    return;
  }
  try {
    host.SaveEditors();
    std::vector<bool> propagated(std::size_t(count), false);
    if (!host.ChooseComponents("Choose components to propagate to all child elements", propagated)) return;
    const std::int32_t source = core_->ElementNo;
    const double priority = GetPriority(source);
    const auto type = ElementType(std::min<std::int32_t>(GetElementType(), 3));
    const std::string caption = windowTitle().toStdString();
    {
      TChildBatchFrame frame(*this);
      for (const TDismemberedChild& plan : DismemberPlan(count, propagated)) {
        TChildRequest request;
        request.Type = type;
        request.ErrorMessage = "Error dismembering multi-component element";
        CreateChildElement(*this, request, [&](std::int32_t made) {
          SetPriority(made, SpreadChildPriority(priority, RandomReal(), RandomReal()));
          for (int k : plan.Deleted) host.DeleteComponent(k, false);
          core_->SetModifyStatus(msBreaksTemplate);
          AdjustTitle();
          ExpandContentsElement(made);
          core_->MemorizeElement(2, true);
          core_->SaveElement();
          return TChildOutcome::Keep;
        });
      }
    }
    SetElementTitle("Dismembered: " + caption);
    core_->DismissCurrentElement();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error dismembering multi-component element", &e);
  }
}

// ---------------------------------------------------------------------------------------------
// marks, extracts of an article, priority steps

void TElWind::HighlightText(const std::string& name) {
  TComponentHost& host = *host_;
  if (core_->ElementNo == 0 || CurrentAccessLevel() != alFullAccess || !host.HasCurrentComponent()) return;
  const int n = host.CurrentComponent;
  try {
    if (!host.PrepareFontTarget(n, false)) return;
    if (host.GetType(n) == ctHTML) {
      // The style class keeps the read-point with the marked text itself.
      host.ApplyStyleClass(name);
      return;
    }
    host.SaveEditors();
    if (name == "Ignore")
      SetProcessedFont(n, psIgnored);
    else
      host.ApplyFont(n, db_.HighlighterFont, 0);
    SetReadPointAtSelection();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error highlighting text", &e);
  }
}

void TElWind::MILocateExtractsClick() {
  if (core_->ElementNo == 0 || !core_->CollectionAvailable()) return;
  try {
    // The search is for the article behind the current element, found through the element's
    // component reference, so the command can be started from an extract as well as from the
    // article.
    const std::int32_t article = ExtractSource(core_->ElementNo, db_.GetComponentReference(core_->ElementNo));
    const std::string file = JoinPath(db_.SubsetsFolder(), "extracts.sub");
    TProgressBox box;
    box.Start("Generating browser", db_.ElementCount());
    const std::vector<std::int32_t> found = FindExtracts(
        article, db_.ElementCount(), [&](std::int32_t e) { return db_.ElementExists(e); },
        [&](std::int32_t e) { return db_.GetComponentReference(e); },
        [&](std::int32_t done, std::size_t size) {
          box.ShowDone(done);
          box.ShowCount("Found", std::int64_t(size));
          return !box.Break();
        });
    box.Finish();
    TQueue queue;
    for (std::int32_t e : found) queue.Add(e, true);
    queue.SaveToFile(file);
    if (BrowserServices.BrowseSubsetFile) BrowserServices.BrowseSubsetFile(file);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot find all extract of the source article", &e);
  }
}

void TElWind::MIIncreasePriorityClick() {
  if (core_->ElementNo == 0) return;
  // A pending repetition is carried out first, so the step applies to the priority that stands
  // after it. The argument is a direction, not a priority: +1 raises and -1, in the next method,
  // lowers.
  core_->ExecuteUncommittedRepetition(false);
  db_.SetPriority(core_->ElementNo, std::int8_t{+1});
  UpdateDisplayButtons();
}

void TElWind::MIDecreasePriorityClick() {
  if (core_->ElementNo == 0) return;
  core_->ExecuteUncommittedRepetition(false);
  db_.SetPriority(core_->ElementNo, std::int8_t{-1});
  UpdateDisplayButtons();
}

void TElWind::DeleteExtractedTexts() {
  TComponentHost& host = *host_;
  if (CurrentAccessLevel() != alFullAccess) return;
  try {
    for (int n = 1; n <= host.ComponentCount(); ++n) {
      if (host.GetType(n) != ctHTML) continue;
      // The page leaves editing and is saved before its markup is read, so that text still held in
      // the editor is taken into account. The component is rewritten only when
      // RemoveExtractedTexts reports a change, and the element is saved once, after all pages are
      // done.
      host.SetComponentState(n, emDisplay);
      host.SaveEditors();
      std::string kept;
      if (RemoveExtractedTexts(StoredMarkup(host, n), kept)) host.SetComponentText(n, kept);
    }
    core_->SaveElement();
    SetDefaultFocus();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot delete the extracted texts", &e);
  }
}

// ---------------------------------------------------------------------------------------------
// the reading menu

void TElWind::CreateReadingMenu() {
  QMenu* reading = ElementMenu->addMenu(tr("&Reading"));
  reading->setObjectName("MIReading");
  auto add = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key, const QString& hint,
                    auto handler) { return AddKeyedMenuItem(this, menu, name, text, key, hint, handler); };
  // One row drives the menu item, the shell command of the same name and, where given, the toolbar
  // command. A row without a name makes a separator. A row without a command goes to
  // HighlightText, which is how the highlight and ignore items work.
  const struct {
    const char* name;
    const char* text;
    QKeySequence key;
    const char* hint;
    void (TElWind::*command)();
    const char* toolbar;  // the main window's Read toolbar button doing the same
  } items[] = {
      {"MIRememberExtract", "E&xtract", QKeySequence(Qt::ALT | Qt::Key_X), "Extract the selection and memorize it",
       &TElWind::MIRememberExtractClick, "RememberExtract"},
      {"MIScheduleExtract", "Extract and &schedule...", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_X),
       "Extract selection and schedule it for repetition on a selected day", &TElWind::MIScheduleExtractClick,
       "ScheduleExtract"},
      {"MIQueueExtraction", "Extract to &pending", QKeySequence(),
       "Extract the selection and put it as a new element in the pending queue", &TElWind::MIQueueExtractionClick,
       "QueueExtract"},
      {"MIExtractTask", "Extract as &task", QKeySequence(),
       "Use the selected text to create a new task on the reading list", &TElWind::MIExtractTaskClick, "TaskExtract"},
      {"MIRememberCloze", "&Cloze", QKeySequence(Qt::ALT | Qt::Key_Z),
       "Use the selection to create a cloze deletion and memorize it", &TElWind::MIRememberClozeClick,
       "RememberCloze"},
      {"MIScheduleCloze", "Cloze and sch&edule...", QKeySequence(),
       "Create cloze deletion and schedule it for repetition on a given day", &TElWind::MIScheduleClozeClick,
       "ScheduleCloze"},
      {"MIQueueCloze", "Cloze to pe&nding", QKeySequence(), "Use the selection to create a pending cloze deletion",
       &TElWind::MIQueueClozeClick, "QueueCloze"},
      {nullptr, nullptr, QKeySequence(), nullptr, nullptr, nullptr},
      {"MISetReadPoint", "Set &read-point", QKeySequence(Qt::CTRL | Qt::Key_F7),
       "Mark the last reading point in a reading list component", &TElWind::SetReadPointAtSelection, "SetReadPoint"},
      {"MIGoToReadPoint", "&Go to read-point", QKeySequence(Qt::ALT | Qt::Key_F7),
       "Go to the point in the text marked as read-point", &TElWind::SelectReadPoint, "GoToReadPoint"},
      {"MIClearReadPoint", "C&lear read-point", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7),
       "Clear the read-point", &TElWind::MIClearReadPointClick, "ClearReadPoint"},
      {nullptr, nullptr, QKeySequence(), nullptr, nullptr, nullptr},
      {"MISplitArticle", "Split &article", QKeySequence(), "Split the article in portions demarcated by split marks",
       &TElWind::MISplitArticleClick, nullptr},
      {"MIDecompose", "&Decompose", QKeySequence(), "Convert an enumeration into multiple elements",
       &TElWind::MIDecomposeClick, nullptr},
      {"MIDismember", "Dis&member", QKeySequence(), "Generate elements from a multi-component element",
       &TElWind::MIDismemberClick, nullptr},
      {nullptr, nullptr, QKeySequence(), nullptr, nullptr, nullptr},
      {"MIHighlight", "&Highlight", QKeySequence(), "Highlight the selected text", nullptr, "ApplyHighlighter"},
      {"MIIgnoreText", "&Ignore", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), "Mark text as less important", nullptr,
       "IgnoreText"},
      {"MILocateExtracts", "L&ocate extracts", QKeySequence(), "Find all extracts and clozes generated from the source article",
       &TElWind::MILocateExtractsClick, nullptr},
      {"MIIncreasePriority", "Raise priorit&y", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up),
       "Raise the priority of the element", &TElWind::MIIncreasePriorityClick, nullptr},
      {"MIDecreasePriority", "Lo&wer priority", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down),
       "Lower the priority of the element", &TElWind::MIDecreasePriorityClick, nullptr},
  };
  for (const auto& item : items) {
    if (!item.name) {
      reading->addSeparator();
      continue;
    }
    const std::string name = item.name;
    // The same operation on a given window.
    auto command = item.command;
    // The command and the name are captured as copies, because the table is local and is gone when
    // this method returns, while the handlers live on.
    const std::function<void(TElWind&)> run = [command, name](TElWind& w) {
      if (command)
        (w.*command)();
      else
        w.HighlightText(name == "MIIgnoreText" ? "Ignore" : "Highlight");
    };
    add(reading, item.name, tr(item.text), item.key, tr(item.hint), [this, run] { run(*this); });
    // The main window's menus and toolbars borrow the operations of the program's element window.
    const TShellCommand borrowed = [run] {
      if (!ElWind) return;
      run(*ElWind);
      ElWind->ActivateWindow();
    };
    RegisterShellCommand(item.name, borrowed);
    if (item.toolbar) RegisterShellCommand(item.toolbar, borrowed);
  }
  // The main window's shortcut menus carry the same keys under their own names.
  const std::pair<const char*, const char*> shortcuts[] = {{"Extract1", "MIRememberExtract"},
                                                           {"ScheduleExtract1", "MIScheduleExtract"},
                                                           {"Setreadingpoint1", "MISetReadPoint"},
                                                           {"Clearreadpoint1", "MIClearReadPoint"},
                                                           {"Gotoreadpoint1", "MIGoToReadPoint"}};
  for (const auto& [lent, own] : shortcuts)
    RegisterShellCommand(lent, [own = std::string(own)] { RunShellCommand(own); });
  // Alt+Z acts only on a text, rich text or page component being edited.
  RegisterShellCommand("Cloze1", [] {
    if (!ElWind || !ElWind->Components().HasCurrentComponent()) return;
    TComponentHost& host = ElWind->Components();
    const int n = host.CurrentComponent;
    const std::uint8_t type = host.GetType(n);
    if ((type == ctText || type == ctRTF || type == ctHTML) && host.ComponentData().GetComponentState(n) == emEditing)
      RunShellCommand("MIRememberCloze");
  });
  connect(ElementMenu, &QMenu::aboutToShow, this, [this] { UpdateReadingMenu(); });
  // The keys stay live between menus: each command checks what it acts on.
  connect(ElementMenu, &QMenu::aboutToHide, this, [reading] {
    for (QAction* a : reading->actions()) a->setEnabled(true);
  });
  connect(ExtractButton, &QToolButton::clicked, this, [this] { ExtractSelection(0, true, false); });
  connect(ClozeButton, &QToolButton::clicked, this, [this] { ExecuteClozeDeletion(true, false); });
  ExtractButton->setEnabled(true);
  ClozeButton->setEnabled(true);
}

void TElWind::UpdateReadingMenu() {
  const bool shown = core_->ElementNo != 0;
  const bool full = shown && CurrentAccessLevel() == alFullAccess;
  const bool edited = full && host_->LocateEditedText() != 0;
  // 0xFF stands for "no current component". The tests below rely on no real component type having
  // that value.
  const std::uint8_t type = host_->HasCurrentComponent() ? host_->GetType(host_->CurrentComponent) : 0xFF;
  // These names must match the ones in CreateReadingMenu's table, since the result of the lookup
  // is used without a test. Renaming an item there means renaming it here.
  for (const char* name : {"MIScheduleExtract", "MIQueueExtraction", "MIExtractTask", "MIRememberCloze",
                           "MIScheduleCloze", "MIQueueCloze"})
    NamedMenuItem(this, name)->setEnabled(edited);
  // An image can be extracted without any text being edited, so this item has a wider condition
  // than the other extract commands.
  NamedMenuItem(this, "MIRememberExtract")->setEnabled(edited || (full && type == ctImage));
  NamedMenuItem(this, "MISetReadPoint")->setEnabled(shown && (type == ctRTF || type == ctHTML));
  NamedMenuItem(this, "MIGoToReadPoint")->setEnabled(shown && host_->ComponentData().Parameters.ReadPointComponent != 0);
  NamedMenuItem(this, "MIClearReadPoint")->setEnabled(shown && (type == ctText || type == ctRTF || type == ctHTML));
  NamedMenuItem(this, "MISplitArticle")->setEnabled(full && type == ctHTML);
  NamedMenuItem(this, "MIDecompose")->setEnabled(full);
  // The same limit as in MIDismemberClick, which turns away elements with fewer than two
  // components.
  NamedMenuItem(this, "MIDismember")->setEnabled(full && host_->ComponentCount() > 1);
  for (const char* name : {"MIHighlight", "MIIgnoreText"}) NamedMenuItem(this, name)->setEnabled(full && type != 0xFF);
  NamedMenuItem(this, "MILocateExtracts")->setEnabled(shown && bool(BrowserServices.BrowseSubsetFile));
  for (const char* name : {"MIIncreasePriority", "MIDecreasePriority"})
    NamedMenuItem(this, name)->setEnabled(shown && CurrentAccessLevel() != alReadOnly);
}

void RegisterFirstEditCommands() {
  const struct {
    const char* item;
    char key;
  } rows[] = {{"MIEditFirstQ", 'Q'}, {"MIEditFirstA", 'A'}, {"MIEditTexts", 'E'}};
  for (const auto& row : rows) {
    // The key is copied into the handler, which outlives the local table. The window is activated
    // before EditFirst runs, so the focus it sets lands in the active window.
    const char key = row.key;
    RegisterShellCommand(row.item, [key] {
      if (!ElWind) return;
      ElWind->ActivateWindow();
      ElWind->EditFirst(key);
    });
  }
}
