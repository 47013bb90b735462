/*
 * Releases a codec's image and bitmap, showing any CException instead of letting it out.
 */
#include "jpegObjectEnd.h"

#include "vbExceptionReport.h"

void jpegEndObject(picImagePtr& image, picBitmapPtr& bitmap)
{
    try {
        image = nullptr;
        bitmap = nullptr;
    } catch (CException* e) {
        vbShowException(e, true, __FILE__, __LINE__);
    }
}
