#pragma once
// The reasons the toolkit and the programs give when they fail (why a picture file cannot be read
// or written, why ffmpeg did not finish, why a frame or a border is refused), in the language of
// the program's interface. Every reason lives once in the table behind reasonText, in English
// and Russian; a program sets the language with setToolkitLanguage (common/ui), which puts Qt's
// own texts and these reasons into it together.
// The callers' own messages around a reason stay theirs.

#include "language.h"

#include <QString>

enum class Reason {
    // Opening, reading, creating and writing files
    FileCannotBeOpened,     // %1: the system's reason
    FileCannotBeRead,       // %1: the system's reason
    FileEmpty,
    NotOrdinaryFile,        // a folder, a named pipe or a device where a file is read
    SaveTargetNotOrdinary,  // a folder, a pipe, a device or a broken link where a file is saved
    SaveTargetReadOnly,     // %1: the system's reason; a file the user may not write where it stands
    FileCannotBeCreated,    // %1: the system's reason
    FileCannotBeWritten,    // %1: the system's reason
    OldFileUnchanged,       // %1: the system's reason; a file written in place, nothing of it touched
    OldFileNotWhole,        // %1: the system's reason; a file written in place, part of it overwritten
    FileTooLargeForSettings,
    FileTooLargeForTemplate,
    // Sizes and memory
    NoMemoryToLoad,
    NoMemoryToSave,
    NoMemoryForPicture,     // %1 x %2 pixels
    InvalidPictureSize,     // %1 x %2 pixels
    PictureTooLarge,        // %1 x %2 pixels
    PictureOverBudget,      // %1 x %2 pixels, %3 MB
    PictureBeyondData,      // %1 x %2 pixels
    // Reading pictures
    NotPictureOfFormat,     // %1: the format
    HoldsOtherFormat,       // %1: the format found, %2: the format expected
    PictureCutShort,
    HeaderCutShort,
    HeaderGivesNoSize,
    PngDamaged,             // %1: the library's message
    JpegDamaged,            // %1: the library's message
    JpegDamagedHeader,
    JpegNoFrameHeader,
    GifDamaged,             // %1: the library's message
    GifNoPicture,
    GifFrameInvalid,
    BmpUnknownHeader,       // %1: bytes
    BmpUnknownCompression,  // %1: the compression's number
    BmpUnsupportedBits,     // %1: bits per pixel
    BmpRunLengthTopDown,
    // Writing pictures
    NoPictureToSave,
    JpegSideTooLong,        // %1: the longest side
    BmpTooLarge,            // %1 x %2 pixels
    PngCannotBeMade,        // %1: the library's message
    JpegCannotBeMade,       // %1: the library's message
    GifCannotBeMade,        // %1: the library's message
    GifSideOutOfRange,      // %1 x %2 pixels, %3: the longest side
    GifNotOpen,
    GifFrameSizeDiffers,    // %1 x %2: the frame, %3 x %4: the GIF
    GifNoFrames,
    // The ffmpeg runner
    ProgramCannotStart,     // %1: the program, %2: the system's reason
    FfmpegCrashed,
    FfmpegExitStatus,       // %1: the exit status
    FfmpegWroteNothing,     // %1: the file it was to write
    FfmpegWroteEmptyFile,   // %1: the file it left empty
    FfmpegOutlivedKill,     // %1: the process numbers still running
    FfmpegStillWriting,     // %1: the process numbers, %2: the folder they may write in
    // The programs' own reasons
    NoMemoryForThisPicture,
    NotAPicture,
    UnknownPictureFormat,
    NoPictureExtension,
    FolderCannotBeCreated,
    NothingToExport,
    TypeNotPublished,
    NoFrames,
    FrameDeleted,
    SnapshotLayersDiffer,
    BorderMaskTooLarge,
    BorderMaskHeaderDamaged,
    BorderMaskNotOneBit,
    BorderMaskSizeDiffers,  // %1 x %2: the mask, %3 x %4: its border picture
    CellPictureTooSmall,
    // Sizes and work: pictures and typed sizes
    PictureTooMuchWork,     // %1 x %2 pixels
    SizeOverBudget,         // %1 x %2 pixels, %3 MB
    // Outputs of many files
    EarlierOutputUnchanged,
    SoundCutShort,          // %1: seconds of the converted sound, %2: of its source
    NameNotGiven,           // %1: the field (or setting) the name is taken from
    FolderNotGiven,
    ConvertedSoundUnreadable, // %1: the reason
    SourceSoundUnreadable,  // %1: the reason
    // Decoding sounds
    SoundCannotBeRead,      // %1: the library's reason
    SoundNone,
    SoundTooLongForMemory,
    SoundCannotBeConverted, // %1: the library's reason
    SoundOutputFormatUnsupported,
    SoundNotConvertibleToOutput,
    SoundNoMemory,
    SoundDecodingGivenUp,
    // Shown for an exception of no known kind
    UnknownException,
    Count
};

// The reason in the language set last (English until one is set). Safe from any thread.
QString reasonText(Reason reason);
// The same reason in a given language.
QString reasonText(Reason reason, Language language);

void setReasonLanguage(Language language);
Language reasonLanguage();

// The system's reason for a failure, as Qt's errorString gives it, in the language set last
// where it is one of the common ones; otherwise as it stands.
QString systemReason(const QString &text);
