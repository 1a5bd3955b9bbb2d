/*
 * Checks the font and colour helpers: conversion between fonts, records, style letters and hex
 * text, the scaling of sizes and colours, and storage in an ini file. The conversions work on
 * plain values; only the last test needs a temporary folder, where it writes keys and reads them
 * back.
 */
#include "collection/fonts.h"

#include <gtest/gtest.h>

#include "platform/ini.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

TEST(Fonts, RecordConversionsAndStyles) {
  TFont f;
  f.Height = -13;
  TFontRecord r;
  FontToRecord(f, r);
  EXPECT_EQ(r.Size, 10);
  r.Size = 10;
  RecordToFont(f, r);
  // Size 10 is 13.33 pixels at 96 dots per inch, rounded to 13; back again, 13 pixels are 9.75
  // points, rounded to 10.
  EXPECT_EQ(f.Height, -13);
  EXPECT_EQ(FontStyleFromLetters("BU"), fsBold | fsUnderline);
  EXPECT_EQ(FontStyleFromLetters("bu"), 0);
  EXPECT_EQ(FontStyleToLetters(fsBold | fsItalic | fsUnderline | fsStrikeOut), "BIUS");
  EXPECT_EQ(FontRecordText(TFontRecord{"Arial", 0, 0x0000FF, -12, 0}), "Arial, 12, Red");
  EXPECT_THROW(ToggleFontStyle(f, 4), std::range_error);

  TFont s;
  s.SetSize(10);
  ScaleFontSize(s, 1);
  EXPECT_EQ(s.Size(), 12);
  s.SetSize(4);
  ScaleFontSize(s, 1);
  EXPECT_EQ(s.Size(), 5);
}

TEST(Fonts, Colours) {
  // A colour number keeps red in its lowest byte, while the hex text starts with red.
  EXPECT_EQ(ColorToHexRGB(0x0000FF), "FF0000");
  EXPECT_EQ(HexRGBToColor("FF0000"), 0x0000FF);
  EXPECT_THROW(HexRGBToColor("GG0000"), std::invalid_argument);
  EXPECT_EQ(ScaleColor(0, 0, 0, 10), 0xFFFFFF);
  EXPECT_EQ(ScaleColor(0, 10, 0, 10), 0x0000FF);
  // A value above the range gets the colour of its upper end.
  EXPECT_EQ(ScaleColor(0, 99, 0, 10), 0x0000FF);
  EXPECT_EQ(ScaleColor(4, 5, 5, 5), 0xFFFFFF);  // an empty range is not a division by zero
  EXPECT_EQ(InvertColor(0x000000), 0xFFFFFF);
}

TEST(Fonts, IniKeysAndLists) {
  TempDir dir;
  ScriptedSink sink;
  TIniFile ini(dir.File("collection.ini"));
  TFont f;
  f.Name = "Verdana";
  f.SetSize(12);
  f.Color = 255;
  f.Style = fsBold | fsItalic;
  f.Charset = 238;
  WriteFontToIni(ini, f, "Defaults", "Question Font");
  EXPECT_EQ(ini.ReadString("Defaults", "Question Font Style", ""), "BI");
  EXPECT_EQ(ini.ReadString("Defaults", "Question Font Size", ""), "12");
  TFont back;
  ReadFontFromIni(ini, back, "Defaults", TFont{}, "Question Font");
  EXPECT_EQ(back, f);

  WriteIniList(ini, "List", "Item", true, {"a", "b", "c"});
  // Blanking the second item also hides "c", which is still in the file.
  ini.WriteString("List", "Item 2", "");
  std::vector<std::string> list;
  ReadIniList(ini, "List", "Item", list);
  EXPECT_EQ(list, std::vector<std::string>{"a"});  // the first empty value ends the list
  EXPECT_TRUE(sink.shown.empty());
}

}  // namespace
