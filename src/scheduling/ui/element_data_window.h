#pragma once
// The element data window: the learning data of the element shown in the element window and the
// outcome a grade would have.
#include <QWidget>
#include <cstdint>

class TDatabase;

class TElementDataWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TElementDataWindow(TDatabase& db, QWidget* parent = nullptr);
  ~TElementDataWindow() override;
  // Shows the data of the element (0: none); the element window calls it whenever its element changes.
  void ShowElement(std::int32_t element);
  // Renews the shown data (after a commit).
  void Refresh();
};

// The window of the run, created on first use; null until then.
TElementDataWindow* ElementDataWindow();
TElementDataWindow& EnsureElementDataWindow(TDatabase& db, QWidget* parent = nullptr);
