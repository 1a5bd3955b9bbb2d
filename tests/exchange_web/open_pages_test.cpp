// Web import against a real browser engine: a page served on 127.0.0.1 is shown by the web engine with
// its debugging endpoint on, listed and read over the protocol, and imported as a full page with its
// picture, a link list, a selection and a live link.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdlib>
#include <filesystem>

#include "collection/priority_queue.h"
#include "components/component_data.h"
#include "components/ui/web_control.h"
#include "element_window/ui/el_wind.h"
#include "exchange/exchange_fixture.h"
#include "exchange/open_pages_devtools.h"
#include "exchange/ui/web_import_dialog.h"
#include "exchange/web_import.h"
#include "registries/references.h"
#include "registries/registry.h"
#include "support/local_http_server.h"

namespace fs = std::filesystem;

namespace {

// The engine reads its debugging address when it starts: before the test program's application exists.
int DebugPort() {
  static const int port = [] {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int p = probe.serverPort();
    setenv("QTWEBENGINE_REMOTE_DEBUGGING", ("127.0.0.1:" + std::to_string(p)).c_str(), 1);
    return p;
  }();
  return port;
}
const int debugPort = DebugPort();

bool Wait(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

QByteArray NoisePng(int size) {
  QImage image(size, size, QImage::Format_RGB32);
  auto* random = QRandomGenerator::global();
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) image.setPixel(x, y, random->generate());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class OpenPagesTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    // The element window adds the imported pages, as in the program.
    window = std::make_unique<TElWind>(db);
    window->show();
    InstallWebImportWindow();
    server.answers["/page.htm"].body =
        "<html><head><title>Plants &amp; light &lt;1&gt;</title></head><body><h1>Plants</h1>"
        "<p id=first>Leaves turn light into sugar.</p><p id=second>Roots take up water.</p>"
        "<img src=\"/pic.png\" alt=\"A leaf\"><a href=\"/more.htm\">more</a></body></html>";
    server.answers["/pic.png"].body = NoisePng(200);
    server.answers["/live.htm"].body =
        "<html><head><title>Live page</title></head><body>fresh news"
        "<script>document.title = 'scripts ran';</script></body></html>";
    page = std::make_unique<QWebEnginePage>(QWebEngineProfile::defaultProfile());
    bool loaded = false;
    // The page outlives this step: its later loads must not reach the flag.
    const QMetaObject::Connection done =
        QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    page->load(QUrl(QString::fromStdString(server.Url("/page.htm"))));
    const bool shown = Wait([&] { return loaded; });
    QObject::disconnect(done);
    ASSERT_TRUE(shown);
    pages = std::make_unique<TDevToolsOpenPages>(debugPort);
    SetOpenPages(pages.get());
    URLMinPicSize = 3000;
    URLMaxPictures = 25;
  }
  void TearDown() override {
    SetOpenPages(nullptr);
    IEs().clear();
    SetWebImportWindow(nullptr);
    window.reset();
    page.reset();
    ExchangeTest::TearDown();
  }
  int OurRow() {
    std::string error;
    EXPECT_TRUE(CollectIEWindows(&error)) << error;
    for (std::size_t i = 0; i < IEs().size(); ++i)
      if (IEs()[i].Page.Address == server.Url("/page.htm")) return int(i);
    ADD_FAILURE() << "the served page is not listed";
    return -1;
  }
  // The row of a page opened from this computer in the engine (it loads before the rows are read).
  int OpenLocalPage(QWebEnginePage& local, const fs::path& file) {
    return OpenPage(local, QUrl::fromLocalFile(QString::fromStdString(file.string())));
  }
  // The row of a page opened in the engine at the address given.
  int OpenPage(QWebEnginePage& local, const QUrl& address) {
    bool loaded = false;
    // The page outlives this step: its later loads must not reach the flag.
    const QMetaObject::Connection done =
        QObject::connect(&local, &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    local.load(address);
    EXPECT_TRUE(Wait([&] { return loaded; }));
    QObject::disconnect(done);
    std::string error;
    EXPECT_TRUE(CollectIEWindows(&error)) << error;
    for (std::size_t i = 0; i < IEs().size(); ++i)
      if (IEs()[i].Page.Address == address.toString().toStdString()) return int(i);
    return -1;
  }
  // A page opened from this computer, imported as text alone: the one element added (0 when none or more).
  std::int32_t ImportLocalPageAsText(QWebEnginePage& local, const fs::path& file) {
    const int row = OpenLocalPage(local, file);
    if (row < 0) return 0;
    TWebImport import(db);
    import.ImportPage(row, true, false);
    return import.Added.size() == 1 ? import.Added[0] : 0;
  }
  // Element n in the element window: its page once shown.
  TWeb* ShowElement(std::int32_t n) {
    window->GoToElement(n);
    TWeb* web = nullptr;
    Wait([&] {
      for (TWeb* w : window->findChildren<TWeb*>())
        if (w->isVisible()) web = w;
      return web != nullptr;
    });
    return web;
  }
  std::string Html(std::int32_t n, int component = 1) {
    TComponentData cd(&db);
    cd.Load(n);
    std::string text;
    cd.GetComponentHTML(component, text);
    return text;
  }
  TReference Reference(std::int32_t n) {
    TReference ref;
    std::int32_t p = db.GetElementReference(n);
    dynamic_cast<TReferenceRegistry&>(*db.ReferenceRegistry).GetReference(p, ref);
    return ref;
  }

  TLocalHttpServer server;
  std::unique_ptr<QWebEnginePage> page;
  std::unique_ptr<TDevToolsOpenPages> pages;
  std::unique_ptr<TElWind> window;
};

}  // namespace

TEST_F(OpenPagesTest, AFullPageArrivesWithItsPictureAndIsDueTomorrow) {
  AddMany(Add(1, ElementType::Topic), 200);  // priorities between the limits need a queue to place them in
  const int row = OurRow();
  ASSERT_GE(row, 0);
  EXPECT_EQ(IEs()[row].Title, "Plants & light <1>");
  EXPECT_EQ(IEs()[row].Caption, "Plants & light <1> (" + server.Url("/page.htm") + ")");
  TWebImport import(db);
  import.ImportPage(row, true, true);
  ASSERT_EQ(import.Added.size(), 1u) << ::testing::PrintToString(sink.Texts());
  const std::int32_t n = import.Added[0];
  const std::string html = Html(n);
  EXPECT_NE(html.find("Leaves turn light into sugar."), std::string::npos) << html;
  EXPECT_NE(html.find("Roots take up water."), std::string::npos);
  EXPECT_NE(html.find("href=\"" + server.Url("/more.htm") + "\""), std::string::npos) << "addresses made absolute";
  // The picture the text shows is kept with the page (a page shown from the collection reaches no web address).
  TComponentData cd(&db);
  cd.Load(n);
  std::string file;
  int status = 0;
  std::int32_t member = cd.GetTextItem(1);
  db.TextRegistry->GetMemberFile(member, 2, file, false, status);
  const std::string parts = fs::path(file).stem().string() + "_files/";
  EXPECT_NE(html.find("src=\"" + parts + "pic.png\""), std::string::npos) << html;
  EXPECT_TRUE(Read((fs::path(file).parent_path() / parts / "pic.png").string()) ==
              server.answers["/pic.png"].body.toStdString());
  int pictures = 0;
  for (int k = 1; k <= cd.ComponentNo; ++k)
    if (cd.GetComponentType(k) == ctImage && cd.GetImageMember(k) > 0) ++pictures;
  EXPECT_EQ(pictures, 1);
  std::string title;
  db.GetTitle(n, false, title);
  EXPECT_EQ(title, "Plants & light <1>");
  EXPECT_EQ(Reference(n).Link, server.Url("/page.htm"));
  TElementInfo r = Record(n);
  EXPECT_EQ(r.Status, ElementStatus::Memorized);
  EXPECT_EQ(r.LastRepetition + r.Interval, db.Today() + 1);
  // A priority is a place in the queue: the random percentage lands on the nearest one.
  const double priority = GetPriority(n);
  const double halfPlace = 50.0 / (db.PriorityQueue->Count() - 1);
  EXPECT_GE(priority, URLMinPriority - halfPlace);
  EXPECT_LE(priority, URLMaxPriority + halfPlace);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(OpenPagesTest, ASelectionAloneAndALinkListOfEscapedTitles) {
  bool selected = false;
  page->runJavaScript(
      "var r = document.createRange(); r.selectNodeContents(document.getElementById('second'));"
      "window.getSelection().removeAllRanges(); window.getSelection().addRange(r); true;",
      [&selected](const QVariant&) { selected = true; });
  ASSERT_TRUE(Wait([&] { return selected; }));
  const int row = OurRow();
  ASSERT_GE(row, 0);
  TWebImport import(db);
  import.ImportPage(row, true, false);
  ASSERT_EQ(import.Added.size(), 1u);
  const std::string html = Html(import.Added[0]);
  EXPECT_NE(html.find("Roots take up water."), std::string::npos) << html;
  EXPECT_EQ(html.find("Leaves turn"), std::string::npos) << html;
  EXPECT_EQ(Reference(import.Added[0]).Title, "Selected portion of: Plants & light <1>");

  import.ImportTitle = "Botany <1>";
  import.ImportLinkList({row});
  ASSERT_EQ(import.Added.size(), 2u);
  const std::string list = Html(import.Added[1]);
  EXPECT_NE(list.find("Korvantis Link List: <b>Botany &lt;1&gt;</b>"), std::string::npos) << list;
  EXPECT_NE(list.find("<li>Plants &amp; light &lt;1&gt;:<br><a href=\"" + server.Url("/page.htm") + "\">"), std::string::npos)
      << list;
}

// A page whose document has no title is titled by the last part of its address, as it stands.
TEST_F(OpenPagesTest, AnUntitledPageIsTitledByTheLastPartOfItsAddress) {
  server.answers["/notes/"].body = "<html><body><p>First note.</p></body></html>";
  server.answers["/notes/day.htm?v=2"].body = "<html><body><p>Second note.</p></body></html>";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/notes/day.htm?v=2", "day.htm?v=2"},
      {"/notes/", ""},  // nothing after the last slash: titled as any untitled element
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    QWebEnginePage untitled(QWebEngineProfile::defaultProfile());
    const int row = OpenPage(untitled, QUrl(QString::fromStdString(server.Url(path))));
    ASSERT_GE(row, 0);
    IEs()[std::size_t(row)].Title.clear();  // what the document reports as its title
    TWebImport import(db);
    sink.Clear();
    import.ImportPage(row, true, false);
    ASSERT_EQ(import.Added.size(), 1u) << ::testing::PrintToString(sink.Texts());
    const std::int32_t n = import.Added[0];
    std::string title;
    db.GetTitle(n, false, title);
    if (expected.empty())
      EXPECT_TRUE(db.IsAutomaticTitle(n, title)) << title;
    else
      EXPECT_EQ(title, expected);
    EXPECT_EQ(Reference(n).Link, server.Url(path));
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  }
}

TEST_F(OpenPagesTest, ALiveLinkShowsThePageWithoutRunningItsScripts) {
  const std::string address = server.Url("/live.htm");
  const std::string html = LinkPageHTML(address, "Live \"news\" </script>", true);
  EXPECT_EQ(LiveLinkAddress(html), address);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(LiveLinkAddress(LinkPageHTML("javascript:alert(1)", "x", true)), "") << "only web addresses go live";

  TWeb web(nullptr);
  web.resize(400, 300);
  web.SetStoredText(html);
  ASSERT_TRUE(Wait([&] { return web.page()->url().toString().toStdString() == address && web.title() == "Live page"; }))
      << web.page()->url().toString().toStdString() << " " << web.title().toStdString();
  // Give a script every chance to run.
  Wait([] { return false; }, 500);
  EXPECT_EQ(web.title(), "Live page");
}

TEST_F(OpenPagesTest, PicturesFromLocalFilesOnlyForLocalPagesAndNeverRemoved) {
  const std::string local = dir.File("pic.png");
  Write(local, server.answers["/pic.png"].body.toStdString());
  TOpenPage web{"x", "Web", server.Url("/page.htm")};
  TOpenPage file{"y", "Local", "file://" + dir.File("page.htm")};
  TPagePicture picture{"file://" + local, "leaf", 200, 200, -1};
  std::string error;
  EXPECT_FALSE(pages->SavePicture(web, picture, dir.File("out1.png"), error));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out1.png")));
  EXPECT_TRUE(pages->SavePicture(file, picture, dir.File("out2.png"), error)) << error;
  EXPECT_TRUE(std::filesystem::exists(local));
  TPagePicture ftp{"ftp://127.0.0.1/x.png", "", 10, 10, -1};
  EXPECT_FALSE(pages->SavePicture(web, ftp, dir.File("out3.png"), error));
}

// A page opened from a local file names a picture beside it and one elsewhere on this computer (as a
// saved page may name a private key or a system file). The one beside it comes in; the other is named
// in one question and comes in only on Yes, through the text's pictures and the picture components alike.
TEST_F(OpenPagesTest, ALocalPagesPictureOutsideItsFolderComesOnlyWhenTheUserAgrees) {
  for (const int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer);
    const fs::path site = dir.path() / ("site" + std::to_string(answer));
    const fs::path secret = dir.path() / ("private" + std::to_string(answer)) / "key 100%.png";
    fs::create_directories(site);
    fs::create_directories(secret.parent_path());
    const std::string inside = NoisePng(200).toStdString(), outside = NoisePng(200).toStdString();
    Write((site / "pic.png").string(), inside);
    Write(secret.string(), outside);
    const QUrl secretUrl = QUrl::fromLocalFile(QString::fromStdString(secret.string()));
    Write((site / "page.htm").string(),
          "<html><head><title>Local " + std::to_string(answer) + "</title></head><body><p>Saved leaves.</p>"
          "<img src=\"pic.png\"><img src=\"" + secretUrl.toString(QUrl::FullyEncoded).toStdString() +
          "\"></body></html>");
    QWebEnginePage local(QWebEngineProfile::defaultProfile());
    const int row = OpenLocalPage(local, site / "page.htm");
    ASSERT_GE(row, 0);
    sink.Clear();
    sink.Answer(answer);
    TWebImport import(db);
    import.ImportPage(row, true, true);
    ASSERT_EQ(import.Added.size(), 1u) << ::testing::PrintToString(sink.Texts());
    std::vector<std::string> questions;
    for (const auto& shown : sink.shown)
      if (shown.kind == TMsgDlgKind::YesNo) questions.push_back(shown.text);
    ASSERT_EQ(questions.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(questions[0], "The page to import names files outside its own folder:\r\n   " + secret.string() +
                                "\r\nCopy these files into the collection?\r\n(No imports the page without them)");
    int insideCopies = 0, outsideCopies = 0;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(db.BasePath, ec)) {
      if (!entry.is_regular_file() || entry.path().string().find("/temp/") != std::string::npos) continue;
      const std::string bytes = Read(entry.path().string());
      insideCopies += bytes == inside;
      outsideCopies += bytes == outside;
    }
    EXPECT_GE(insideCopies, 1);
    if (answer == mrYes) EXPECT_GE(outsideCopies, 1);
    else EXPECT_EQ(outsideCopies, 0);
    EXPECT_TRUE(fs::exists(secret)) << "the user's file stays";
  }
}

namespace {

// A documentation page opened from this computer comes in as text alone and shows as the browser showed it:
// its own stylesheets (a sheet beside it, one with a version query, a <style> block) and its logo come with
// it into the collection, and its navigation bar shows in a row, not as a bullet list.
TEST_F(OpenPagesTest, AStyledLocalPageComesWithItsStyleAndItsLogo) {
  const fs::path site = dir.path() / "manual";
  fs::create_directories(site / "_static");
  const std::string logo = NoisePng(40).toStdString();
  Write((site / "_static" / "logo.png").string(), logo);
  Write((site / "_static" / "basic.css").string(), "nav ul { list-style: none; display: flex; }");
  Write((site / "theme.css").string(), ".toc .fold { display: none; }");
  Write((site / "index.html").string(),
        "<!DOCTYPE html><html><head><title>Manual</title><link rel=\"stylesheet\" href=\"_static/basic.css?v=7\">"
        "<link rel=\"stylesheet\" href=\"theme.css\"><style>h1 { font-style: italic; }</style></head><body>"
        "<img src=\"_static/logo.png\" alt=\"Project logo\"><nav><ul><li>Home</li><li>Docs</li></ul></nav>"
        "<div class=\"toc\"><ul class=\"fold\"><li>Part one</li></ul></div><h1>Introduction</h1>"
        "<p>The manual starts here.</p></body></html>");
  QWebEnginePage local(QWebEngineProfile::defaultProfile());
  const std::int32_t n = ImportLocalPageAsText(local, site / "index.html");
  ASSERT_GT(n, 0) << ::testing::PrintToString(sink.Texts());
  const std::string html = Html(n);
  TComponentData cd(&db);
  cd.Load(n);
  std::string file;
  int status = 0;
  std::int32_t member = cd.GetTextItem(1);
  db.TextRegistry->GetMemberFile(member, 2, file, false, status);
  const fs::path parts = fs::path(file).parent_path() / (fs::path(file).stem().string() + "_files");
  EXPECT_TRUE(Read((parts / "logo.png").string()) == logo) << html;
  EXPECT_EQ(Read((parts / "basic.css").string()), "nav ul { list-style: none; display: flex; }") << html;
  EXPECT_EQ(Read((parts / "theme.css").string()), ".toc .fold { display: none; }") << html;

  TWeb* web = ShowElement(n);
  ASSERT_TRUE(web);
  QVariant v;
  ASSERT_TRUE(Wait([&] {
    return web->Run("(function () { function s(q) { var e = document.querySelector(q);"
                    " return e ? getComputedStyle(e) : {}; } var img = document.querySelector('img');"
                    " return [s('nav ul').display, s('.toc .fold').display, s('h1').fontStyle,"
                    " img && img.complete ? img.naturalWidth : 0].join(', '); })()",
                    v) &&
           v.toString() == "flex, none, italic, 40";
  })) << v.toString().toStdString() << "\n" << html;
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

}  // namespace

namespace {

// An XHTML page of diagrams (given only their viewBox, one drawn from a symbol the page defines) comes in
// through the web import and shows them as wide as the page gives them.
TEST_F(OpenPagesTest, AnXHTMLPagesDiagramsShowAfterTheWebImport) {
  const fs::path site = dir.path() / "xdoc";
  fs::create_directories(site);
  Write((site / "diagram.xhtml").string(),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Diagrams</title></head>"
        "<body><svg xmlns=\"http://www.w3.org/2000/svg\" style=\"display:none\"><symbol id=\"box\" viewBox=\"0 0 40 10\">"
        "<rect width=\"40\" height=\"10\"/></symbol></svg>"
        "<figure><svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 400 100\">"
        "<use xlink:href=\"#box\" width=\"400\" height=\"100\"/></svg><figcaption>One</figcaption></figure>"
        "<div><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 300 60\"><path d=\"M0,30L300,30\" stroke=\"black\"/>"
        "<linearGradient id=\"g\"/></svg></div><p>Text.</p></body></html>");
  QWebEnginePage local(QWebEngineProfile::defaultProfile());
  const std::int32_t n = ImportLocalPageAsText(local, site / "diagram.xhtml");
  ASSERT_GT(n, 0) << ::testing::PrintToString(sink.Texts());
  const std::string html = Html(n);
  TWeb* web = ShowElement(n);
  ASSERT_TRUE(web);
  QVariant v;
  ASSERT_TRUE(Wait([&] {
    return web->Run("Array.from(document.querySelectorAll('svg')).map(function (s) {"
                    " return Math.round(s.getBoundingClientRect().width); }).join(' ') + ' ' +"
                    " (document.querySelector('use') ? Math.round(document.querySelector('use').getBoundingClientRect().width) : -1)",
                    v) && v.toString().split(' ').size() == 4;
  })) << html;
  const QStringList widths = v.toString().split(' ');
  EXPECT_GE(widths[1].toInt(), 200) << "the figure: " << v.toString().toStdString();
  EXPECT_GE(widths[2].toInt(), 200) << "the diagram: " << v.toString().toStdString();
  EXPECT_GE(widths[3].toInt(), 200) << "the symbol drawn: " << v.toString().toStdString();
}

}  // namespace
