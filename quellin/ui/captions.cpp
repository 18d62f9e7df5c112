/*
 * Holds, for each of Quellin's six windows, a table of widget captions in English and Russian.
 * Each row names a widget by its object name and gives its English and Russian texts. The rows
 * live in arrays private to this file, and each array is wrapped once in a CaptionTable that the
 * header exports. Other files therefore reach the texts only through those six tables. Menu items,
 * labels, buttons and combo box item lists all use the same kind of row.
 */
#include "captions.h"

namespace quellin {

namespace {

// Rows are keyed by object name, not by English text, so the four "Width" labels (Label3, Label9,
// Label15, Label22) stay separate rows. The two language items give the same text in both columns,
// so each shows in its own language whichever language is chosen. A combo box row holds all its
// item texts in one string, one line each. ComboBox4 has three lines in both columns, in the same
// order, so an item index means the same choice in either language.
const CaptionEntry kMain[] = {
    // Menus.
    {"File1", "File", "Файл"},
    {"New1", "New", "Новый"},
    {"Open1", "Open", "Открыть"},
    {"Reopen1", "Reopen", "Последние"},
    {"Save1", "Save", "Сохранить"},
    {"Saveas1", "Save as", "Сохранить как"},
    {"Exportresult1", "Export result", "Экспорт"},
    {"exit1", "Exit", "Выход"},
    {"View1", "View", "Вид"},
    {"Borders1", "Borders", "Рамки"},
    {"Styles1", "Styles", "Стили"},
    {"Result1", "Preview", "Просмотр"},
    {"Language1", "Language", "Язык"},
    {"English1", "English", "English"},
    {"N9", "Русский", "Русский"},
    {"Help1", "Help", "Помощь"},
    {"Context1", "Context", "Справка"},
    {"About1", "About", "О программе"},
    // Groups and their labels and buttons.
    {"GroupBox1", "Pictures", "Изображения"},
    {"Label1", "Columns", "Столбцов"},
    {"Label2", "Rows", "Строк"},
    {"Label3", "Width", "Ширина"},
    {"Label4", "Height", "Высота"},
    {"Label5", "Rotate", "Поворот"},
    {"Label6", "Insertion", "Вставка"},
    {"ComboBox4", "inside\noutside\nstretch", "вписать\nописать\nрастянуть"},
    {"GroupBox5", "Croping source pictures", "Обрезка исходных изображений"},
    {"Label7", "Left", "Слева"},
    {"Label8", "Top", "Сверху"},
    {"Label9", "Width", "Ширина"},
    {"Label10", "Height", "Высота"},
    {"Button5", "Select", "Выделить"},
    {"Button6", "No crop", "Отменить"},
    {"GroupBox6", "Correction shift", "Смещение"},
    {"Label11", "Horizontal", "Горизонт"},
    {"Label12", "Vertical", "Вертикаль"},
    {"GroupBox3", "Center and areas", "Центр и области"},
    {"Label13", "Column", "Столбец"},
    {"Label14", "Row", "Строка"},
    {"Label15", "Width", "Ширина"},
    {"Label16", "Height", "Высота"},
    {"GroupBox2", "Sound", "Звук"},
    {"Label17", "Volume", "Громкость"},
    {"Label18", "Probability", "Вероятность"},
    {"Button2", "Open", "Открыть"},
    {"Button1", "Play", "Играть"},
    {"Button3", "Delete", "Удалить"},
    {"GroupBox4", "Hint", "Подсказка"},
    {"Label19", "Probability", "Вероятность"},
    {"Label20", "Left", "Лево"},
    {"Label21", "Top", "Верх"},
    {"Label22", "Width", "Ширина"},
    {"Label23", "Height", "Высота"},
    {"Label24", "Style", "Стиль"},
    {"Button4", "Edit style", "Редактировать"},
    {"Button7", "Preview result", "Предварительный просмотр"},
    // The grid's pop-up menu.
    {"Openpicture1", "Open picture", "Открыть изображение"},
    {"Setascenter1", "Set as center", "Установить как центральное"},
    {"Opensound1", "Open sound", "Выбрать звук"},
    {"Playsound1", "Play sound", "Проиграть звук"},
    {"Setthissoundforallcells1", "Set this sound for all cells", "Установить этот звук для всех ячеек"},
    {"Redrawtable1", "Refresh table", "Обновить таблицу"},
};

// The border window's rows: a row with no object name, the background colour label and the
// no-border check box.
const CaptionEntry kBorders[] = {
    {"", "Borders", "Рамки"},
    {"Label1", "Background color", "Цвет фона"},
    {"CheckBox1", "Don't use border", "Без рамки"},
};

const CaptionEntry kPreview[] = {
    {"", "Preview result", "Предварительный просмотр"},
    {"Refresh1", "Refresh", "Обновить"},
    {"Export1", "Export", "Экспорт"},
};

// The style window's rows. The label numbers are not in screen order: Label4 is listed before
// Label3. ComboBox1 lists its four alignments in the same order in both languages.
const CaptionEntry kStyles[] = {
    {"", "Styles", "Стили"},
    {"Label1", "Background color", "Цвет фона"},
    {"Label2", "Font", "Шрифт"},
    {"Label4", "Text color", "Цвет текста"},
    {"Label3", "Text align", "Выравнивание"},
    {"CheckBox1", "Rounded edges", "Скруглённые углы"},
    {"CheckBox2", "Draw shadows", "Добавить тени"},
    {"Button1", "Edit", "Изменить"},
    {"ComboBox1", "Left\nCenter\nRight\nJustify", "Слева\nПо центру\nСправа\nПо ширине"},
};

// The crop window has a single row, whose English text matches the title that TForm5's constructor
// sets.
const CaptionEntry kCrop[] = {
    {"", "Picture crop", "Обрезка изображения"},
};

// The first row's English text matches the title that TForm6's constructor sets. The other object
// names match the names given to TForm6's widgets, and FFMPEG reads the same in both languages.
const CaptionEntry kExport[] = {
    {"", "Export results", "Экспорт результатов"},
    {"Label1", "FFMPEG", "FFMPEG"},
    {"Label2", "Image type", "Тип изображений"},
    {"Label3", "Quality", "Качество"},
    {"Button1", "Select", "Выбрать"},
    {"Button2", "Not installed?", "Не установлен?"},
    {"Button4", "Export", "Экспортировать"},
    {"Button5", "Stop", "Стоп"},
    {"Button7", "Close", "Закрыть"},
    {"CheckBox1", "Open HTML file", "Открыть HTML файл"},
};

} // namespace

// Each table wraps one of the arrays above. Because the arrays have internal linkage, these six
// objects are the only way other files reach the rows.
const CaptionTable kMainWindowCaptions(kMain);
const CaptionTable kBorderCaptions(kBorders);
const CaptionTable kPreviewCaptions(kPreview);
const CaptionTable kStyleCaptions(kStyles);
const CaptionTable kCropCaptions(kCrop);
const CaptionTable kExportCaptions(kExport);

} // namespace quellin
