#pragma once
// A stand-in for the main window with a font larger than the application's: the windows that speak in
// the main window's font find it by its object name.
#include <QFont>
#include <QWidget>

struct TLargerMainWindowFont {
  TLargerMainWindowFont() {
    main.setObjectName("KRMain");
    font = main.font();
    font.setPointSize(font.pointSize() + 5);
    main.setFont(font);
  }
  QWidget main;
  QFont font;
};
