#pragma once
// The video markup kept in a video element's text ("{KorvantisYouTube:id,start,stop[,resume]}"), the
// video site's watch addresses, and the player page that plays the fragment in the site's embedded player.
#include <string>

bool IsYouTubeAddress(const std::string& address);
// The text of a new video element: the title (braces and ampersands made harmless) and the markup.
std::string YouTubeElementText(const std::string& address, const std::string& title);
// The parts as written; false when there is no id.
bool ParseYouTubeMarkup(const std::string& text, std::string& before, std::string& id, std::string& start,
                        std::string& stop, std::string& resume);
// The same with the times in whole seconds (0 for a time that cannot be read).
bool ParseYouTubeMarkupTimes(const std::string& text, std::string& before, std::string& id, double& start,
                             double& stop, double& resume);
void JoinYouTubeMarkup(const std::string& id, const std::string& start, const std::string& stop, std::string& markup,
                       const std::string& resume);
// Times in seconds written "mm:ss", from one hour up "h:mm:ss".
void MakeYouTubeMarkup(const std::string& id, std::string& markup, double start, double stop, double resume);
std::string VideoTimeText(double seconds);
// "start stop" (either "h:mm:ss", "m:ss" or seconds, a dash allowed between) in seconds.
void ParseVideoTimeRange(const std::string& text, double& start, double& stop);

// The player page template: the program folder's "bin/yt.htm" when it exists, else the built-in page
// (written there when missing).
std::string& YouTubePlayerPage();
void LoadYouTubePlayerPage();
std::string DefaultYouTubePlayerPage();
// The page of a markup (values escaped) written to path; false (nothing written) without a markup.
bool WriteYouTubePlayerPage(const std::string& path, const std::string& markup);
