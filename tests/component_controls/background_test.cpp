// The element's background picture: where it goes on the canvas by its style, and that it is painted
// under the components of a loaded element.
#include <QImage>
#include <QPixmap>

#include "component_host_fixture.h"

namespace {

TEST(BackgroundPlacement, ByStyle) {
  const QSize canvas(100, 50), picture(40, 20);
  EXPECT_EQ(BackgroundPlacement(canvas, picture, 1), (std::vector<QRect>{QRect(30, 15, 40, 20)}));
  EXPECT_EQ(BackgroundPlacement(QSize(101, 51), picture, 1)[0].topLeft(), QPoint(30, 15)) << "halves truncated";
  EXPECT_EQ(BackgroundPlacement(canvas, picture, 2), (std::vector<QRect>{QRect(0, 0, 40, 20)}));
  EXPECT_EQ(BackgroundPlacement(canvas, picture, 3), (std::vector<QRect>{QRect(0, 0, 100, 50)}));
  // Tiled: 100 div 40 + 1 = 3 columns, 50 div 20 + 1 = 3 rows.
  const std::vector<QRect> tiles = BackgroundPlacement(canvas, picture, 0);
  ASSERT_EQ(tiles.size(), 9u);
  EXPECT_EQ(tiles[1], QRect(40, 0, 40, 20));
  EXPECT_EQ(tiles.back(), QRect(80, 40, 40, 20));
  // A picture without a size is stretched when tiled or centred.
  for (int style : {0, 1}) EXPECT_EQ(BackgroundPlacement(canvas, QSize(0, 20), style), (std::vector<QRect>{QRect(0, 0, 100, 50)}));
}

TEST_F(ComponentHostTest, BackgroundPictureIsPaintedUnderTheComponents) {
  const std::int32_t n = MakeElement();
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(n));
    set.Parameters.BackgroundImage = set.GetImageMember(3);
    set.Parameters.BackgroundStyle = 2;  // top-left
    set.SetModified(true);
    ASSERT_TRUE(set.Save(n));
  }
  scroll->show();
  host->LoadComponents(n, false);
  const QImage shot = host->Canvas()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(Qt::blue));
  EXPECT_NE(QColor(shot.pixel(60, 5)), QColor(Qt::blue)) << "only the picture's 40 x 20 pixels";

  host->DestroyComponents();
  const QImage empty = host->Canvas()->grab().toImage();
  EXPECT_NE(QColor(empty.pixel(2, 2)), QColor(Qt::blue));
}

}  // namespace
