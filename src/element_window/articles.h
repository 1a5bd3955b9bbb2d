#pragma once
// Rules of new articles, task elements and video fragments that need no window: the "Filter HTML"
// question, video positions and the fragments a video page lists.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Said when an article is pasted from an empty clipboard (no topic is made).
inline constexpr const char* kNoClipboardText = "No text was found in the clipboard";

// The question asked before an HTML file is imported, by the present "Filter HTML" setting.
std::string FilterHTMLQuestion(bool filterOn);
// The setting after the answer: No turns it over, Yes keeps it, and so does a box closed otherwise.
bool FilterHTMLAfterAnswer(bool filterOn, int answer);

// A position typed on a video page ("h:mm:ss", "m:ss" or seconds, blanks around ignored) in
// seconds; 0 for what does not read as a time or is negative.
double VideoPositionSeconds(const std::string& text);

// A fragment marked on a video page.
struct TVideoFragment {
  std::string name;
  double start = 0, stop = 0;
};
// The page's list entries (text, value "start - stop") as fragments, at most 255.
std::vector<TVideoFragment> VideoFragmentsOfOptions(const std::vector<std::pair<std::string, std::string>>& options);
std::string VideoFragmentTitle(const std::string& name, const std::string& textBeforeMarkup);
// A fragment's priority from its source's, r uniform in [0, 1).
double VideoFragmentPriority(double sourcePriority, double r);
// The text of a video component with the positions read from its page; the text itself when it holds
// no video markup.
std::string VideoTextWithPositions(const std::string& text, double resume, double start, double stop);
// The text of a fragment's video component: the markup of the fragment with no resume position.
std::string VideoFragmentText(const std::string& id, double start, double stop);
