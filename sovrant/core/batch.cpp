/*
 * Puts each listed picture into a frame and saves it, using a pool of worker threads. composeFile
 * loads the picture, converts it to BGR888 and composes it. saveComposed chooses the target and
 * writes it, and processFile joins the two into one ItemOutcome. BatchRun hands out rows in list
 * order through an atomic counter. Each row first waits for earlier rows that share its source or
 * target path, then for room in the memory budget, and its outcome is stored by row for takeReady
 * to return in list order.
 */
#include "batch.h"

#include "paths.h"
#include "picture_files.h"
#include "picture_size.h"
#include "row_bands.h"

#include <QHash>
#include <QFileInfo>

#include <algorithm>
#include <new>

namespace sovrant {

// FileError, CompositionError and bad_alloc never escape: each becomes a message and nullopt.
// sourceOut receives the converted picture only on success.
std::optional<QImage> composeFile(const QString &source, const FrameSettings &frame, QString &message, int threads,
                                  QImage *sourceOut)
{
    // A missing path or a folder fails before any read.
    if (!QFileInfo(source).isFile()) {
        message = QStringLiteral("Файл не найден: ") + source;
        return std::nullopt;
    }
    QImage picture;
    try {
        // processFile recognises this case by the "Неподдерживаемый" prefix, so the wording must
        // keep that start.
        if (!read_bitmap(picture, source)) {
            message = QStringLiteral("Неподдерживаемый формат файла: ") + source;
            return std::nullopt;
        }
        // Every picture reaches composeFrame as BGR888, whatever format it was read in.
        if (picture.format() != QImage::Format_BGR888)
            picture = picture.convertToFormat(QImage::Format_BGR888);
        QImage result = composeFrame(picture, frame, threads);
        if (sourceOut)
            *sourceOut = std::move(picture);
        return result;
    } catch (const FileError &e) {
        message = QStringLiteral("Не удалось загрузить %1: %2").arg(source, e.reason());
    } catch (const CompositionError &e) {
        message = e.message() + QStringLiteral(" (") + source + QLatin1Char(')');
    } catch (const std::bad_alloc &) {
        message = QStringLiteral("Недостаточно памяти: ") + source;
    }
    return std::nullopt;
}

// With no usable target name the item is Skipped with targetFileName's message; an unsupported
// target format is also Skipped, while write errors and lack of memory are Failed.
ItemOutcome saveComposed(const QImage &result, const QString &source, const SaveSettings &save)
{
    ItemOutcome out;
    out.source = source;
    out.resultSize = result.size();
    QString error;
    const QString target = targetFileName(source, save, error);
    if (target.isEmpty()) {
        out.state = ItemOutcome::Skipped;
        out.message = error;
        return out;
    }
    try {
        if (!saveResult(result, target)) {
            out.state = ItemOutcome::Skipped;
            out.message = QStringLiteral("Неподдерживаемый формат файла: ") + target;
            return out;
        }
        out.state = ItemOutcome::Saved;
        out.target = target;
    } catch (const FileError &e) {
        out.state = ItemOutcome::Failed;
        out.message = QStringLiteral("Не удалось сохранить %1: %2").arg(target, e.reason());
    } catch (const std::bad_alloc &) {
        out.state = ItemOutcome::Failed;
        out.message = QStringLiteral("Недостаточно памяти: ") + target;
    }
    return out;
}

ItemOutcome processFile(const QString &source, const FrameSettings &frame, const SaveSettings &save, int threads)
{
    QString message;
    QImage picture;
    const std::optional<QImage> result = composeFile(source, frame, message, threads, &picture);
    if (!result) {
        ItemOutcome out;
        out.source = source;
        out.message = message;
        // A name of no picture format is passed over; anything else is a failure.
        out.state = message.startsWith(QStringLiteral("Неподдерживаемый")) ? ItemOutcome::Skipped : ItemOutcome::Failed;
        return out;
    }
    ItemOutcome out = saveComposed(*result, source, save);
    // Only items that were composed carry a source size.
    out.sourceSize = picture.size();
    return out;
}

BatchRun::BatchRun(QStringList files, FrameSettings frame, SaveSettings save, int workers, qint64 memoryBudget)
    : m_files(std::move(files)), m_frame(frame), m_save(std::move(save)), m_budget(memoryBudget),
      m_after(size_t(m_files.size())), m_done(size_t(m_files.size()), 0), m_outcomes(size_t(m_files.size()))
{
    // Maps each resolved path to the last row that used it, so each row lists the earlier rows it
    // must wait for; if rows 0 and 2 share a target, m_after[2] = {0}.
    QHash<QString, int> lastRow;
    for (int row = 0; row < int(m_files.size()); ++row) {
        // One spelling per file, also for a target whose folder is not made yet.
        QStringList keys{resolvedPath(m_files.at(row))};
        const QString target = targetName(m_files.at(row), m_save);
        if (!target.isEmpty()) {
            const QString targetKey = resolvedPath(target);
            // The target key is added only when it differs from the source key, so a row never
            // finds itself in lastRow and waits on itself.
            if (targetKey != keys.front())
                keys << targetKey;
        }
        for (const QString &key : std::as_const(keys)) {
            const auto earlier = lastRow.constFind(key);
            if (earlier != lastRow.cend())
                m_after[size_t(row)].push_back(*earlier);
            lastRow.insert(key, row);
        }
    }
    // Zero or fewer workers means one per core. The count is clamped to 1 .. file count: 8 workers
    // for 3 files start 3 threads, and an empty list still starts one thread, which exits at once.
    int n = workers > 0 ? workers : coreCount();
    n = std::max(1, std::min<int>(n, int(m_files.size())));
    // One picture at a time uses every core for its composition; several use one each.
    m_composeThreads = n > 1 ? 1 : 0;
    // Set before any thread starts, so finished() cannot see zero early.
    m_running = n;
    m_threads.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        m_threads.emplace_back([this] { work(); });
}

BatchRun::~BatchRun()
{
    // Cancel first so that blocked workers wake and leave, then join them all.
    cancel();
    wait();
}

void BatchRun::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancel = true;
    }
    m_memoryFreed.notify_all();
    m_rowDone.notify_all();
}

// True once every worker has left its loop; outcomes may still be waiting for takeReady.
bool BatchRun::finished() const { return m_running.load() == 0; }

void BatchRun::wait()
{
    for (std::thread &t : m_threads)
        if (t.joinable())
            t.join();
}

std::vector<ItemOutcome> BatchRun::takeReady()
{
    std::vector<ItemOutcome> ready;
    std::lock_guard lock(m_mutex);
    // Stops at the first row without an outcome, so results come out in list order even when later
    // rows finish first; each is moved out once and its slot cleared.
    while (m_taken < int(m_outcomes.size()) && m_outcomes[size_t(m_taken)]) {
        ready.push_back(std::move(*m_outcomes[size_t(m_taken)]));
        m_outcomes[size_t(m_taken)].reset();
        ++m_taken;
    }
    return ready;
}

int BatchRun::taken() const
{
    std::lock_guard lock(m_mutex);
    return m_taken;
}

qint64 BatchRun::estimateBytes(const QString &file) const
{
    // The decoded picture, its file, and the canvas; a header that cannot be read costs
    // little, as the load will fail.
    QSize size;
    try {
        if (!read_picture_size(size, file))
            return 0;
    } catch (const FileError &) {
        return 0;
    }
    qint64 canvas = 0;
    try {
        const CanvasLayout l = canvasLayout(size.width(), size.height(), m_frame);
        // Four bytes per canvas pixel; a layout that throws counts as no canvas.
        canvas = l.width * l.height * 4;
    } catch (const CompositionError &) {
    }
    // For example, a 4000x1000 picture with a 2,000,000-byte file and no canvas needs 24,000,000 +
    // 2,000,000 bytes.
    return qint64(size.width()) * size.height() * 3 * 2 + QFileInfo(file).size() + canvas * 2;
}

void BatchRun::work()
{
    for (;;) {
        if (m_cancel.load())
            break;
        // Cancel stops new rows from being taken, but a row already taken still records an
        // outcome.
        const int row = m_next.fetch_add(1);
        if (row >= int(m_files.size()))
            break;
        const QString file = m_files.at(row);
        {
            std::unique_lock lock(m_mutex);
            const std::vector<int> &after = m_after[size_t(row)];
            // Waits until every earlier row on the same path is done; cancel also releases the
            // wait.
            m_rowDone.wait(lock, [&] {
                return m_cancel.load()
                       || std::all_of(after.begin(), after.end(), [&](int earlier) { return m_done[size_t(earlier)] != 0; });
            });
        }
        const qint64 need = estimateBytes(file);
        {
            // A picture waits while others hold the memory it needs; alone it always runs.
            std::unique_lock lock(m_mutex);
            m_memoryFreed.wait(lock, [&] {
                return m_memoryInUse == 0 || m_memoryInUse + need <= m_budget || m_cancel.load();
            });
            // need is added even after cancel and taken back below, so the total stays balanced.
            m_memoryInUse += need;
        }
        ItemOutcome outcome;
        // A cancelled row is recorded as Skipped without reading the file, so takeReady can still
        // move past it.
        if (m_cancel.load()) {
            outcome.source = file;
            outcome.state = ItemOutcome::Skipped;
            outcome.message = QStringLiteral("Отменено: ") + file;
        } else {
            outcome = processFile(file, m_frame, m_save, m_composeThreads);
        }
        {
            std::lock_guard lock(m_mutex);
            m_memoryInUse -= need;
            m_outcomes[size_t(row)] = std::move(outcome);
            // Marked under the lock, so rows waiting on this one see it once they are woken below.
            m_done[size_t(row)] = 1;
        }
        m_memoryFreed.notify_all();
        m_rowDone.notify_all();
    }
    // finished() turns true when the last worker reaches this line.
    m_running.fetch_sub(1);
}

} // namespace sovrant
