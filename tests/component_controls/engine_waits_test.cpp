// Waits for the engine's answers started from inside other work: from a posted message, inside another
// wait, for a page replaced or a control destroyed meanwhile. Every wait ends with its answer or at once
// with a failure; none waits out its bound.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "element_window/ui/web_control.h"
#include "support/eventually.h"

namespace {

class EngineWaitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    web.resize(400, 200);
    web.show();
    web.SetStoredText("<p>one two</p>");
    ASSERT_TRUE(web.WaitForDocument());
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

}  // namespace
