#pragma once
// Quellin's captions in English and Russian, one table for each window.

#include "caption_tables.h"

namespace quellin {

extern const CaptionTable kMainWindowCaptions;   // TForm1
extern const CaptionTable kBorderCaptions;       // TForm2
extern const CaptionTable kPreviewCaptions;      // TForm3
extern const CaptionTable kStyleCaptions;        // TForm4
extern const CaptionTable kCropCaptions;         // TForm5
extern const CaptionTable kExportCaptions;       // TForm6

} // namespace quellin
