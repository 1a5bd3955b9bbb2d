// TElWind: the fragments marked on a video player page become child topics, one per fragment, and
// the positions set on the page go back into the video markup.
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>
#include <algorithm>

#include "collection/algorithm_services.h"
#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/video_markup.h"
#include "element_window/articles.h"
#include "element_window/extracts.h"
#include "element_window/ui/child_creation.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/page_access.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "navigation/ui/contents_window.h"
#include "platform/clock.h"
#include "shell/shell_commands.h"

namespace {
// The colour that tells a video fragment's child from its source.
constexpr std::int32_t kVideoFragmentColor = 0x00FFFF;
constexpr std::size_t kMostVideoFragments = 255;
}  // namespace

void TElWind::RegisterVideoExtracts(int compNo) {
  if (CreatingVideoFragments) return;
  try {
    auto* web = qobject_cast<TWeb*>(host_->Control(compNo));
    if (!web || !web->IsVideoPage() || !web->Loaded()) return;
    QVariant v;
    if (!web->Run("(function(){var r={inputs:[],options:[]};"
                  "var i=document.getElementsByTagName('input');for(var k=0;k<i.length;k++)r.inputs.push(i[k].value);"
                  "var o=document.getElementsByTagName('option');"
                  "for(var k=0;k<o.length;k++)r.options.push([o[k].text,o[k].value]);return r;})()",
                  v))
      return;
    const QVariantMap page = v.toMap();
    const QVariantList inputs = page.value("inputs").toList();
    const auto at = [&](int i) { return i < inputs.size() ? inputs[i].toString().toStdString() : std::string(); };
    const std::string text = StoredTextOf(*host_, compNo);
    const std::string renewed = VideoTextWithPositions(text, VideoPositionSeconds(at(3)), VideoPositionSeconds(at(4)),
                                                       VideoPositionSeconds(at(5)));
    if (renewed != text && CurrentAccessLevel() == alFullAccess) {
      // Stored without reloading: the player goes on where it is.
      host_->ComponentData().SetComponentText(compNo, renewed);
      core_->SetModifyStatus(msOwnData);
    }
    std::vector<std::pair<std::string, std::string>> options;
    for (const QVariant& o : page.value("options").toList()) {
      const QVariantList pair = o.toList();
      // The list's own heading carries no range.
      if (pair.size() == 2 && !pair[1].toString().trimmed().isEmpty())
        options.emplace_back(pair[0].toString().toStdString(), pair[1].toString().toStdString());
    }
    if (!options.empty()) VideoFragments = VideoFragmentsOfOptions(options);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot register YouTube start/stop positions", &e);
  }
}

bool TElWind::VideoPromptOpen() {
  const TComponentData& data = host_->ComponentData();
  for (int n = 1; n <= data.ComponentNo; ++n) {
    if (data.GetComponentType(n) != ctHTML) continue;
    auto* web = qobject_cast<TWeb*>(host_->Control(n));
    if (!web || !web->IsVideoPage()) continue;
    // Only the first player page counts; one that has not loaded has no prompt to show.
    if (!web->Loaded()) return false;
    QVariant v;
    return web->Run("(function(){var i=document.getElementsByTagName('input');"
                    "for(var k=0;k<i.length;k++)if((i[k].id||'').toUpperCase()=='CUSTOMPROMPTVISIBLE')"
                    "return i[k].value=='1';return false;})()",
                    v) &&
           v.toBool();
  }
  return false;
}

void TElWind::InstallVideoCommands() {
  // The main window's Extract (its menus, toolbar and Alt+X) chooses among text, video and picture.
  RegisterShellCommand("Extract1", [] {
    if (ElWind) ElWind->ExtractCurrent();
  });
}

void TElWind::CreateVideoFragments() {
  // Only the program's own window makes children; a window being closed leaves the list alone.
  if (VideoFragments.empty() || CreatingVideoFragments || ElWind != this || core_->ElementNo == 0) return;
  const std::vector<TVideoFragment> list = std::move(VideoFragments);
  VideoFragments.clear();
  const bool painting = LockWindowPainting(true);
  TElWindCore& core = *core_;
  const int learningMode = core.LearningMode, sequence = core.LearningSequence;
  const bool batch = BatchInProgress;
  try {
    const int video = FindVideoComponent();
    std::string before, id, start, stop, resume;
    if (video != 0 && ParseYouTubeMarkup(StoredTextOf(*host_, video), before, id, start, stop, resume)) {
      CreatingVideoFragments = true;
      BatchInProgress = true;
      QVariantList made;
      for (std::size_t i = 0; i < std::min(list.size(), kMostVideoFragments); ++i)
        if (ExtractVideoFragment(video, id, VideoFragmentTitle(list[i].name, before), list[i].start, list[i].stop))
          made.push_back(int(i));
      // The page still lists them: saved again (on leaving it) they would be made twice.
      auto* web = qobject_cast<TWeb*>(host_->Control(video));
      QVariant v;
      if (!made.isEmpty() && web && web->IsVideoPage() && web->Loaded())
        web->Run("(function(made){var o=document.getElementsByTagName('option'),listed=[];"
                 "for(var k=0;k<o.length;k++)if(o[k].value.trim())listed.push(o[k]);"
                 "made.forEach(function(i){if(listed[i])listed[i].remove();});return true;})(" +
                     QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(made)).toJson(QJsonDocument::Compact)) +
                     ")",
                 v);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot split article", &e);
  }
  BatchInProgress = batch;
  CreatingVideoFragments = false;
  SetDefaultFocus();
  core.LearningMode = learningMode;
  core.LearningSequence = sequence;
  ToggleWindowPainting(painting);
}

std::int32_t TElWind::ExtractVideoFragment(int compNo, const std::string& id, const std::string& title, double start,
                                           double stop) {
  const std::int32_t source = core_->ElementNo;
  if (source == 0) return 0;
  std::int32_t child = 0;
  try {
    TElementInfo info;
    db_.ReadElementInfo(source, info);
    const double ordinal = NewChildOrdinal(db_.Header.Total, db_.GetChildrenCount(source), info.Ordinal);
    const double sourcePriority = GetPriority(source);
    TChildRequest request;
    request.ErrorMessage = "Error auto-extracting selection";
    // The child's page holds the fragment's markup alone; its title tells where it came from.
    request.Prepare = [&](TComponentData& copy) { copy.SetComponentText(compNo, VideoFragmentText(id, start, stop)); };
    // Made in the collection while the source stays shown: this also runs while the source is left.
    request.StayOnSource = true;
    child = CreateChildElement(*this, request, [&](std::int32_t made) {
      SetChildTitle(*this, made, title);
      db_.ApplyTemplateOperation(made, 0, toImpose);
      // After the template went: its colour must not cover the fragment's.
      TComponentData data(&db_);
      if (!data.Load(made)) throw std::runtime_error("Cannot read the fragment's components");
      data.SetElementColor(kVideoFragmentColor);
      if (!data.Save(made)) throw std::runtime_error("Cannot save the fragment's components");
      db_.SetAFactor(made, 3.0);
      db_.SetOrdinal(made, ordinal);
      ExpandContentsElement(made);
      const double priority = VideoFragmentPriority(sourcePriority, RandomReal());
      SetPriority(made, priority);
      if (!db_.CommitElement(made, -1, false)) return TChildOutcome::Remove;
      SetPriority(made, priority);
      return TChildOutcome::Keep;
    });
  } catch (const std::exception& e) {
    ShowErrorWithException("Error auto-extracting selection", &e);
  }
  return child;
}

void TElWind::ExtractCurrent() {
  if (core_->ElementNo == 0) return;
  try {
    if (const int edited = host_->LocateEditedText(); edited != 0) {
      host_->SetCurrentComponent(edited);
      MIRememberExtractClick();
      ActivateWindow();
      return;
    }
    if (FindVideoComponent() != 0) {
      // Saving reads the fragments marked on the page.
      SaveElement();
      if (!VideoFragments.empty()) {
        CreateVideoFragments();
        return;
      }
    }
    if (const int image = FirstImageComponent(); image != 0) {
      host_->SetCurrentComponent(image);
      ExtractImagePortion();
      ActivateWindow();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error extracting", &e);
  }
}
