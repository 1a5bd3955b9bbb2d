#pragma once
// The ancestors window: the path of one element through the knowledge tree, from the root down to the
// element and its first child. It follows the element window; a click shows the clicked ancestor there.
#include <QWidget>
#include <cstdint>
#include <functional>

class QListWidget;
class QMenu;
class TDatabase;

class TAncestors : public QWidget {
  Q_OBJECT
 public:
  explicit TAncestors(TDatabase& db, QWidget* parent = nullptr);
  ~TAncestors() override;

  // The element of the selected line; 0 when none is selected.
  std::int32_t SelectedElement() const;
  // Fills the list for the element (0 empties it).
  void Fill(std::int32_t element);
  void PostponeClick();

  std::int32_t PathElement = 0;
  QListWidget* ListBox1 = nullptr;

  // The element window shows an element, or opens the contents on it.
  std::function<void(std::int32_t)> GoToElement;
  std::function<void()> OpenContents;
  // The postpone dialog with the given settings; unset, the program's dialog.
  std::function<void(const struct TPostponeData&)> OpenPostponeDialog;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TDatabase& db_;
};

// While 1 the element window refreshes the path on every element change; 0 while a click here makes
// it change its element.
extern std::uint8_t PathWindowFollows;

TAncestors* AncestorsWindow();
TAncestors& EnsureAncestorsWindow(TDatabase& db, QWidget* parent = nullptr);
// PathElement becomes the element; a visible window shows its path (with focus when asked).
void UpdatePathWindow(std::int32_t element, bool focus);
void RefreshPathWindow();
void ClearPathWindow();
// The selected line's element is shown and selected in the first contents window.
void GetPathWindowElement();
