// Rules of new articles, task elements and video fragments.
#include "element_window/articles.h"

#include "components/video_markup.h"
#include "foundation/dates.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"

// Small rules for importing articles and cutting videos into fragments; nothing here keeps state.
// Positions arrive as text, become seconds, and return to an element's text through the video
// markup functions.
std::string FilterHTMLQuestion(bool filterOn) {
  return filterOn ? "Apply HTML filter for easier processing?" : "Skip HTML filtering to retain the orignal format?";
}

bool FilterHTMLAfterAnswer(bool filterOn, int answer) {
  // Only a real No changes it: a box closed some other way must not switch filtering for good.
  return answer == mrNo ? !filterOn : filterOn;
}

double VideoPositionSeconds(const std::string& text) {
  std::string t = text;
  TrimCharSet(t, MakeCharSet(" \t"), true, true);
  // Signs, letters and inner blanks are refused before parsing; 0 stands for unreadable.
  if (t.empty() || t.find_first_not_of("0123456789:.") != std::string::npos) return 0;
  double hours = 0;
  if (!ParseDurationText(t, hours) || hours < 0) return 0;
  return hours * 3600;
}

std::vector<TVideoFragment> VideoFragmentsOfOptions(const std::vector<std::pair<std::string, std::string>>& options) {
  std::vector<TVideoFragment> list;
  for (const auto& [name, value] : options) {
    // Options past the 255th are dropped.
    if (list.size() == 255) break;
    TVideoFragment f;
    f.name = name;
    ParseVideoTimeRange(value, f.start, f.stop);
    list.push_back(f);
  }
  return list;
}

std::string VideoFragmentTitle(const std::string& name, const std::string& textBeforeMarkup) {
  return name + " (from: " + textBeforeMarkup + ")";
}

// With r from 0 to 1 the factor runs from 0.5 to 0.8: priority 40 and r 0.5 give 0.65 * 40 + 3 =
// 29.
double VideoFragmentPriority(double sourcePriority, double r) { return (0.5 + 0.3 * r) * sourcePriority + 3; }

std::string VideoTextWithPositions(const std::string& text, double resume, double start, double stop) {
  std::string before, id;
  double oldStart = 0, oldStop = 0, oldResume = 0;
  if (!ParseYouTubeMarkupTimes(text, before, id, oldStart, oldStop, oldResume)) return text;
  std::string markup;
  // Only the id is reused; the old times are discarded.
  MakeYouTubeMarkup(id, markup, start, stop, resume);
  // The parser trimmed before, so repeated updates do not pile up spaces.
  return before + " " + markup;
}

std::string VideoFragmentText(const std::string& id, double start, double stop) {
  std::string markup;
  // Seconds 65 and 90 become "01:05,01:30", with resume written as "00:00".
  MakeYouTubeMarkup(id, markup, start, stop, 0);
  return markup;
}
