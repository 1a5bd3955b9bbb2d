// Waits for the engine's answers started from inside other work: from a posted message, inside another
// wait, for a page replaced or a control destroyed meanwhile. Every wait ends with its answer or at once
// with a failure; none waits out its bound.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <vector>

#include "components/ui/web_control.h"
#include "support/eventually.h"

namespace {

// A bound on the engine's answers far beyond any answer's time, while it lives: a wait that ends before half
// of it has passed ended by itself, not at its bound.
struct TLongBound {
  TLongBound() {
    TWeb::TimeoutMs = 600000;
    half.setSingleShot(true);
    QObject::connect(&half, &QTimer::timeout, [this] { pastHalf = true; });
    half.start(TWeb::TimeoutMs / 2);
  }
  ~TLongBound() { TWeb::TimeoutMs = saved; }
  const int saved = TWeb::TimeoutMs;
  bool pastHalf = false;
  QTimer half;
};

class EngineWaitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    web.resize(400, 200);
    web.show();
    web.SetStoredText("<p>one two</p>");
    ASSERT_TRUE(web.WaitForDocument());
  }
  // A second control with its page loaded, owned by the test (which destroys it).
  static TWeb* Another(const std::string& html) {
    auto* other = new TWeb(nullptr);
    other->resize(200, 100);
    other->show();
    other->SetStoredText(html);
    return other;
  }
  TWeb web{nullptr};
};

// The page's load answer posts the work that follows it (the component's font at the caret), which
// waits for further answers while the engine still has answers to hand over: the engine's own posted
// "work to do" is then queued behind the message that waits.
TEST_F(EngineWaitsTest, AWaitStartedByAMessageTheEnginesAnswerPostedGetsItsAnswer) {
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    bool ran = false, answered = false;
    QVariant v;
    web.page()->runJavaScript("1", QWebEngineScript::ApplicationWorld, [&](const QVariant&) {
      QTimer::singleShot(0, &web, [&] {
        answered = web.Run("2", v);
        ran = true;
      });
    });
    for (int k = 0; k < 30; ++k) web.page()->runJavaScript("3", QWebEngineScript::ApplicationWorld, [](const QVariant&) {});
    ASSERT_TRUE(Eventually([&] { return ran; }, TWeb::TimeoutMs * 2));
    ASSERT_TRUE(answered);
    EXPECT_EQ(v.toInt(), 2);
  }
}

// A slow routine is still running when the page is replaced (a message handled during the wait shows
// another text): its answer would describe a page no longer shown.
TEST_F(EngineWaitsTest, AWaitForAPageReplacedMeanwhileEndsWithoutAnAnswer) {
  QTimer::singleShot(0, &web, [this] { web.SetStoredText("<p>three</p>"); });
  QVariant v;
  EXPECT_FALSE(web.Run("(function () { var t = Date.now(); while (Date.now() - t < 300); return document.body.innerText; })()", v))
      << v.toString().toStdString();
  ASSERT_TRUE(web.WaitForDocument());
  ASSERT_TRUE(web.Run("document.body.innerText", v));
  EXPECT_EQ(v.toString().trimmed(), "three");
}

// The control is destroyed by a message handled while it waits (its window closed): the wait ends at
// once, long before its bound, with no answer.
TEST_F(EngineWaitsTest, AWaitOnAControlDestroyedMeanwhileEndsAtOnce) {
  TWeb* other = Another("<p>four</p>");
  ASSERT_TRUE(other->WaitForDocument());
  TLongBound bound;
  QTimer::singleShot(0, [other] { delete other; });
  QVariant v;
  const bool answered = other->Run("(function () { var t = Date.now(); while (Date.now() - t < 300); return 1; })()", v);
  EXPECT_FALSE(answered);
  EXPECT_FALSE(bound.pastHalf);
}

// A control asked to go (its element left) before the work that follows its load has run: the work's
// waits still get their answers, and the control goes once they have ended.
TEST_F(EngineWaitsTest, AControlAskedToGoWhileItWaitsGoesOnceItsWaitsHaveEnded) {
  TWeb* other = Another("<p>five</p>");
  ASSERT_TRUE(other->WaitForDocument());
  other->SetEditMode(true);
  ASSERT_TRUE(other->SetSelection(0, 4));
  const QPointer<TWeb> alive(other);
  other->deleteLater();
  QFont font("Serif");
  font.setPointSize(14);
  font.setBold(true);
  EXPECT_TRUE(other->SetFont(font, Qt::red));
  ASSERT_TRUE(alive);
  QVariant v;
  ASSERT_TRUE(other->Run("document.body.innerHTML", v));
  EXPECT_NE(v.toString().indexOf("<b>"), -1) << v.toString().toStdString();
  // The page may still hand over answers that started waits of its own: it goes when the last has ended.
  EXPECT_TRUE(Eventually([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return alive.isNull();
  }));
}

}  // namespace

namespace {
// The engine's page-drawing processes: forked by its zygotes (children of this process), they keep the
// zygote's command line.
}  // namespace

// The process that draws the page dies (killed, out of memory): no answer comes for it any more. The wait
// on it ends at once instead of at its bound, and the page is shown again.
TEST_F(EngineWaitsTest, APageWhoseDrawingProcessDiesEndsItsWaitsAtOnceAndShowsAgain) {
  // Only the process that draws this page: a spare one the engine keeps for the next page stays alive, so the
  // pages of later tests are not handed to a process that is being killed.
  const pid_t drawing = pid_t(web.page()->renderProcessPid());
  ASSERT_GT(drawing, 0);
  TLongBound bound;
  QTimer::singleShot(0, [drawing] { kill(drawing, SIGKILL); });
  QVariant v;
  const bool answered = web.Run("(function () { var t = Date.now(); while (Date.now() - t < 60000); return 1; })()", v);
  EXPECT_FALSE(answered);
  EXPECT_FALSE(bound.pastHalf);
  ASSERT_TRUE(web.WaitForDocument());
  ASSERT_TRUE(web.Run("document.body.innerText", v));
  EXPECT_EQ(v.toString().trimmed(), "one two");
}

// Pages given in quick succession: the engine reports their loads once, before the last page's document is
// complete, and reports nothing after it. The page is still attached once its document is complete.
TEST_F(EngineWaitsTest, APageWhoseOnlyLoadReportCameEarlyIsAttachedWhenItsDocumentIsComplete) {
  web.SetStoredText("<p>five</p>");
  // The old document is still shown: the report comes before the page's own document exists.
  emit web.page()->loadFinished(true);
  const QSignalBlocker noLaterReport(web.page());
  ASSERT_TRUE(web.WaitForDocument(60000));
  QVariant v;
  ASSERT_TRUE(web.Run("document.body.innerText", v));
  EXPECT_EQ(v.toString().trimmed(), "five");
}

// The engine at times makes a page's document before the page's scripts reached its drawing process (seen
// after another page's process was killed): the document never gets them by itself. They are put in, and
// the page is attached.
TEST_F(EngineWaitsTest, APageWhoseDocumentWasMadeWithoutItsScriptsGetsThemAndIsAttached) {
  QWebEngineScriptCollection& scripts = web.page()->scripts();
  const QList<QWebEngineScript> ours = scripts.find("korvantis");
  ASSERT_EQ(ours.size(), 1);
  scripts.remove(ours.first());
  // They come back for later pages only: after the document they were meant for.
  QMetaObject::Connection late = QObject::connect(web.page(), &QWebEnginePage::loadFinished, [&] {
    QObject::disconnect(late);
    web.page()->scripts().insert(ours.first());
  });
  web.SetStoredText("<p>six</p>");
  ASSERT_TRUE(web.WaitForDocument(60000));
  QVariant v;
  ASSERT_TRUE(web.Run("document.body.innerText", v));
  EXPECT_EQ(v.toString().trimmed(), "six");
}
