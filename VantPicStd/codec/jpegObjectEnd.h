#pragma once

#include "picItf.h"

// The last steps of a compressor's or decompressor's life: it lets its image and bitmap go, a
// failure shown, so that a destructor never lets an exception out.
void jpegEndObject(picImagePtr& image, picBitmapPtr& bitmap);
