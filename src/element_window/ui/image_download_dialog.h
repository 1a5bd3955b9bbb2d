#pragma once
// The image download window: the pictures of one HTML component listed, fetched into the collection's
// temporary folder, previewed, then inserted into the element as image components, copied beside the
// page with the page pointing at the copies, or removed from the page.
#include <QDialog>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "element_window/image_download.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class TElWind;
class TWeb;

class TImgDown : public QDialog {
  Q_OBJECT
 public:
  TImgDown(TElWind& window, int compNo, const std::string& htmlFile, QWidget* parent = nullptr);

  QListWidget* ListBox1 = nullptr;
  QLabel* Image1 = nullptr;
  QWidget* DataPanel = nullptr;
  QLabel *NameLabel = nullptr, *Size = nullptr, *URLLabel = nullptr;
  QLineEdit* NewName = nullptr;
  QPushButton *Download = nullptr, *InsertBtn = nullptr, *LocalizeBtn = nullptr, *SelectAll = nullptr,
              *DeleteImages = nullptr, *Button1 = nullptr;
  // The addresses of the items, in list order.
  std::vector<std::string> Addresses;

  // Lists the page's pictures and fetches what needs no network.
  void ListImages();
  // The working file of item i (from 0); empty when it has none.
  std::string LocalFile(int i) const;
  void FetchPass(bool network);
  void DownloadClick() { FetchPass(true); }
  void ShowSelected();
  void UpdateButtons();
  void SelectAllClick();
  // The name typed for the selected item becomes its registry name (the item is ticked).
  void AcceptNewName();
  void MIEditNameClick();
  void InsertClick();
  void LocalizeClick();
  void DeleteImagesClick();
  // The page's pictures as the page gives them, and its address.
  bool ReadPageImages(std::vector<TPageImage>& images, std::string& documentAddress);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The name, address and new-name fonts: the largest size at which each text fits its width.
  void FitDetailFonts();
  bool Ticked(int i) const;
  std::vector<int> TickedItems() const;
  // Asks once about the listed "file:" pictures outside the collection before any is copied.
  void CheckOutsidePictures();
  bool Refused(int i) const;
  std::string Stem(int i) const;
  bool acceptingName_ = false;
  TWeb* Web() const;
  // Runs our routine over the page's pictures whose address is one of addresses; true when it answered.
  bool ChangePageImages(const std::vector<std::string>& addresses, const std::vector<std::string>& newSources);
  void SavePage();
  TElWind& window_;
  int compNo_;
  std::string htmlFile_;
  std::int32_t element_;
  std::string temp_;
  // The answers about pictures outside the collection, by address: they hold while the window is open.
  std::map<std::string, bool> outsideAgreed_;
};

// TElWind.MIDownloadImagesClick: full access only; the current (or first) HTML component's pictures.
void DownloadImagesOfElement(TElWind& window);
// Lays count pictures into the element as image components in the smallest near-square grid (the area of
// its image components, else the right half after halving every component); the working files are
// imported under their titles and then deleted.
// The component menu's page items: the web link list and the image download (Ctrl+F8), shown for HTML.
void CreatePageToolItems(TElWind& window, QMenu* componentMenu);
void PreparePageToolItems(TElWind& window, bool html);
void InsertImageFiles(TElWind& window, const std::vector<std::pair<std::string, std::string>>& filesAndTitles);
