/*
 * Maps each Reason to its English and Russian message and turns common system error texts into
 * Russian. kReasons is indexed directly by the enumeration value, which the static_assert ties to
 * its order, so reasonText is a single lookup. A process-wide language held in an atomic picks the
 * language for the one-argument reasonText and for systemReason, and setReasonLanguage may change
 * it from any thread while others read it. Messages with %1 to %4 are returned with those markers
 * untouched.
 */
#include "toolkit_reasons.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// One message in both languages; reason is read only by tableInOrder, to check the table's order
// at compile time.
struct ReasonEntry {
    Reason reason;
    // %1 to %4 mark where values go, and each language uses the same markers.
    const char *english;
    const char *russian;
};

// Rows must follow the Reason enumeration exactly: a new reason needs its row at the same place,
// or the build fails.
constexpr ReasonEntry kReasons[] = {
    {Reason::FileCannotBeOpened, "the file cannot be opened: %1", "файл не открывается: %1"},
    {Reason::FileCannotBeRead, "the file cannot be read: %1", "файл не читается: %1"},
    {Reason::FileEmpty, "the file is empty", "файл пуст"},
    {Reason::NotOrdinaryFile, "this is not an ordinary file but a folder, a named pipe or a device, and is not read",
     "это не обычный файл, а папка, канал или устройство, и он не читается"},
    {Reason::SaveTargetNotOrdinary,
     "the name belongs to a folder, a named pipe, a device or a broken link, not to an ordinary file, and is not "
     "overwritten",
     "это имя принадлежит папке, каналу, устройству или оборванной ссылке, а не обычному файлу, и не "
     "перезаписывается"},
    {Reason::SaveTargetReadOnly, "the file is protected from writing (%1) and is not overwritten",
     "файл защищён от записи (%1) и не перезаписывается"},
    {Reason::FileCannotBeCreated, "the file cannot be created: %1", "файл не создаётся: %1"},
    {Reason::FileCannotBeWritten, "the file cannot be written: %1", "файл не записывается: %1"},
    {Reason::OldFileUnchanged, "the file cannot be written: %1; the old file is unchanged",
     "файл не записывается: %1; прежний файл не изменён"},
    {Reason::OldFileNotWhole, "the file cannot be written: %1; the old file is no longer whole",
     "файл не записывается: %1; прежний файл уже не цел"},
    {Reason::FileTooLargeForSettings, "the file is too large to be a settings or project file",
     "файл слишком велик для файла настроек или проекта"},
    {Reason::FileTooLargeForTemplate, "the file is too large for a template", "файл слишком велик для шаблона"},
    {Reason::NoMemoryToLoad, "there is not enough memory to load the picture",
     "не хватает памяти, чтобы загрузить изображение"},
    {Reason::NoMemoryToSave, "there is not enough memory to save the picture",
     "не хватает памяти, чтобы записать изображение"},
    {Reason::NoMemoryForPicture, "there is not enough memory for a picture of %1 x %2 pixels",
     "не хватает памяти для изображения %1 x %2 пикселей"},
    {Reason::InvalidPictureSize, "the picture declares an invalid size of %1 x %2 pixels",
     "изображение объявляет недопустимый размер %1 x %2 пикселей"},
    {Reason::PictureTooLarge, "the picture is too large: %1 x %2 pixels",
     "изображение слишком велико: %1 x %2 пикселей"},
    {Reason::PictureOverBudget, "a picture of %1 x %2 pixels needs more memory than may be used (%3 MB)",
     "изображению %1 x %2 пикселей нужно больше памяти, чем можно занять (%3 МБ)"},
    {Reason::PictureBeyondData, "the picture declares %1 x %2 pixels, more than the file's data can hold",
     "изображение объявляет %1 x %2 пикселей, больше, чем могут содержать данные файла"},
    {Reason::NotPictureOfFormat, "the file is not a %1 picture", "файл не является изображением %1"},
    {Reason::HoldsOtherFormat, "the file holds a %1 picture, not a %2 one", "в файле изображение %1, а не %2"},
    {Reason::PictureCutShort, "the file ends before the picture is complete",
     "файл обрывается, не дойдя до конца изображения"},
    {Reason::HeaderCutShort, "the file ends inside its header", "файл кончается внутри заголовка"},
    {Reason::HeaderGivesNoSize, "the picture's header gives it no size", "заголовок изображения не задаёт размер"},
    {Reason::PngDamaged, "the PNG data is damaged: %1", "данные PNG повреждены: %1"},
    {Reason::JpegDamaged, "the JPEG data is damaged or not supported: %1",
     "данные JPEG повреждены или не поддерживаются: %1"},
    {Reason::JpegDamagedHeader, "the JPEG data is damaged", "данные JPEG повреждены"},
    {Reason::JpegNoFrameHeader, "the JPEG file has no frame header", "в файле JPEG нет заголовка кадра"},
    {Reason::GifDamaged, "the GIF data is damaged: %1", "данные GIF повреждены: %1"},
    {Reason::GifNoPicture, "the GIF file holds no picture", "в файле GIF нет изображения"},
    {Reason::GifFrameInvalid, "the GIF frame has an invalid size", "кадр GIF имеет недопустимый размер"},
    {Reason::BmpUnknownHeader, "the BMP file has an unknown header of %1 bytes",
     "у файла BMP неизвестный заголовок длиной %1 байт"},
    {Reason::BmpUnknownCompression, "the BMP file uses an unsupported compression (%1)",
     "файл BMP сжат неподдерживаемым способом (%1)"},
    {Reason::BmpUnsupportedBits, "BMP files with %1 bits per pixel are not supported",
     "файлы BMP с %1 битами на пиксель не поддерживаются"},
    {Reason::BmpRunLengthTopDown, "the BMP file declares run-length data from the top down",
     "файл BMP объявляет сжатые строки сверху вниз"},
    {Reason::NoPictureToSave, "there is no picture to save", "нет изображения для записи"},
    {Reason::JpegSideTooLong, "a JPEG picture cannot be wider or higher than %1 pixels",
     "изображение JPEG не может быть шире или выше %1 пикселей"},
    {Reason::BmpTooLarge, "a picture of %1 x %2 pixels is too large for a BMP file",
     "изображение %1 x %2 пикселей слишком велико для файла BMP"},
    {Reason::PngCannotBeMade, "the PNG file cannot be made: %1", "файл PNG не получается: %1"},
    {Reason::JpegCannotBeMade, "the JPEG file cannot be made: %1", "файл JPEG не получается: %1"},
    {Reason::GifCannotBeMade, "the GIF file cannot be made: %1", "файл GIF не получается: %1"},
    {Reason::GifSideOutOfRange, "a GIF picture cannot be %1 x %2 pixels; each side must be 1 to %3",
     "изображение GIF не может быть размером %1 x %2 пикселей: каждая сторона должна быть от 1 до %3"},
    {Reason::GifNotOpen, "no GIF file is open", "файл GIF не открыт"},
    {Reason::GifFrameSizeDiffers, "a frame of %1 x %2 pixels does not fit the GIF's %3 x %4",
     "кадр %1 x %2 пикселей не подходит к размеру GIF %3 x %4"},
    {Reason::GifNoFrames, "a GIF file needs at least one frame", "в файле GIF должен быть хотя бы один кадр"},
    {Reason::ProgramCannotStart, "%1 could not be started: %2", "не удалось запустить %1: %2"},
    {Reason::FfmpegCrashed, "ffmpeg stopped unexpectedly", "ffmpeg неожиданно прекратил работу"},
    {Reason::FfmpegExitStatus, "ffmpeg ended with exit status %1", "ffmpeg завершился с кодом %1"},
    {Reason::FfmpegWroteNothing, "ffmpeg ended without writing %1", "ffmpeg завершился, не записав %1"},
    {Reason::FfmpegWroteEmptyFile, "ffmpeg left %1 empty", "ffmpeg оставил файл %1 пустым"},
    {Reason::FfmpegOutlivedKill, "ffmpeg did not end when it was stopped: process %1 is still running",
     "ffmpeg не завершился при остановке: процесс %1 всё ещё работает"},
    {Reason::FfmpegStillWriting, "an earlier ffmpeg run is still going (process %1) and may write in %2",
     "прежний запуск ffmpeg ещё не завершён (процесс %1) и может писать в %2"},
    {Reason::NoMemoryForThisPicture, "there is not enough memory for this picture",
     "не хватает памяти для этого изображения"},
    {Reason::NotAPicture, "the file is not a picture", "файл не является изображением"},
    {Reason::UnknownPictureFormat, "the picture's format is unknown", "формат изображения неизвестен"},
    {Reason::NoPictureExtension, "the name does not end in a picture extension",
     "имя не оканчивается расширением изображения"},
    {Reason::FolderCannotBeCreated, "the folder cannot be created", "папка не создаётся"},
    {Reason::NothingToExport, "there is nothing to export", "нечего экспортировать"},
    {Reason::TypeNotPublished, "pictures of this type are not published", "изображения этого типа не публикуются"},
    {Reason::NoFrames, "there are no frames", "кадров нет"},
    {Reason::FrameDeleted, "the frame was deleted from the work folder", "кадр удалён из рабочей папки"},
    {Reason::SnapshotLayersDiffer, "the layers of the snapshot differ in size", "слои снимка различаются по размеру"},
    {Reason::BorderMaskTooLarge, "the file is too large for a border mask", "файл слишком велик для маски рамки"},
    {Reason::BorderMaskHeaderDamaged, "the bitmap header is damaged", "заголовок файла BMP повреждён"},
    {Reason::BorderMaskNotOneBit, "a border mask must be an uncompressed bitmap of 1 bit a pixel",
     "маска рамки должна быть несжатым файлом BMP с 1 битом на пиксель"},
    {Reason::BorderMaskSizeDiffers, "the mask is %1 x %2 pixels, its border picture %3 x %4",
     "маска имеет размер %1 x %2 пикселей, а изображение её рамки %3 x %4"},
    {Reason::CellPictureTooSmall, "a cell picture must be at least 2 x 2 pixels",
     "изображение ячейки должно быть не меньше 2 x 2 пикселей"},
    {Reason::PictureTooMuchWork, "decoding the picture of %1 x %2 pixels takes more work than may be spent on it",
     "на разбор изображения %1 x %2 пикселей ушло бы больше работы, чем можно на него потратить"},
    {Reason::SizeOverBudget, "a size of %1 x %2 pixels needs more memory than may be used (%3 MB)",
     "для размера %1 x %2 пикселей нужно больше памяти, чем можно занять (%3 МБ)"},
    {Reason::EarlierOutputUnchanged, "the earlier files are unchanged", "прежние файлы не изменены"},
    {Reason::SoundCutShort, "the converted sound lasts %1 s, its source %2 s",
     "преобразованный звук длится %1 с, а исходный %2 с"},
    {Reason::NameNotGiven, "\"%1\" is empty: nothing is written", "поле \"%1\" не заполнено: ничего не записано"},
    {Reason::FolderNotGiven, "no folder is given: nothing is written", "папка не задана: ничего не записано"},
    {Reason::ConvertedSoundUnreadable, "the converted file fails the check: %1",
     "преобразованный файл не прошёл проверку: %1"},
    {Reason::SourceSoundUnreadable, "the source cannot be checked: %1", "исходный файл не проверяется: %1"},
    {Reason::SoundCannotBeRead, "the sound cannot be read: %1", "звук не читается: %1"},
    {Reason::SoundNone, "the file holds no sound", "в файле нет звука"},
    {Reason::SoundTooLongForMemory, "the sound is too long to be played from memory",
     "звук слишком длинный, чтобы играть его из памяти"},
    {Reason::SoundCannotBeConverted, "the sound cannot be converted: %1", "звук не преобразуется: %1"},
    {Reason::SoundOutputFormatUnsupported, "the sound output's format is not supported",
     "формат устройства вывода звука не поддерживается"},
    {Reason::SoundNotConvertibleToOutput, "the sound cannot be converted to the output's format",
     "звук не преобразуется в формат устройства вывода"},
    {Reason::SoundNoMemory, "there is not enough memory to decode the sound",
     "не хватает памяти, чтобы декодировать звук"},
    {Reason::SoundDecodingGivenUp, "the decoding was given up", "декодирование прервано"},
    {Reason::UnknownException, "Unknown exception", "Неизвестное исключение"},
};

// Every reason has its row, in the order of the enumeration, so a reason is its row's index.
constexpr bool tableInOrder()
{
    // Walks the table once: each row's reason must equal its index, and the row count must equal
    // Reason::Count, so no reason is missing, repeated or out of place.
    int i = 0;
    for (const ReasonEntry &entry : kReasons)
        if (int(entry.reason) != i++)
            return false;
    // With every row in order but the last reason missing, i stops one short of Count and this
    // gives false.
    return i == int(Reason::Count);
}
// This compile-time check is what lets reasonText index kReasons without any search.
static_assert(tableInOrder(), "kReasons lists every Reason once, in the order of the enumeration");

// The match is made by code through strerror, so the table holds no English text.
struct SystemReason {
    // An errno value such as ENOENT, turned into the system's message when compared.
    int code;
    const char *russian;
};

// The reasons a user meets with files, in Russian; the system gives them in its own language.
constexpr SystemReason kSystemReasons[] = {
    {ENOENT, "нет такого файла или папки"},
    {EACCES, "доступ запрещён"},
    {EPERM, "операция не разрешена"},
    {ENOSPC, "на диске не осталось места"},
    {EDQUOT, "превышена дисковая квота"},
    {EROFS, "файловая система только для чтения"},
    {EISDIR, "это папка"},
    {ENOTDIR, "часть пути не является папкой"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {EIO, "ошибка ввода-вывода"},
    {EMFILE, "открыто слишком много файлов"},
    {ELOOP, "слишком много уровней символических ссылок"},
};

// The language the one-argument reasonText and systemReason use; English until setReasonLanguage
// is called. Relaxed order is enough because only this value is read through it, with no other
// data published alongside.
std::atomic<Language> g_language{Language::English};

} // namespace

QString reasonText(Reason reason, Language language)
{
    // reason must lie below Reason::Count, since its value indexes the table directly.
    const ReasonEntry &entry = kReasons[int(reason)];
    // Markers such as %1 are left for the caller to fill.
    return inLanguage(language, entry.english, entry.russian);
}

QString reasonText(Reason reason)
{
    // Reads the language at the moment of the call, so a later setReasonLanguage does not change
    // texts already made.
    return reasonText(reason, reasonLanguage());
}

void setReasonLanguage(Language language)
{
    // Takes effect for calls that read the language afterwards; as no ordering is imposed, a
    // thread may briefly still see the old value.
    g_language.store(language, std::memory_order_relaxed);
}

Language reasonLanguage()
{
    return g_language.load(std::memory_order_relaxed);
}

QString systemReason(const QString &text)
{
    // In English the system's own text is kept as it stands.
    if (reasonLanguage() != Language::Russian)
        return text;
    // Each known code's system message is made again with strerror and compared whole; the first
    // equal one gives the Russian wording, so a text with extra words around the message is not
    // translated.
    for (const SystemReason &known : kSystemReasons)
        if (text == QString::fromLocal8Bit(std::strerror(known.code)))
            return QString::fromUtf8(known.russian);
    // Messages not in the table come back unchanged, in whatever language the system used.
    return text;
}
