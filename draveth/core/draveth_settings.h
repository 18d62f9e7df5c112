#pragma once
// Draveth.ini: the folders of the two panes and every conversion setting of the main window.
//
// A DravethSettings as constructed holds the values of a first start without the file. Read
// from a file, a key that is missing, is no integer or names a choice that does not exist
// takes the default of that key, which for several keys differs from the first-start value.

#include <QString>
#include <QtGlobal>

#include <array>

class IniFile;

namespace draveth {

struct DravethSettings
{
    QString inputDir;  // the photo pane's folder
    QString outputDir; // the drawing pane's folder
    int width = 640;   // resampling target
    int height = 480;
    int method = 2; // "Не менять", "Точный размер", "Вписать...", "Описать..."
    // Horizontal, vertical, diagonal, second diagonal.
    std::array<bool, 4> strokes{true, true, false, false};
    int difference = 30; // 0..100
    int sign = 0;        // "любая", "положительная", "отрицательная"
    int pencilType = 2;  // "Цвет изображения", "Цвет", "Градиент"
    quint32 pencilColour = 0xFFFFFF;
    quint32 pencilGradient1 = 0xFFFFFF;
    quint32 pencilGradient2 = 0xFFFFFF;
    int norm = 1;           // 1..255
    int backgroundType = 0; // "Цвет", "Градиент", "Плитка", "Фоновое изображение", "Прозрачный"
    quint32 backgroundColour = 0xFFFFFF;
    // Top-left, top-right, bottom-left, bottom-right.
    std::array<quint32, 4> corners{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    QString tileFile;
    QString backgroundFile;
    int saveType = 0; // "JPG", "PNG", "GIF", "BMP"
    int quality = 90; // 1..100
    int iconSize = 100;
};

// Choices and ranges of the settings.
inline constexpr int kMethods = 4, kSigns = 3, kPencilTypes = 3, kBackgroundTypes = 5, kSaveTypes = 4;
inline constexpr int kIconSizeMin = 80, kIconSizeMax = 500;
QString saveFormatName(int saveType); // "JPG" .. "BMP"; "JPG" for an unknown index

// Every key of the file, each with its own default when missing or unusable. The folders are
// read as they stand; usableFolders makes them fit for the panes.
DravethSettings readDravethSettings(const IniFile &ini);
// Every key, in the file's order of sections and keys.
void writeDravethSettings(const DravethSettings &settings, IniFile &ini);

// The folders the panes show: a stored folder stays as the user chose it, also when it is
// missing at start (its pane shows it empty, a conversion into it fails with its write error);
// only an empty value (no file, no key) gives way to the user's pictures folder (photos) or
// its "Draveth" folder (drawings), each created when missing, so that drawings never land in
// the program's folder or somewhere unexpected.
void usableFolders(DravethSettings &settings, const QString &picturesFolder);
// The user's pictures folder (the home folder when the system names none).
QString userPicturesFolder();

// The number a value field holds: its integer value, or fallback when the text is no integer,
// brought into lowest..highest.
int fieldValue(const QString &text, int fallback, int lowest, int highest);
// The integer value of a text, or fallback when it is no integer (width, height, icon size).
int integerOr(const QString &text, int fallback);

} // namespace draveth
