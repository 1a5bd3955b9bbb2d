#pragma once
// The component host over an item of two HTML components, with the engine's view of their pages.
#include <QTest>
#include <QVariant>

#include "component_controls/component_host_fixture.h"
#include "components/ui/web_control.h"
#include "support/eventually.h"

class HtmlComponentTest : public ComponentHostTest {
 protected:
  // An item of two HTML components: 1 the question (holding `question`), 2 the answer (holding `answer`).
  std::int32_t MakeHtmlElement(const std::string& question, const std::string& answer = {}) {
    const std::int32_t e = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, ctHTML));
    EXPECT_TRUE(set.AddComponent(2, ctHTML));
    set.SetCoordinates(1, 10, 10, 400, 120);
    set.SetCoordinates(2, 10, 150, 400, 120);
    set.SetAnswerDisplay(2);
    if (!question.empty()) set.SetComponentText(1, question);
    if (!answer.empty()) set.SetComponentText(2, answer);
    EXPECT_TRUE(set.Save(e));
    return e;
  }
  TWeb* Html(int n) { return qobject_cast<TWeb*>(host->Control(n)); }
  // The element shown, its first HTML component loaded; null when it never loads.
  TWeb* LoadedHtml(std::int32_t e) {
    host->LoadComponents(e, false);
    TWeb* html = Html(1);
    return html && html->WaitForDocument() ? html : nullptr;
  }
  void ShowActive() {
    scroll->show();
    scroll->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scroll.get(), 60000));
  }
  // The page's text as the engine shows it.
  static QString Shown(TWeb* web) {
    QVariant v;
    return web->WaitForDocument() && web->Run("document.body ? document.body.innerText : ''", v) ? v.toString().trimmed()
                                                                                            : "(no answer)";
  }
  // Waits until the page, shown in a window, has drawn two frames more (what it had pending ran before
  // them); then handles our posted messages. A check that nothing happened comes after this, so it fails
  // when the thing does happen.
  static bool PageSettles(TWeb* web) {
    QVariant v;
    if (!web->Run("(function () { var left = 2; window.kvSettled = false;"
                  " function step() { if (left-- > 0) requestAnimationFrame(step); else window.kvSettled = true; }"
                  " step(); })(), 0",
                  v))
      return false;
    const bool settled = Eventually([&] { return web->Run("window.kvSettled === true", v) && v.toBool(); });
    DrainPostedEvents();
    return settled;
  }
  // Sends keys to the page until `done` holds. Under the offscreen platform the engine now and then drops
  // a key that arrives while it settles focus; the keys are sent again only while the page, settled, is
  // unchanged, so nothing is typed twice.
  template <class Send, class Done>
  static bool TypeUntil(TWeb* web, Send send, Done done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const QString before = Shown(web);
      send();
      if (Eventually(done, 5000)) return true;
      // A loaded machine may still hold the keys: let the page draw past them before judging them lost.
      PageSettles(web);
      if (done()) return true;
      if (Shown(web) != before) return Eventually(done);
    }
    return false;
  }
};
