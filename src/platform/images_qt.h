#pragma once
// Pictures handed between the platform's picture and the forms' painting (forms only).
#include <QImage>

#include "platform/images.h"

QImage ToQImage(const TPicture& picture);
TPicture FromQImage(const QImage& image);
