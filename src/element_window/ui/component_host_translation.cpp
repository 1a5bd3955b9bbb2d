// TComponentHost: a component's translation shown in place of its text while the mouse rests on it
// or after a middle click, and its own text restored afterwards.
#include <QCursor>
#include <QTimer>
#include <QWidget>

#include "collection/database.h"
#include "collection/settings.h"
#include "components/component_records.h"
#include "element_window/ui/component_host.h"
#include "element_window/media_logic.h"
#include "element_window/ui/player_pane.h"
#include "foundation/messages.h"
#include "registries/registry.h"

namespace {
constexpr int kUntranslateInterval = 50;  // ms between checks whether the mouse has left
}

// The timer is created on first use and found by name afterwards, so all components share one,
// owned by this host. Being single-shot, it checks again only if Untranslate restarts it.
QTimer* TComponentHost::UntranslateTimer() {
  auto* timer = findChild<QTimer*>("UntranslateTimer", Qt::FindDirectChildrenOnly);
  if (!timer) {
    timer = new QTimer(this);
    timer->setObjectName("UntranslateTimer");
    timer->setInterval(kUntranslateInterval);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &TComponentHost::UntranslateTimerTimer);
  }
  return timer;
}

// With force, the test and playback checks are skipped, but the type, the state, the registry and
// the substituted mark still decide. True means that a translation is now shown.
bool TComponentHost::TranslateComponent(int n, bool force) {
  try {
    if (n < 1 || n > data_->ComponentNo || IsTextSubstituted(n) || data_->GetComponentState(n) < 2) return false;
    const std::uint8_t type = data_->GetComponentType(n);
    if ((type != ctText && type != ctSound && type != ctRTF) || !db_.TranslationRegistry) return false;
    if (!force && (data_->GetTestElement(n) != 0 || (InDragTest && InDragTest(n)))) return false;
    // A sound being played, recorded or wound is left alone unless asked for (a middle click).
    if (!force && type == ctSound)
      if (auto* pane = qobject_cast<TPlayerForm*>(Control(n))) {
        const int mode = pane->MediaPlayer1.Mode();
        if (pane->MediaPlayer1.IsOpen() && (mode == pmPlaying || mode == pmRecording || mode == pmSeeking)) return false;
      }
    std::int32_t member = data_->GetRegistryMember(n, rkText);
    if (member <= 0) return false;
    std::string translation;
    db_.TranslationRegistry->GetMemberText(member, translation);
    // A lone question mark counts as no translation, so the component keeps its own text.
    if (translation.empty() || translation == "?") return false;
    // A label or a sound's caption takes the component's font under the translation font's name.
    TFont font;
    // The font is read before the display changes. When it is available, the name passed on is
    // left empty because the complete font follows through SetDisplayFont; an RTF component gets
    // only the family name.
    const bool whole = type != ctRTF && !db_.TranslationFontName.empty() && GetComponentFont(n, font);
    DisplayComponentText(n, translation, whole ? std::string() : db_.TranslationFontName);
    if (whole) {
      db_.ApplyTranslationFont(font);
      SetDisplayFont(n, font);
    }
    return IsTextSubstituted(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot translate component", &e);
    return false;
  }
}

// Translation goes first, and transcription is tried only when it showed nothing. Whichever
// succeeds starts the timer that later restores the text.
bool TComponentHost::SubstituteOnHover(int n) {
  if (TranslateOnHover(n)) return true;
  // Without a translation shown, instant transcription gets its turn.
  if (!CollectionSettings.PhoneticOnMouseMove || !TransliterateComponent(n)) return false;
  UntranslateTimer()->start();
  return true;
}

// A sound needs both hover settings, other types only the general one.
bool TComponentHost::TranslateOnHover(int n) {
  if (!CollectionSettings.TranslationOnMouseMove) return false;
  if (n >= 1 && n <= data_->ComponentNo && data_->GetComponentType(n) == ctSound &&
      !CollectionSettings.TranslateSoundsOnMouseMove)
    return false;
  if (!TranslateComponent(n, false)) return false;
  UntranslateTimer()->start();
  return true;
}

// The rectangle is in the control's own coordinates, hence the mapping of the global cursor
// position. A missing or hidden control counts as not under the mouse, so its text gets restored.
bool TComponentHost::IsMouseOverComponent(int n) {
  QWidget* control = Control(n);
  return control && control->isVisible() && control->rect().contains(control->mapFromGlobal(QCursor::pos()));
}

// Without force, a component still under the mouse keeps its substitute and the shared timer is
// started for another check.
void TComponentHost::Untranslate(int n, bool force) {
  if (n < 1 || !IsTextSubstituted(n)) return;
  if (force || !IsMouseOverComponent(n)) {
    try {
      RestoreMemberText(n);
    } catch (const std::exception& e) {
      ShowErrorWithException("Error reloading texts", &e);
    }
  } else {
    UntranslateTimer()->start();
  }
}

// Only plain text components are toggled here, and force is set so that the test state does not
// hold the translation back.
void TComponentHost::MITranslateClick() {
  if (!db_.TranslationRegistry) return;
  for (int n = 1; n <= data_->ComponentNo; ++n) {
    if (data_->GetComponentType(n) != ctText) continue;
    if (IsTextSubstituted(n))
      RestoreMemberText(n);
    else
      TranslateComponent(n, true);
  }
}

void TComponentHost::UntranslateTimerTimer() { UntranslateAll(false); }

void TComponentHost::UntranslateAll(bool force) {
  try {
    // The stop must come before the loop, since Untranslate may start the timer again for a
    // component under the mouse; stopping afterwards would cancel that check and leave the
    // substitute on screen.
    UntranslateTimer()->stop();
    for (int n = data_->ComponentNo; n >= 1; --n) Untranslate(n, force);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot untranslate a component", &e);
  }
}

// True means that the number was valid and the click was handled, even if no text changed.
bool TComponentHost::MiddleButtonClick(int n) {
  try {
    if (n < 1 || n > data_->ComponentNo) return false;
    if (IsTextSubstituted(n)) {
      Untranslate(n, true);
      // With translation on hover and transcription on middle click, the click swaps the first for
      // the second; the next line does the reverse. If this one succeeds, the mark it sets makes
      // the next TranslateComponent return false.
      if (CollectionSettings.TranslationOnMouseMove && CollectionSettings.PhoneticOnMiddleClick) TransliterateComponent(n);
      if (CollectionSettings.PhoneticOnMouseMove && CollectionSettings.TranslationOnMiddleClick) TranslateComponent(n, true);
    } else {
      // With both settings on, transcription wins, and translation is shown only if no
      // transcription was started.
      if (CollectionSettings.PhoneticOnMiddleClick) TransliterateComponent(n);
      if (CollectionSettings.TranslationOnMiddleClick) TranslateComponent(n, true);
    }
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing middle button click", &e);
    return false;
  }
}
