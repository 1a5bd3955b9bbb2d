// Fragments marked on a video page become child topics when the element is left or the Extract
// command runs.
#include "collection/priority_queue.h"
#include "el_wind_fixture.h"
#include "element_window/ui/page_access.h"
#include "foundation/access_level.h"
#include "shell/shell_commands.h"

namespace {

class VideoFragmentsTest : public ElWindTest {
 protected:
  void TearDown() override {
    SetAccessLevel(alFullAccess);
    ElWindTest::TearDown();
  }
  // A video topic at priority 50 % among enough elements for priorities to be told apart finely.
  std::int32_t ShowVideo(const std::string& text) {
    for (int i = 0; i < 150; ++i) AddElement(1, ElementType::Topic);
    const std::int32_t e = AddVideoTopic(text);
    SetPriority(e, 50);
    window->GoToElement(e);
    return e;
  }
  // Lists fragments (name, "start - stop") on the shown page as the player's Extract button does.
  void MarkFragments(const std::vector<std::pair<std::string, std::string>>& fragments) {
    auto* web = qobject_cast<TWeb*>(window->Components().Control(1));
    ASSERT_TRUE(web && web->WaitForDocument());
    QString list;
    for (const auto& [name, range] : fragments)
      list += QString("['%1','%2'],").arg(QString::fromStdString(name), QString::fromStdString(range));
    QVariant v;
    ASSERT_TRUE(web->Run("(function(){var s=document.getElementById('extracts');[" + list +
                             "].forEach(function(p){var o=document.createElement('option');o.text=p[0];o.value=p[1];"
                             "s.add(o);});return true;})()",
                         v));
  }
  std::vector<std::int32_t> Children(std::int32_t parent) {
    std::vector<std::int32_t> list;
    TContentsNode node;
    db.ReadContentsNode(parent, node);
    for (std::int32_t c = node.FirstChild; c != 0;) {
      list.push_back(c);
      TContentsNode child;
      db.ReadContentsNode(c, child);
      c = child.NextSibling;
    }
    return list;
  }
  std::string Html(std::int32_t element, int component) {
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(element));
    std::string html;
    set.GetComponentHTML(component, html);
    return html;
  }
};

TEST_F(VideoFragmentsTest, LeavingTheElementMakesEachListedFragmentAChildTopic) {
  const std::int32_t e = ShowVideo("Rivers talk {KorvantisYouTube:abc123,0,1000:00}");
  const std::int32_t other = AddElement(1, ElementType::Topic);
  MarkFragments({{"Source", "0:10 - 1:20"}, {"Delta", "1:19 - 2:30"}, {"Sea", "59:59 - 1:00:30"}});
  // Every draw r = 0.5: a fragment's priority is (0.5 + 0.3 r) x 50 + 3 = 35.5.
  random.values = {0x80000000u};
  window->GoToElement(other);
  EXPECT_EQ(window->ElementNo(), other);
  EXPECT_TRUE(window->VideoFragments.empty());

  struct Expected {
    const char* title;
    const char* markup;
  };
  const Expected expected[] = {
      {"Source (from: Rivers talk)", "{KorvantisYouTube:abc123,00:10,01:20,00:00}"},
      {"Delta (from: Rivers talk)", "{KorvantisYouTube:abc123,01:19,02:30,00:00}"},
      {"Sea (from: Rivers talk)", "{KorvantisYouTube:abc123,59:59,1:00:30,00:00}"},
  };
  // Memorizing moves a topic's A-Factor on: a twin memorized from 3.0 tells where it lands.
  const std::int32_t twin = AddElement(1, ElementType::Topic);
  db.SetAFactor(twin, 3.0);
  ASSERT_TRUE(db.CommitElement(twin, -1, false));
  const std::uint16_t aFactor = Record(twin).AFactor;
  const std::vector<std::int32_t> children = Children(e);
  ASSERT_EQ(children.size(), 3u) << ::testing::PrintToString(sink.Texts());
  double lastOrdinal = Record(e).Ordinal;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::int32_t c = children[i];
    SCOPED_TRACE(expected[i].title);
    std::string title;
    db.GetTitle(c, false, title);
    EXPECT_EQ(title, expected[i].title);
    EXPECT_EQ(Html(c, 1), expected[i].markup);
    EXPECT_EQ(Html(c, 2), "<p>Notes on the talk</p>") << "the rest of the video layout is copied";
    const TElementInfo r = Record(c);
    EXPECT_EQ(r.Type, ElementType::Topic);
    EXPECT_EQ(r.Status, ElementStatus::Memorized);
    EXPECT_EQ(r.AFactor, aFactor);
    EXPECT_GT(r.Ordinal, lastOrdinal);
    lastOrdinal = r.Ordinal;
    // Later children shift earlier ones by a place or two of the queue.
    EXPECT_NEAR(GetPriority(c), 35.5, 1.5);
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(c));
    EXPECT_EQ(set.Parameters.ElementColor, 0x00FFFF);
  }
  // The source keeps its whole video.
  EXPECT_EQ(Html(e, 1), "Rivers talk {KorvantisYouTube:abc123,00:00,16:40:00,00:00}");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // Coming back and leaving again makes nothing more: the list was used up.
  window->GoToElement(e);
  window->GoToElement(other);
  EXPECT_EQ(Children(e).size(), 3u);
}

TEST_F(VideoFragmentsTest, TheExtractCommandMakesTheFragmentsAndStaysOnTheVideo) {
  const std::int32_t e = ShowVideo("Rivers talk {KorvantisYouTube:abc123,0,1000:00}");
  MarkFragments({{"Source", "0:10 - 1:20"}});
  ASSERT_TRUE(RunShellCommand("Extract1"));
  EXPECT_EQ(window->ElementNo(), e);
  ASSERT_EQ(Children(e).size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(window->VideoFragments.empty());
  // The page no longer lists it, so leaving the page makes it no second time.
  const std::int32_t other = AddElement(1, ElementType::Topic);
  window->GoToElement(other);
  EXPECT_EQ(Children(e).size(), 1u);
  window->GoToElement(e);

  // Below full access the command makes nothing (and leaves no half-made child).
  MarkFragments({{"Delta", "1:19 - 2:30"}});
  SetAccessLevel(alLearnOnly);
  ASSERT_TRUE(RunShellCommand("Extract1"));
  EXPECT_EQ(Children(e).size(), 1u);
}

}  // namespace
