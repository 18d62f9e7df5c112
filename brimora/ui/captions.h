#pragma once
// Brimora's captions in English and Russian, one table per window, and the texts of its
// status bar and messages. A table lists controls by their object names:
//   ""           the window's own title
//   "Name"       a menu's title, an action's text, a button's or label's text, a group box's
//                title, or a tab page's tab text
//   "Name#k"     the header of column k of the item view "Name"
// Applying a table sets every listed control; controls not listed keep their captions.

#include <QString>
#include <QStringList>

#include <span>

class QWidget;

namespace brimora {

struct CaptionEntry {
    const char *control;
    const char *english;
    const char *russian;
};
using CaptionTable = std::span<const CaptionEntry>;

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

// Sets every caption of table on window (and the widgets inside it, not other windows it
// owns) in lang. Returns the names of the controls that were not found.
QStringList applyCaptions(QWidget *window, CaptionTable table, const QString &lang);
// What the control named control shows now; a null string when there is none.
QString shownCaption(QWidget *window, const QString &control);

// Texts chosen by the language elsewhere.
struct Texts {
    const char *source, *area, *allImages, *selectedImages, *noImages, *exportFinished;
};
const Texts &texts(const QString &lang);

} // namespace brimora
