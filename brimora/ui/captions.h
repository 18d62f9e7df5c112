#pragma once
// Brimora's captions in English and Russian, one table per window (applied by the toolkit's
// caption tables; controls not listed keep their captions), and the texts of its status bar
// and messages.

#include "caption_tables.h"

#include <QSize>
#include <QString>

namespace brimora {

extern const CaptionTable kMainWindowCaptions; // TForm2
extern const CaptionTable kImportCaptions;     // TForm3
extern const CaptionTable kExportCaptions;     // TForm8
extern const CaptionTable kParametersCaptions; // TForm9
extern const CaptionTable kAboutCaptions;      // TAboutBox

// True for the language code "ru"; every other code is English.
inline bool isRussian(const QString &lang)
{
    return lang == QLatin1String("ru");
}

inline Language languageOf(const QString &lang)
{
    return isRussian(lang) ? Language::Russian : Language::English;
}

// Texts chosen by the language elsewhere.
struct Texts {
    const char *source, *area, *allImages, *selectedImages, *noImages, *exportFinished;
};
const Texts &texts(const QString &lang);

// The sizes in pixels that are refused before anything is made.
enum class RefusedSize {
    CropOverMemory,     // a crop whose tuned frames do not fit the memory
    PicturesOverMemory, // export pictures that do not fit the memory
    NoPictures,         // export pictures with a side below 1
    PicturesOverFormat, // export pictures larger than their type holds
};
// The message that refuses size for that reason; PicturesOverFormat names the type and the
// longest side it holds.
QString refusedSizeText(const QString &lang, RefusedSize why, QSize size, const QString &type = QString(),
                        int maxSide = 0);

} // namespace brimora
