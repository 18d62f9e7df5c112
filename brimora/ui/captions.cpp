/*
 * Holds Brimora's English and Russian captions, one table of entries per dialog, each entry
 * pairing a control's object name with its English and Russian text. Each table is wrapped in one
 * of the CaptionTable objects the header exports. Beside them sit the two sets of status-bar and
 * message texts, chosen by language code through texts(). refusedSizeText builds the warning that
 * refuses an export or crop size, in the language asked for.
 */
#include "captions.h"

namespace brimora {

namespace {

// The two language entries keep their own text in both languages: "English" stays English and the
// N6 item stays Russian, so each language can be found by its own name from either language.
const CaptionEntry kForm2[] = {
    {"File1", "File", "Файл"},
    {"New1", "New", "Новый"},
    {"Open1", "Open", "Открыть"},
    {"Reopen1", "Reopen", "Последние"},
    {"Save1", "Save", "Сохранить"},
    {"Saveas1", "Save as", "Сохранить как"},
    {"Exit1", "Exit", "Выход"},
    {"Export1", "Export", "Экспорт"},
    {"Language1", "Language", "Язык"},
    {"English1", "English", "English"},
    {"N6", "Русский", "Русский"},
    {"Help1", "Help", "Помощь"},
    {"Context1", "Context", "Справка"},
    {"About1", "About", "О программе"},
    {"Options1", "Options", "Настройки"},
    {"Backgroundcolor1", "Background color", "Цвет фона"},
    {"TabSheet1", "Import images", "Импорт изображений"},
    {"TabSheet2", "First and last frames", "Крайние изображения"},
    {"TabSheet3", "Tune positions", "Подгонка положения изображений"},
    {"TabSheet5", "Two images", "Два изображения"},
    {"TabSheet6", "Interlace mode", "Черезстрочный режим"},
    {"Button8", "Import from video", "Взять из видео"},
    {"Button9", "Add images", "Добавить"},
    {"Button10", "Clear list", "Очистить список"},
    {"GroupBox2", "Rotate and crop", "Вращение и обрезка"},
    {"Label2", "Left", "Слева"},
    {"Label1", "Top", "Верх"},
    {"Label3", "Width", "Ширина"},
    {"Label4", "Height", "Высота"},
    {"Button1", "No crop", "Не обрезать"},
    {"Label5", "First frame", "Первый кадр"},
    {"Label6", "Last frame", "Последний кадр"},
    {"BitBtn1", "Previous pair", "Предыдущая пара"},
    {"BitBtn2", "Next pair", "Следующая пара"},
    {"Button2", "Previous", "Назад"},
    {"Button3", "Clear keyframe", "Очистить"},
    {"Button11", "Clear all keyframes", "Очистить все"},
    {"Button4", "Parameters", "Параметры"},
    {"Button5", "Next", "Далее"},
    {"Label9", "Intrelace with", "Показать с"},
    {"StringGrid1#1", "Keyframe", "Ключевой"},
    {"StringGrid1#4", "Angle", "Угол"},
    {"StringGrid1#5", "Scale", "Масштаб"},
    {"StringGrid1#6", "Brightness", "Яркость"},
    {"StringGrid1#7", "Contrast", "Контраст"},
    {"StringGrid1#8", "Gamma", "Гамма"},
};

const CaptionEntry kForm3[] = {
    {"", "Import from video", "Импорт из видео"},
    {"Label1", "Source video", "Исходное видео"},
    {"Label3", "Pictures directory", "Каталог с картинками"},
    {"Label4", "Images format", "Формат изображений"},
    {"Button1", "Select", "Выбрать"},
    {"Button2", "Not installed?", "Не установлен?"},
    {"Button3", "Select", "Выбрать"},
    {"Button4", "Select", "Выбрать"},
    {"Button5", "Extract video to pictures directory", "Конвертировать видео в изображения"},
    {"Button6", "Close", "Закрыть"},
};

const CaptionEntry kForm8[] = {
    {"", "Export", "Экспорт"},
    {"Label1", "Number of frames", "Кол-во кадров"},
    {"Label3", "Images type", "Тип изображений"},
    {"Label2", "Directory", "Каталог"},
    {"Button1", "Select", "Выбрать"},
    {"Button2", "Export result images", "Экспортировать"},
    {"Button3", "Stop", "Стоп"},
    {"Button4", "Close", "Закрыть"},
    {"Button5", "As selection", "Выбранная область"},
    {"Label4", "Quality", "Качество"},
    {"Label5", "Width", "Ширина"},
    {"Label6", "Height", "Высота"},
    {"CheckBox1", "Proportional", "Пропорционально"},
    {"CheckBox2", "Make HTML5 viewer", "Создать HTML5 просмотровщик"},
};

const CaptionEntry kForm9[] = {
    {"", "Parameters", "Параметры"},
    {"Label1", "Angle", "Угол"},
    {"Label2", "Scale", "Масштаб"},
    {"Label3", "Brightness", "Яркость"},
    {"Label4", "Contrast", "Контраст"},
    {"Label5", "Gamma", "Гамма"},
    {"Button1", "Default values", "Значения по умолчанию"},
};

const CaptionEntry kAbout[] = {
    {"", "About", "О программе"},
};

// The fields are plain UTF-8 byte strings in the order source, area, allImages, selectedImages,
// noImages, exportFinished, so both initialisers must list them in that order. Callers decode them
// with QString::fromUtf8, as the export dialog does for exportFinished.
const Texts kEnglish = {"Source: (", "Area: (", "All images: ", "Selected images: ", "No images loaded!",
                        "Export finished!"};
const Texts kRussian = {"Источник: (", "Область: (", "Изображений: ", "Выбранно: ", "Изображения не загружены!",
                        "Экпорт закончен!"};

} // namespace

const CaptionTable kMainWindowCaptions{kForm2};
const CaptionTable kImportCaptions{kForm3};
const CaptionTable kExportCaptions{kForm8};
const CaptionTable kParametersCaptions{kForm9};
const CaptionTable kAboutCaptions{kAbout};

const Texts &texts(const QString &lang)
{
    // Any code other than "ru", including an empty one, falls to English.
    return isRussian(lang) ? kRussian : kEnglish;
}

QString refusedSizeText(const QString &lang, RefusedSize why, QSize size, const QString &type, int maxSide)
{
    // Rows are indexed by int(why), so their order must follow RefusedSize: CropOverMemory,
    // PicturesOverMemory, NoPictures, PicturesOverFormat. Adding an enum value without a row here
    // would read past the table. Column 0 is English and column 1 is Russian.
    static const char *const kTexts[][2] = {
        {"The area of %1 x %2 pixels is too large: there is not enough memory for it.",
         "Область %1 x %2 пикселей слишком велика: для неё не хватит памяти."},
        {"Pictures of %1 x %2 pixels cannot be made: there is not enough memory.",
         "Изображения размером %1 x %2 пикселей создать нельзя: не хватит памяти."},
        {"Pictures of %1 x %2 pixels cannot be made.", "Изображения размером %1 x %2 пикселей создать нельзя."},
        {"Pictures of %1 x %2 pixels cannot be made: a %3 picture is at most %4 pixels wide and high.",
         "Изображения размером %1 x %2 пикселей создать нельзя: в %3 ширина и высота не больше %4 пикселей."},
    };
    // Width fills %1 and height fills %2. For example, NoPictures in English at 0 x 500 gives
    // "Pictures of 0 x 500 pixels cannot be made."
    const QString text = QString::fromUtf8(kTexts[int(why)][isRussian(lang) ? 1 : 0]).arg(size.width()).arg(size.height());
    // Only the PicturesOverFormat row has %3 and %4, so the type and longest side are added only
    // for it. QString::arg on a text with no marker left would leave the text unchanged and print
    // a warning.
    return why == RefusedSize::PicturesOverFormat ? text.arg(type).arg(maxSide) : text;
}

} // namespace brimora
