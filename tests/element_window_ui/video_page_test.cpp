// A video page: the player page is the one page with scripts on; its marked fragments become child
// topics when the Extract command runs.
#include <QWebEngineSettings>

#include "el_wind_fixture.h"
#include "element_window/ui/page_access.h"
#include "foundation/text_files.h"
#include "platform/paths.h"

namespace {

class VideoPageTest : public ElWindTest {
 protected:
  std::int32_t ShowVideo(const std::string& text) {
    const std::int32_t e = AddVideoTopic(text);
    window->GoToElement(e);
    return e;
  }
  TWeb* Control(int n) {
    auto* web = qobject_cast<TWeb*>(window->Components().Control(n));
    EXPECT_TRUE(web && web->WaitForDocument());
    return web;
  }
  static bool Scripts(TWeb* web) { return web->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled); }
};

TEST_F(VideoPageTest, OnlyThePlayerPageRunsScriptsAndItReadsNoFiles) {
  ShowVideo("Rivers talk {KorvantisYouTube:abc123,1:05,2:30}");
  TWeb* player = Control(1);
  TWeb* notes = Control(2);
  ASSERT_TRUE(player && notes);
  EXPECT_TRUE(player->IsVideoPage());
  EXPECT_TRUE(Scripts(player));
  EXPECT_FALSE(player->page()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
  EXPECT_FALSE(notes->IsVideoPage());
  EXPECT_FALSE(Scripts(notes));
  QVariant v;
  ASSERT_TRUE(player->Run("document.getElementById('videoid').value + ' ' + document.getElementById('startvideoat').value", v));
  EXPECT_EQ(v.toString().toStdString(), "abc123 1:05");
  // The page shown is the one written for the markup to the collection's scratch file.
  const std::string written = ReadStringFromTextFile(JoinPath(db.TempFolder(), "YouTubeVideo.htm"));
  EXPECT_NE(written.find("value=\"1:05\" id=\"startvideoat\""), std::string::npos);
  // The same control showing an ordinary page has its scripts off again.
  player->SetStoredText("<p>plain</p>");
  ASSERT_TRUE(player->WaitForDocument());
  EXPECT_FALSE(player->IsVideoPage());
  EXPECT_FALSE(Scripts(player));
}

TEST_F(VideoPageTest, PositionsSetOnThePageGoIntoTheMarkupAndItsFragmentsAreKept) {
  const std::int32_t e = ShowVideo("Rivers talk {KorvantisYouTube:abc123,0,1000:00}");
  TWeb* player = Control(1);
  ASSERT_TRUE(player);
  QVariant v;
  ASSERT_TRUE(player->Run("(function(){var s=document.getElementById('extracts');"
                          "[['Source','0:10 - 1:20'],['Delta','1:19 - 2:30'],['Sea','59:59 - 1:00:30']].forEach("
                          "function(p){var o=document.createElement('option');o.text=p[0];o.value=p[1];s.add(o);});"
                          "document.getElementById('startvideoat').value='0:05';return true;})()",
                          v));
  window->Components().SaveEditors();
  ASSERT_EQ(window->VideoFragments.size(), 3u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(window->VideoFragments[2].name, "Sea");
  EXPECT_DOUBLE_EQ(window->VideoFragments[2].stop, 3630);
  EXPECT_EQ(window->Components().GetComponentText(1), "Rivers talk {KorvantisYouTube:abc123,00:05,16:40:00,00:00}");
  window->SaveElement();
  EXPECT_EQ(StoredText(e, 1), "Rivers talk {KorvantisYouTube:abc123,00:05,16:40:00,00:00}");
}

// A player page with its own prompt open keeps the element: learning does not move on under the prompt.
TEST_F(VideoPageTest, ThePlayerPagesOpenPromptHoldsTheNextRepetition) {
  const std::int32_t e = ShowVideo("Rivers talk {KorvantisYouTube:abc123,0,2:30}");
  TWeb* player = Control(1);
  ASSERT_TRUE(player);
  const auto prompt = [&](const char* value) {
    QVariant v;
    return player->Run(QString("document.getElementById('customPromptVisible').value='%1';true").arg(value), v);
  };
  ASSERT_TRUE(prompt("1"));
  sink.Clear();
  window->LearnClick();
  EXPECT_EQ(window->ElementNo(), e);
  EXPECT_EQ(window->ActivePage(), "Display");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  // Closed, the same command goes on: the new topic is shown for its repetition or nothing is left.
  ASSERT_TRUE(prompt("0"));
  window->LearnClick();
  EXPECT_TRUE(window->ActivePage() != "Display" || !sink.shown.empty());
}

}  // namespace
