#include "spy_images.h"

#include "paths.h"
#include "picture_files.h"

#include <QFile>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace draveth {

namespace {

bool isPictureName(const QString &path)
{
    const QString ext = get_extension(path).toLower();
    return ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") || ext == QLatin1String(".png") ||
           ext == QLatin1String(".gif") || ext == QLatin1String(".bmp");
}

// The path of an entry: the entry without its last two fields, the time and the size, so that
// a TAB in a file name stays in the path.
QString pathOfEntry(QString entry)
{
    const qsizetype sizeTab = entry.lastIndexOf(QLatin1Char('\t'));
    const qsizetype timeTab = sizeTab > 0 ? entry.lastIndexOf(QLatin1Char('\t'), sizeTab - 1) : -1;
    if (timeTab >= 0)
        entry.truncate(timeTab);
    return entry;
}

} // namespace

SpyImages::SpyImages() = default;

SpyImages::~SpyImages() = default;

void SpyImages::clearList()
{
    {
        std::lock_guard lock(mutex_);
        list_.clear();
        queue_.clear();
        next_ = 0;
        ++generation_;
    }
    infos_.clear();
    cells_.clear();
    stale_ = true;
}

void SpyImages::SetDirectory(const QString &dir)
{
    directory_ = dir.size() > 1 && dir.endsWith(QLatin1Char('/')) ? dir.chopped(1) : dir;
    clearList();
}

void SpyImages::SetSize(int size)
{
    size = std::max(size, 1);
    if (size == size_)
        return;
    {
        std::lock_guard lock(mutex_);
        size_ = size;
    }
    clearList();
}

void SpyImages::MakeList()
{
    scan_.clear();
    if (directory_.isEmpty())
        return;
    QStringList files;
    GetFilesFromDirectory(directory_, QStringLiteral("*.*"), false, false, &files);
    for (const QString &path : files) {
        if (!isPictureName(path))
            continue;
        // The time to the nanosecond and the size: a file rewritten within the same second
        // still gets a new entry. A file gone since the folder was read is left out.
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        const qint64 ns = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        scan_.append(path + QLatin1Char('\t') + QString::number(ns) + QLatin1Char('\t') +
                     QString::number(qint64(st.st_size)));
    }
    std::sort(scan_.begin(), scan_.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

int SpyImages::Search(const QString &entry) const
{
    return int(list_.indexOf(entry));
}

bool SpyImages::Reload()
{
    if (reloading_)
        return false;
    reloading_ = true;
    // Cleared however the reload ends, so that a failure does not stop every later one.
    const std::unique_ptr<bool, void (*)(bool *)> done(&reloading_, [](bool *flag) { *flag = false; });
    MakeList();
    if (!stale_ && scan_ == list_)
        return false;

    // Where each entry of the old list was first found; entries that stay keep their
    // thumbnails, the others go to the queue, and so do entries whose thumbnail had not come
    // yet: a result for the old list will be dropped.
    QHash<QString, int> old;
    old.reserve(list_.size());
    for (int i = int(list_.size()) - 1; i >= 0; --i)
        old.insert(list_.at(i), i);
    std::vector<int> queue;
    QStringList infos;
    QVector<QImage> cells;
    infos.reserve(scan_.size());
    cells.reserve(scan_.size());
    for (int i = 0; i < int(scan_.size()); ++i) {
        const auto h = old.constFind(scan_.at(i));
        if (h == old.constEnd() || cells_.value(*h).isNull()) {
            queue.push_back(i);
            infos.append(QString());
            cells.append(QImage());
        } else {
            infos.append(infos_.value(*h));
            cells.append(cells_.value(*h));
        }
    }
    {
        std::lock_guard lock(mutex_);
        list_ = scan_;
        queue_ = std::move(queue);
        next_ = 0;
        ++generation_;
    }
    infos_ = std::move(infos);
    cells_ = std::move(cells);
    stale_ = false;
    wake_.notify_all();
    return true;
}

bool SpyImages::StoreThumbnail(const Thumbnail &t)
{
    // generation_ is written only by this (the window) thread.
    if (t.generation != generation_ || t.index < 0 || t.index >= Count())
        return false;
    cells_[t.index] = t.cell;
    infos_[t.index] = t.info;
    return true;
}

QString SpyImages::Path(int i) const
{
    return pathOfEntry(list_.value(i));
}

int SpyImages::Queued() const
{
    std::lock_guard lock(mutex_);
    return int(queue_.size());
}

int SpyImages::Pending() const
{
    std::lock_guard lock(mutex_);
    return int(queue_.size() - std::min(next_, queue_.size()));
}

bool SpyImages::TakeJob(ThumbnailJob &job, const QThread &worker)
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return worker.isInterruptionRequested() || next_ < queue_.size(); });
    if (worker.isInterruptionRequested())
        return false;
    const int index = queue_[next_++];
    job.generation = generation_;
    job.index = index;
    QString entry = list_.at(index);
    job.size = size_;
    lock.unlock();
    job.path = pathOfEntry(std::move(entry));
    return true;
}

void SpyImages::WakeWorkers()
{
    {
        // Taking the lock orders the wake after a waiter's last look at its predicate.
        std::lock_guard lock(mutex_);
    }
    wake_.notify_all();
}

QString SpyImages::MakeImagePreview(const QString &path, QImage &cell, int size)
{
    size = std::max(size, 1);
    cell = QImage(size, size, QImage::Format_BGR888);
    if (cell.isNull())
        return QString();
    for (int y = 0; y < size; ++y)
        std::memset(cell.scanLine(y), 50, size_t(size) * 3);

    QImage picture;
    QSize full;
    if (!read_bitmap_for_box(picture, path, size, size, full) || picture.isNull())
        return QString();
    const qint64 wp = full.width(), hp = full.height();
    // The thumbnail's geometry follows the picture's own size; its pixels come from the
    // picture as decoded: a JPEG may come at 1/2 to 1/8 of its size, the other formats already
    // holding just the nearest pixels this placement takes (then each maps to itself).
    const int tw = int(std::max<qint64>(1, wp < hp ? size * wp / hp : size));
    const int th = int(std::max<qint64>(1, wp < hp ? size : size * hp / wp));
    const qint64 ws = picture.width(), hs = picture.height();
    const int bytes = picture.depth() / 8; // BGR888 or ARGB32: blue, green, red first
    std::vector<int> column(size_t(tw), 0);
    for (int k = 0; k < tw; ++k)
        column[size_t(k)] = int(std::min(ws * k / tw, ws - 1)) * bytes;
    const int left = (size - tw) / 2, top = (size - th) / 2;
    for (int r = 0; r < th; ++r) {
        const uchar *from = picture.constScanLine(int(std::min(hs * r / th, hs - 1)));
        uchar *to = cell.scanLine(std::min(top + r, size - 1)) + left * 3;
        for (int k = 0; k < tw; ++k, to += 3) {
            const uchar *p = from + column[size_t(k)];
            to[0] = p[0];
            to[1] = p[1];
            to[2] = p[2];
        }
    }
    return get_extension(path).mid(1).toUpper() + QLatin1Char(' ') + QString::number(wp) + QLatin1Char('x') +
           QString::number(hp);
}

} // namespace draveth
