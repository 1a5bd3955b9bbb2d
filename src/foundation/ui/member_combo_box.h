#pragma once
// The one event filter of the editable combo boxes that pick a registry member. Typing a member's
// full name takes it over at once; Enter or Esc takes the exact name, else the first name with the
// typed beginning, else the first item, and goes there; Tab leaves the box and, when its text names no
// member, restores the member applied last; a choice from the list goes there. Each item carries its
// member number as its data; the box's window says what a member means through the callbacks.
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

class QComboBox;

class TMemberComboBox : public QObject {
 public:
  struct THooks {
    // Applies the member (with apply, also goes to it); returns the text the box shows afterwards,
    // or an empty text to keep the box's text.
    std::function<std::string(std::int32_t member, bool apply)> Apply;
    // Tab: the focus moves to the window's next control.
    std::function<void()> FocusNext;
    // After a member was applied with apply (a choice, Enter, Tab) and the busy flag restored (the main
    // window's boxes activate the element window); a typed name stays in the box.
    std::function<void()> AfterApply;
    // The other boxes that show the same member get the text too (the tasklist boxes).
    std::function<void(const std::string& text)> SyncOthers;
    // The window's own handlers of the box's change and drop-down, when it has them (each forwards
    // to MemberComboChange or MemberComboDropDown and does the window's share).
    std::function<void()> Change, DropDown;
  };

  // Installs the filter on the box (made editable, inserting nothing); the box owns it.
  static TMemberComboBox* Install(QComboBox* box, THooks hooks);
  static TMemberComboBox* Of(const QComboBox* box);

  void MemberComboChange();
  void MemberComboClick();
  void MemberComboDropDown();
  // True when the key was swallowed.
  bool MemberComboKeyPress(int key);
  void MemberComboExit();
  bool FindComboMember(bool allowPrefix, std::int32_t& member);
  void ApplyComboMember(std::int32_t member, bool apply);
  // Sets the box's text as the program's own change, and the text of the boxes kept in step with it.
  void SetComboTextSynced(const std::string& text);
  // The member applied last (the box's tag); 0 until one was applied or the box was filled with one.
  std::int32_t Tag() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TMemberComboBox(QComboBox* box, THooks hooks);
  // The list is about to drop: the window's handler, else the routine.
  void DropDown();
  // True when the box's text is the current item's, set by the box for a choice from its list.
  bool ChoiceFromTheList() const;
  QComboBox* box_;
  THooks hooks_;
};

// The box's tag: the member that its window put in when filling it, or the member applied last. Tab
// out of a box whose text names no member goes back to it.
void SetMemberComboTag(QComboBox* box, std::int32_t member);
