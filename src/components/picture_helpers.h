#pragma once
// Pictures of image components: loading with crop edges, converting between formats, scaling,
// trimming, and the sums behind zooming, cropping by a drag and the pens drawn over a picture. Crop
// edges are percentages of the picture's width and height: Left, Top, Right, Bottom of the part kept.
#include <cstdint>
#include <string>

#include "platform/images.h"

struct TCropEdges {
  double left = 0, top = 0, right = 0, bottom = 0;
};

bool HasCrop(double left, double top, double right, double bottom);
inline bool HasCrop(const TCropEdges& c) { return HasCrop(c.left, c.top, c.right, c.bottom); }
// Left <= Right and Top <= Bottom.
TCropEdges OrderCrop(TCropEdges c);
// Widens a crop by 4 points on each side; the whole picture becomes no crop.
void ExpandCropMargins(double& left, double& top, double& right, double& bottom);
// Edges that zoom onto a point, per axis: picture extent, shown extent and the point's coordinate.
TCropEdges GetZoomCrop(double pictureWidth, double pictureHeight, double shownWidth, double shownHeight, double x,
                       double y);
// The low and high edges of one zoomed axis at the point's percentage p.
void ZoomAxis(double p, double& low, double& high);
// Edges from a drag in picture pixels: 15 pixels or more on an axis crop it.
TCropEdges DragToCropMargins(int startX, int startY, int endX, int endY, int pictureWidth, int pictureHeight);

// The picture scaled by factor into a picture of round(size x factor).
TPicture ScalePicture(const TPicture& source, double factor);
// The part of the picture inside the crop edges.
TPicture TrimPicture(const TPicture& picture, TCropEdges crop);
// Loads a picture file with its crop edges; the messages of a missing, empty, foreign or unreadable file
// are shown and false returned.
// With a size to fit (fitWidth, fitHeight above 0), only the crop is decoded, straight at that size.
bool DisplayImage(TPicture& picture, const std::string& fileName, const TCropEdges& crop = {}, int fitWidth = 0,
                  int fitHeight = 0);
// The whole picture of a file, with the messages of DisplayImage.
bool LoadImage(TPicture& picture, const std::string& fileName);
// Converts a picture file to the format its target's extension names (JPEG with quality 80); the same
// name is true at once, equal formats are copied. False for pairs it cannot convert (such as WMF).
bool ConvertImageFile(const std::string& source, const std::string& target);

// A red frame inside a yellow one around the rectangle, with a pen of width / 200 (at least 2); nothing
// when the corner lies beyond the picture, the size cut to it.
void DrawSelectionFrame(TPicture& picture, int left, int top, int height, int width);

// Dragging a picture inside its control (picture pixels): a copy is kept while the drag lasts, the
// control shows it shifted on white, and the end gives the shift. One drag at a time in the program.
void StartDragging(const TPicture& picture, int x, int y);
void DragImage(TPicture& shown, int x, int y);
// The shift from the start point; false (with the error) when no drag was started.
bool EndDragging(int x, int y, int& deltaY, int& deltaX);
bool Dragging();

// The pen over a picture: the larger of width / 400 and height / 400, limited to 1..10.
int GetPenWidthForPicture(int width, int height);
// The size a picture is shown at in a control (stretch 0 natural, 1 stretched, 2 proportional).
void GetImageScale(int pictureWidth, int pictureHeight, int controlWidth, int controlHeight, std::uint8_t stretch,
                   int& shownWidth, int& shownHeight);
// A point of a stretched control in picture pixels.
void ImageToPictureCoords(int x, int y, int pictureWidth, int pictureHeight, int shownWidth, int shownHeight,
                          bool stretched, int& px, int& py);

// An image of a web page described for the user: the source without its query, a title and the
// source's upper-case extension.
void DescribeHTMLImage(const std::string& source, const std::string& alt, const std::string& fileName,
                       const std::string& documentAddress, int index, std::string& outSource, std::string& title,
                       std::string& extension);
