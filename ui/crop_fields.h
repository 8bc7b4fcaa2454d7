#pragma once
#include <QString>

#include "core/kelrampara.h"

// The crop rectangle typed into the crop panel's four fields (x, y, width,
// height). A text that is not a number counts as 0. The crop table holds
// signed 16-bit words and a crop needs an area, so every value must lie in
// 0..32767 and width and height must not be 0; otherwise nothing is
// returned and the crop stays as it was.
bool cropRectFromFields(const QString (&fields)[4], CROP_PARA& rect);
