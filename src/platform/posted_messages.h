#pragma once
// The program's private window messages (WM_USER+n) as posted Qt events. The number n keeps
// its meaning per receiving window; each window handles the ones addressed to it.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdint>

#include "platform/message_pump.h"

enum class TPrivateMessage : int {
  // to the element window
  ElAutoplay = 3,
  ElGoToElement = 5,
  ElFeedback = 11,
  ElStartLearning = 22,
  ElDismiss = 23,
  ElChildRemoved = 24,
  ElLeech = 31,
  ElEdit = 32,
  ElDelete = 33,
  ElReadPoint = 35,
  ElPostpone = 36,
  ElLeechManager = 38,
  ElDefaultFocus = 46,
  ElContinue = 47,
  ElDocumentReady = 48,
  ElModified = 48,  // to the element window; the same number marks an HTML control modified
  ElHistoryBack = 53,
  ElHistoryForward = 54,
  ElParentElement = 55,
  ElSlotFile = 56,
  ElNextComponent = 60,
  ElEscape = 66,
  // to the main window
  MainLevel = 12,
  MainShowTips = 13,
  MainClockWarning = 14,
  MainCollectionOpened = 25,
  MainElementChanged = 28,
  MainReopenCollection = 63,
  MainWakeHidden = 64,
  // to a contents window
  ContentsCloseSecond = 20,
  ContentsTemplateChosen = 21,
  ContentsMoveSelection = 61,
  ContentsPictureChosen = 62,
  // to the status bar
  StatBarHintCleared = 68,
};

class TPostedMessageEvent : public QEvent {
public:
  // Qt event types above QEvent::User are ours; WM_USER+n becomes User+n.
  static QEvent::Type TypeOf(int n) { return QEvent::Type(QEvent::User + n); }
  static bool IsPrivate(const QEvent* e) { return e->type() > QEvent::User && e->type() < QEvent::User + 1000; }

  TPostedMessageEvent(int n, std::intptr_t wParam, std::intptr_t lParam)
      : QEvent(TypeOf(n)), number(n), wParam(wParam), lParam(lParam) {}
  TPostedMessageEvent* clone() const override { return new TPostedMessageEvent(number, wParam, lParam); }

  const int number;
  const std::intptr_t wParam;
  const std::intptr_t lParam;
};

// PostMessage: queued for the receiver, handled after the current event.
inline void PostPrivateMessage(QObject* receiver, int n, std::intptr_t wParam = 0, std::intptr_t lParam = 0) {
  if (receiver) QCoreApplication::postEvent(receiver, new TPostedMessageEvent(n, wParam, lParam));
}
inline void PostPrivateMessage(QObject* receiver, TPrivateMessage m, std::intptr_t wParam = 0, std::intptr_t lParam = 0) {
  PostPrivateMessage(receiver, int(m), wParam, lParam);
}
