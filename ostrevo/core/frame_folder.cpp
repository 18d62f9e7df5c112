/*
 * Work-folder frames are named by frameFileName and read with read_bitmap, raising FileError when
 * reading fails; deleted frames keep the wrapped folder's count and names but raise FileError on
 * every load.
 */
#include "frame_folder.h"

#include "file_error.h"
#include "frame_pipeline.h"
#include "picture_files.h"
#include "toolkit_reasons.h"
#include "work_folder.h"

namespace ostrevo {

WorkFolderFrames::WorkFolderFrames(const QString &workFolder)
    : m_folder(workFolder), m_count(countFrameRun(workFolder))
{
}

QString WorkFolderFrames::fileName(int position) const
{
    return frameFileName(m_folder, position);
}

QImage WorkFolderFrames::load(int position) const
{
    const QString name = fileName(position);
    QImage frame;
    // A read that reports success but leaves a null image counts as unreadable too.
    if (!read_bitmap(frame, name) || frame.isNull())
        throw FileError(name, reasonText(Reason::NotAPicture));
    return frame;
}

QImage DeletedFrames::load(int position) const
{
    throw FileError(fileName(position), reasonText(Reason::FrameDeleted));
}

QString unreadableFrameMessage(const QString &fileName)
{
    return QStringLiteral("Не удалось прочитать кадр ") + fileName;
}

} // namespace ostrevo
