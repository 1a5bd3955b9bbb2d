#pragma once
// The component controls of the shown element: one display control per component on the element
// window's scroll box, their states, rectangles, colours, the current component and the focus, and the
// registry members brought into them. The element window owns one host and delegates to it.
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "components/component_data.h"

class QScrollArea;
class QWidget;
class TDatabase;
struct TSaveRoute;

class TComponentHost : public QObject {
  Q_OBJECT
 public:
  // The controls are laid on the scroll area's widget (ScrollBox1).
  TComponentHost(TDatabase& db, QScrollArea* scrollBox, QObject* parent = nullptr);
  ~TComponentHost() override;

  // The window's ComponentData.
  TComponentData& ComponentData();

  // LoadComponents: reads the element's components merged with its template (its own block only in
  // source view) and creates their controls; LoadedElement follows.
  void LoadComponents(std::int32_t element, bool sourceView);
  void ReloadComponents(bool force);
  void DestroyComponents();
  // Every component takes the state of the element mode (0..7).
  void SetComponentStates(int mode);
  bool HasAnswerComponents() const;
  // Pulls the contents of edited controls back into ComponentData and the registries.
  void SaveEditors();
  // Writes ComponentData where the save route says (own block, template member).
  void WriteComponentData(const TSaveRoute& route);
  void SetDefaultFocus();
  void RefitComponents();

  std::uint8_t CurrentComponent = 0;

  // The element window's side: modification kinds, links and element hyperlinks clicked.
  std::function<void(std::uint8_t kinds)> OnModified;
  std::function<void(const std::string& url)> OnLinkClicked;
  std::function<void(std::int32_t element)> OnHyperlink;
};
