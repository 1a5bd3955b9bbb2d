// The web link list of an element's pages: which links are listed, the caption, and opening the checked
// ones with the browser's start-up pauses.
#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QPushButton>

#include "el_wind_fixture.h"
#include "element_window/ui/url_open_dialog.h"
#include "element_window/web_links.h"
#include "support/eventually.h"
#include "support/main_window_font.h"
#include "support/recording_system_ui.h"

namespace {

// Works on the plain functions alone, with no window or collection. Of the four inputs the empty
// string and the element link are dropped, while the repeated address is kept both times, so two
// entries remain.
TEST(WebLinks, InternalLinksAreLeftOutAndDuplicatesStay) {
  std::vector<std::string> list;
  AddWebLinks({"https://a.org/", "", "KorvantisElementNo=(12)", "https://a.org/"}, list);
  EXPECT_EQ(list, (std::vector<std::string>{"https://a.org/", "https://a.org/"}));
  EXPECT_EQ(LinkListCaption(0), "No links found");
  EXPECT_EQ(LinkListCaption(1), "One link found");
  EXPECT_EQ(LinkListCaption(3), "3 links found");
  // There is one wait per link: the first is the long one, 600, and every later one here is 50.
  EXPECT_EQ(LinkOpeningWaits(3), (std::vector<int>{600, 50, 50}));
}

class WebLinksTest : public ElWindTest {
 protected:
  // Page i becomes HTML component i + 1, the number a dialog's CompNo refers to. The components
  // are saved before GoToElement so that the window shows them from the collection.
  std::int32_t ShowPages(const std::vector<std::string>& pages) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const int n = int(i) + 1;
      EXPECT_TRUE(set.AddComponent(n, ctHTML));
      set.SetCoordinates(n, 10, 10 + 120 * n, 400, 100);
      set.SetComponentText(n, pages[i]);
    }
    EXPECT_TRUE(set.Save(e));
    window->GoToElement(e);
    return e;
  }
};

TEST_F(WebLinksTest, TheLinksOfOneOrAllPagesAreListed) {
  // Of the first page's four anchors only two count: one leads to an element and one has a name
  // but no href.
  ShowPages({"<p><a href=\"https://example.org/a\">a</a> <a href=\"KorvantisElementNo=(3)\">three</a>"
             " <a href=\"https://example.org/a\">again</a> <a name=\"x\">no link</a></p>",
             "<p><a href=\"mailto:me@example.org\">me</a></p>"});
  TURLOpenDlg dialog(window->Components(), window.get());
  dialog.CompNo = 1;
  dialog.CollectLinks();
  EXPECT_EQ(dialog.Links(), (std::vector<std::string>{"https://example.org/a", "https://example.org/a"}));
  EXPECT_EQ(dialog.windowTitle().toStdString(), "2 links found");
  // Zero takes in the links of all components. Collecting again replaces the earlier list, so the
  // size becomes 2 + 1 = 3 and not 5.
  dialog.CompNo = 0;
  dialog.CollectLinks();
  EXPECT_EQ(dialog.Links().size(), 3u);
  EXPECT_EQ(dialog.Links().back(), "mailto:me@example.org");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(WebLinksTest, APageOfElementLinksOnlyHasNoLinks) {
  ShowPages({"<p><a href=\"KorvantisElementNo=(3)\">three</a></p>"});
  // Has to exist before the dialog is constructed, since the dialog's font is compared with this
  // one.
  TLargerMainWindowFont main;
  TURLOpenDlg dialog(window->Components(), window.get());
  EXPECT_EQ(dialog.font().pointSize(), main.font.pointSize()) << "the list speaks in the main window's font";
  dialog.CollectLinks();
  EXPECT_TRUE(dialog.Links().empty());
  EXPECT_EQ(dialog.windowTitle().toStdString(), "No links found");
}

TEST_F(WebLinksTest, CheckedLinksOpenWithPausesInBetween) {
  ShowPages({"<p><a href=\"https://a.example/\">a</a><a href=\"https://b.example/\">b</a>"
             "<a href=\"https://c.example/\">c</a><a href=\"https://d.example/\">d</a></p>"});
  TURLOpenDlg dialog(window->Components(), window.get());
  std::vector<std::string> opened;
  bool escaped = false;
  // Stands in for the real opening, so the test records the addresses and starts no browser.
  dialog.OpenLink = [&](const std::string& url) { opened.push_back(url); };
  dialog.AfterOpening = [&] { escaped = true; };
  dialog.show();
  // CollectLinks is not called here: showing the dialog has filled the list.
  ASSERT_EQ(dialog.Links().size(), 4u);
  dialog.SelectAllClick();
  // Rows count from 0, so this leaves out b.example; three links stay checked and Waits holds
  // three entries, not four.
  dialog.ListBox1->item(1)->setCheckState(Qt::Unchecked);
  dialog.OpenURLsClick();
  EXPECT_TRUE(escaped) << "the opening has finished when the click returns";
  EXPECT_EQ(opened, (std::vector<std::string>{"https://a.example/", "https://c.example/", "https://d.example/"}));
  EXPECT_EQ(dialog.Waits, (std::vector<int>{600, 50, 50}));
  EXPECT_FALSE(dialog.isVisible());
}

// Cancel during the pauses neither stops the opening of the checked links nor the Esc procedure after it.
TEST_F(WebLinksTest, CancelWhileTheLinksOpenStillOpensThemAll) {
  ShowPages({"<p><a href=\"https://a.example/\">a</a><a href=\"https://b.example/\">b</a>"
             "<a href=\"https://c.example/\">c</a></p>"});
  TRecordingSystemUi desktop;
  // ShowURLOpenList makes its own dialog, so OpenLink cannot be replaced beforehand; the opened
  // addresses are caught at the system level instead. The pointer is to a local object and must be
  // reset before the test ends.
  SetSystemUi(&desktop);
  int escapes = 0;
  bool started = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TURLOpenDlg*>(QApplication::activeModalWidget());
    // The timer goes on firing every 10 ms during the pauses; without this flag it would press the
    // buttons again.
    if (!dialog || started) return;
    started = true;
    dialog->SelectAllClick();
    // The user cancels while the browser is given time to start.
    QTimer::singleShot(0, dialog->Cancel, [dialog] { dialog->Cancel->click(); });
    // The Cancel click is queued before this one, so it arrives once the pauses let events
    // through.
    dialog->OpenURLs->click();
  });
  poll.start(10);
  // Returns only when the dialog is done, so the polling timer must already be running to operate
  // it from inside.
  ShowURLOpenList(window->Components(), 0, window.get(), [&] { ++escapes; });
  poll.stop();
  SetSystemUi(nullptr);
  EXPECT_TRUE(started);
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{"https://a.example/", "https://b.example/", "https://c.example/"}));
  EXPECT_EQ(escapes, 1);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace
