#pragma once
// Where the strip engine and its workers read frames: the numbered frame files of the work
// folder, "pic00001.bmp" onward. Workers load frames from several threads at once, so load
// must be safe to call concurrently.

#include <QImage>
#include <QString>

#include <memory>

namespace ostrevo {

class FrameFolder
{
public:
    virtual ~FrameFolder() = default;
    // How many frames there are; positions run from 1 to count().
    virtual int count() const = 0;
    // The file of a position, as messages name it.
    virtual QString fileName(int position) const = 0;
    // The frame at a position; raises FileError when it cannot be read.
    virtual QImage load(int position) const = 0;
};

// The frame files of a work folder (ending with "/"). The count is that of the unbroken run
// pic00001.bmp, pic00002.bmp, ... when the folder is opened.
class WorkFolderFrames : public FrameFolder
{
public:
    explicit WorkFolderFrames(const QString &workFolder);
    int count() const override { return m_count; }
    QString fileName(int position) const override;
    QImage load(int position) const override;

private:
    QString m_folder;
    int m_count = 0;
};

// The frames of a folder after their files were deleted: the same count and names, every
// load refused, so that files written later under those names (another video's frames) are
// never taken for them.
class DeletedFrames : public FrameFolder
{
public:
    explicit DeletedFrames(std::shared_ptr<const FrameFolder> frames) : m_frames(std::move(frames)) {}
    int count() const override { return m_frames->count(); }
    QString fileName(int position) const override { return m_frames->fileName(position); }
    QImage load(int position) const override;

private:
    std::shared_ptr<const FrameFolder> m_frames;
};

// What the user is told when a frame cannot be read.
QString unreadableFrameMessage(const QString &fileName);

} // namespace ostrevo
