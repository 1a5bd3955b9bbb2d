// Video markup and the player page.
#include "components/video_markup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/dates.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"

namespace {

// Builds, splits and rewrites the braces markup that stores a video id with its start, stop and
// resume times, and fills a player page from it. ParseYouTubeMarkup yields the fields as text and
// ParseYouTubeMarkupTimes turns them into seconds; in the other direction MakeYouTubeMarkup
// formats seconds and JoinYouTubeMarkup writes the fields. The page template is one shared string:
// LoadYouTubePlayerPage sets it, and WriteYouTubePlayerPage fills a copy.
constexpr const char* kMarker = "{KorvantisYouTube:";
constexpr const char* kWatchPath = "youtube.com/watch?";

std::string Trim(std::string s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string Upper(std::string s) { return UpperCaseAscii(s); }

// The part after the marker (case-insensitive); empty when the marker is missing.
std::string After(const std::string& text, const std::string& marker) {
  // The offset found in the upper-cased copy is applied to the original, so Upper must keep the
  // byte count.
  const std::size_t at = Upper(text).find(Upper(marker));
  return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

// The part before the marker (case-insensitive); the whole text when the marker is missing.
std::string Before(const std::string& text, const std::string& marker) {
  const std::size_t at = Upper(text).find(Upper(marker));
  return at == std::string::npos ? text : text.substr(0, at);
}

// Cuts the first field off rest. Without a delimiter the whole rest is the field and rest becomes
// empty, so missing trailing fields read as empty.
std::string Token(std::string& rest, char delimiter) {
  const std::size_t at = rest.find(delimiter);
  std::string token = rest.substr(0, at);
  rest = at == std::string::npos ? std::string() : rest.substr(at + 1);
  return token;
}

// Only what a video id or a time may hold reaches the page.
std::string Keep(const std::string& text, bool time) {
  std::string out;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool ok = time ? digit || c == ':'
                         : digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    if (ok) out += c;
  }
  return out;
}

double Seconds(const std::string& text) {
  double hours = 0;
  if (text.empty() || !ParseDurationText(text, hours)) return 0;
  // The parser answers in hours; rounding removes the floating-point error of the conversion, so
  // 0.025 hours gives exactly 90.
  return std::nearbyint(hours * 3600);
}

}  // namespace

bool IsYouTubeAddress(const std::string& address) {
  return address.find(kWatchPath) != std::string::npos && address.find("v=") != std::string::npos;
}

std::string YouTubeElementText(const std::string& address, const std::string& title) {
  std::string t = title;
  // The spaced form goes first: "A & B" would otherwise gain doubled spaces from the next
  // replacement.
  ReplaceAll(t, " & ", " and ");
  ReplaceAll(t, "&", " and ");
  // A brace in the title could pass for the start or the end of the markup when the text is parsed
  // again.
  ReplaceAll(t, "{", "[");
  ReplaceAll(t, "}", "]");
  // "watch?list=x&v=abc&t=5" is cut to "abc&t=5" here and to "abc" by the next line, so the order
  // of the parameters does not matter.
  std::string id = After(After(address, kWatchPath), "v=");
  id = Before(Before(id, "<br>"), "&");
  return t + " " + kMarker + id + ",0,1000:00}";
}

bool ParseYouTubeMarkup(const std::string& text, std::string& before, std::string& id, std::string& start,
                        std::string& stop, std::string& resume) {
  const std::size_t at = text.find(kMarker);
  std::string rest;
  if (at == std::string::npos) {
    before = Trim(text);
  } else {
    before = Trim(text.substr(0, at));
    rest = Trim(text.substr(at + std::string(kMarker).size()));
  }
  // The markup ends at its first closing brace.
  const std::size_t close = rest.find('}');
  const std::string markup = close == std::string::npos ? rest : rest.substr(0, close);
  std::string fields = markup;
  id = Token(fields, ',');
  // Cleared before the early return, so a caller's old times do not survive a text without an id.
  start = stop = resume = "";
  if (id.empty()) return false;
  start = Token(fields, ',');
  stop = Token(fields, ',');
  // Whatever follows the second comma; "abc,10,20" leaves it empty.
  resume = fields;
  return true;
}

bool ParseYouTubeMarkupTimes(const std::string& text, std::string& before, std::string& id, double& start,
                             double& stop, double& resume) {
  std::string a, b, c;
  const bool ok = ParseYouTubeMarkup(text, before, id, a, b, c);
  start = Seconds(a);
  stop = Seconds(b);
  resume = Seconds(c);
  return ok;
}

void JoinYouTubeMarkup(const std::string& id, const std::string& start, const std::string& stop, std::string& markup,
                       const std::string& resume) {
  markup = std::string(kMarker) + id + "," + start + "," + stop + "," + resume + "}";
}

std::string VideoTimeText(double seconds) {
  // Whole seconds as a clock shows them: a fraction is dropped.
  const long long total = seconds > 0 && std::isfinite(seconds) ? (long long)std::floor(std::min(seconds, 9.0e15)) : 0;
  // 3725 seconds split into 1, 2 and 5 and print as "1:02:05"; negative or non-finite input has
  // become 0 and prints "00:00".
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  char buffer[32];
  if (h > 0)
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", h, m, s);
  else
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", m, s);
  return buffer;
}

void MakeYouTubeMarkup(const std::string& id, std::string& markup, double start, double stop, double resume) {
  JoinYouTubeMarkup(id, VideoTimeText(start), VideoTimeText(stop), markup, VideoTimeText(resume));
}

void ParseVideoTimeRange(const std::string& text, double& start, double& stop) {
  std::string rest = text, a;
  NextToken(rest, ' ', a);
  const auto seconds = [](std::string s) {
    // In "0:10 - 0:20" the dash stays with the second part and is stripped here.
    TrimCharSet(s, MakeCharSet(" -"), true, true);
    double hours = 0;
    // Fractions of a second are kept.
    return !s.empty() && ParseDurationText(s, hours) ? hours * 3600 : 0.0;
  };
  start = seconds(a);
  stop = seconds(rest);
}

std::string& YouTubePlayerPage() {
  static std::string page;
  return page;
}

void LoadYouTubePlayerPage() {
  // Set first, so a failed read or write below still leaves a usable page.
  YouTubePlayerPage() = DefaultYouTubePlayerPage();
  try {
    const std::string path = JoinPath(EnsureProgramFolder(), "bin/yt.htm");
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
      YouTubePlayerPage() = ReadStringFromTextFile(path);
    } else {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
      WriteStringToTextFile(path, YouTubePlayerPage());
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot read YouTube script from [korvantis]\\bin\\yt.htm", &e);
  }
}

bool WriteYouTubePlayerPage(const std::string& path, const std::string& markup) {
  std::string before, id, start, stop, resume;
  if (!ParseYouTubeMarkup(markup, before, id, start, stop, resume)) return false;
  // Covers a call before any load, and a template file that was read as empty.
  if (YouTubePlayerPage().empty()) YouTubePlayerPage() = DefaultYouTubePlayerPage();
  // A copy, because the shared template must keep its placeholders for the next video.
  std::string page = YouTubePlayerPage();
  ReplaceAll(page, "zzzYT-IDzzz", EscapeHTML(Keep(id, false)));
  const auto put = [&](const char* input, const std::string& value) {
    // The match is literal: a customised template must keep this attribute order and the zero
    // value, or the position is not filled in.
    ReplaceAll(page, std::string("value=\"0:00:00\" id=\"") + input + "\"",
               "value=\"" + EscapeHTML(Keep(value, true)) + "\" id=\"" + input + "\"");
  };
  put("startvideoat", start);
  put("stopvideoat", stop);
  put("resumevideoat", resume);
  return WriteStringToTextFile(path, page);
}
