// An exception that escapes an event handler is reported once and the program goes on.
#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <stdexcept>

#include "shell/ui/korvantis_application.h"
#include "support/scripted_sink.h"

namespace {

class TThrowingObject : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::range_error("Range check error");
    if (e->type() == QEvent::User + 1) throw 42;
    ++handled;
    return QObject::event(e);
  }
  int handled = 0;
};

TEST(KorvantisApplication, AnExceptionFromAnEventHandlerIsReportedOnceAndTheProgramGoesOn) {
  ScriptedSink sink;
  TThrowingObject target;
  QEvent thrown(QEvent::User);
  EXPECT_FALSE(TKorvantisApplication::Deliver(&target, &thrown));
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_NE(sink.Texts()[0].find("Range check error"), std::string::npos) << sink.Texts()[0];
  QEvent other(QEvent::Type(QEvent::User + 1));
  EXPECT_FALSE(TKorvantisApplication::Deliver(&target, &other));
  EXPECT_EQ(sink.Texts().size(), 2u);
  // The next event reaches its handler as usual.
  QEvent plain(QEvent::Type(QEvent::User + 2));
  TKorvantisApplication::Deliver(&target, &plain);
  EXPECT_EQ(target.handled, 1);
  EXPECT_EQ(sink.Texts().size(), 2u);
}

}  // namespace
