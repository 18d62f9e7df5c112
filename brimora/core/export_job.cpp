/*
 * Turns a tuning grid and a picture list into an ordered job list, one job per exported picture,
 * and composes and writes each job on a worker thread. The free helpers pick frames, name files,
 * read field values and check sizes, for the dialog and for the plan. ExportPicture::start hands
 * the plan and its OutputSet to run on a fresh thread. run reads pictures ahead through futures
 * and composes each job into one reused output picture. It writes every file through the
 * OutputSet, which is committed only after the last job and discarded on any other outcome.
 */
#include "export_job.h"

#include "bitmap.h"
#include "key_frames.h"
#include "key_value_file.h"
#include "memory_budget.h"
#include "picture_codecs.h"
#include "picture_files.h"
#include "preview_geometry.h"
#include "preview_workers.h"
#include "row_bands.h"
#include "text_template.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <limits>

namespace brimora {

int exportFrameOf(int i, int n, int m)
{
    // The divisor below is n - 1, so a single job, or a turn of at most one frame, takes frame 0
    // without dividing.
    if (n <= 1 || m <= 1)
        return 0;
    // With n = 5 and m = 3, jobs 1 to 5 take frames 0, 0, 1, 1, 2. The product is formed in 64
    // bits so that large counts cannot overflow an int.
    return int(qint64(i - 1) * qint64(m - 1) / qint64(n - 1));
}

QString exportExtension(int type)
{
    // Any type that is neither PNG nor BMP, including an out-of-range value, is written as JPEG.
    switch (type) {
    case ExportPng:
        return QStringLiteral("png");
    case ExportBmp:
        return QStringLiteral("bmp");
    default:
        return QStringLiteral("jpg");
    }
}

QString exportFileName(const QString &folder, int job, int type)
{
    // Padding only widens the number: job 7 gives "0007", while job 12345 stays "12345".
    QString name = QString::number(job).rightJustified(4, QLatin1Char('0'));
    return folder + QLatin1Char('/') + name + QLatin1Char('.') + exportExtension(type);
}

int exportFieldValue(const QString &text, int fallback, int lo, int hi)
{
    // std::clamp needs lo no greater than hi.
    return std::clamp(keyValueInt(text, fallback), lo, hi);
}

std::optional<int> proportionalSize(int value, int partnerArea, int area)
{
    if (area <= 0 || partnerArea <= 0)
        return std::nullopt;
    // Not held to the field's range: the export takes the proportional size as it comes
    // (its memory check refuses what cannot be made); only an int must hold it.
    const qint64 size = qint64(value) * qint64(partnerArea) / qint64(area);
    // Truncation rounds toward zero: value 50, partnerArea 1 and area 3 give 16.
    return int(std::clamp<qint64>(size, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int exportMaxSide(int type)
{
    return type == ExportJpeg ? picture_io::kJpegMaxSide : int(picture_io::kMaxSide);
}

ExportSizeProblem exportSizeProblem(int type, int width, int height, QSize crop)
{
    if (width < 1 || height < 1)
        return ExportSizeProblem::NoPictures;
    if (width > exportMaxSide(type) || height > exportMaxSide(type))
        return ExportSizeProblem::OverFormat;
    // Each kept frame is counted at 3 bytes per pixel of the crop. An empty crop counts nothing
    // here, since its frames' sizes are not yet known.
    const qint64 frames = crop.isEmpty() ? 0 : qint64(crop.width()) * crop.height() * 3 * kTunedFramesKept;
    if (!fitsMemoryBudget(width, height, 3, frames))
        return ExportSizeProblem::OverMemory;
    return ExportSizeProblem::None;
}

std::vector<ExportJob> exportJobs(int n, const QStringList &pictures, int first, const TuningGrid &grid)
{
    std::vector<ExportJob> jobs;
    const int m = grid.frameCount();
    // A grid without frames, or a count of 0 or below, gives an empty job list.
    if (m <= 0 || n <= 0)
        return jobs;
    jobs.reserve(size_t(n));
    for (int i = 1; i <= n; ++i) {
        const int k = exportFrameOf(i, n, m);
        // QStringList::value gives an empty path when first + k lies outside pictures.
        jobs.push_back({pictures.value(first + k), grid.frameTexts(k)});
    }
    return jobs;
}

bool composeExportPicture(const ExportJob &job, const ExportPlan &plan, const QImage &turned, QImage &out,
                          const std::atomic<bool> *stop)
{
    // A whole frame takes the turned picture's full rectangle, whatever its size.
    const QRect crop = plan.wholeFrame ? QRect(QPoint(0, 0), turned.size()) : plan.crop;
    const TuneBlock block = tuneBlock(crop.x(), crop.y(), crop.width(), crop.height(), plan.background, job.texts);
    QImage tuned;
    if (!composeTunedFrame(turned, block, tuned, 0)) {
        // An empty or impossible crop: the picture is the background alone.
        tuned = QImage(1, 1, QImage::Format_BGR888);
        // The background holds red in its low byte, then green, then blue.
        tuned.fill(QColor(int(plan.background & 0xFF), int((plan.background >> 8) & 0xFF),
                          int((plan.background >> 16) & 0xFF)));
    }
    if (out.size() != QSize(plan.width, plan.height) || out.format() != QImage::Format_BGR888) {
        // The old buffer is released before the new one is allocated, so the two are never held
        // together.
        out = QImage();
        out = QImage(plan.width, plan.height, QImage::Format_BGR888);
        // A null image means the allocation failed; run turns the std::bad_alloc into a no-memory
        // message.
        if (out.isNull())
            throw std::bad_alloc();
    }
    // This is false only when stop interrupts the copy.
    return bitmapCopyRect(tuned, out, stop);
}

std::vector<std::pair<QString, QString>> viewerPageValues(int n, int type, int width, int height)
{
    return {{QStringLiteral("[ITEMS]"), QString::number(n)},
            {QStringLiteral("[TYPE]"), type == ExportPng ? QStringLiteral("png") : QStringLiteral("jpg")},
            {QStringLiteral("[WIDTH]"), QString::number(width)},
            {QStringLiteral("[HEIGHT]"), QString::number(height)}};
}

void writeViewerPage(const QString &templateFile, const QString &folder, int n, int type, int width, int height,
                     OutputSet &output)
{
    fillTemplateFile(templateFile, output.path(folder + QStringLiteral("/index.html"), OutputSet::Last),
                     viewerPageValues(n, type, width, height), LineEnds::CrLf);
}

// ---- ExportPicture ----

ExportPicture::ExportPicture(QObject *context) : QObject(context), m_context(context) {}

ExportPicture::~ExportPicture()
{
    // join sets the stop flag, so destroying the object ends a running export rather than waiting
    // for it to finish.
    join();
}

void ExportPicture::join()
{
    // The flag is set before joining so that the thread leaves at its next check.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

void ExportPicture::start(ExportPlan plan, std::unique_ptr<OutputSet> output)
{
    // m_thread must be joined before it is assigned; assigning a joinable std::thread calls
    // std::terminate.
    join();
    // The flag is cleared only after the old thread has ended, so the old thread cannot miss its
    // stop.
    m_stop.store(false);
    // The flag is set on the caller's thread, so isRunning is already true when start returns.
    m_running.store(true);
    const quint64 runNumber = ++m_runNumber;
    // The thread owns the plan and the OutputSet, and run only borrows them for the thread's
    // lifetime.
    m_thread = std::thread(
        [this, plan = std::move(plan), output = std::move(output), runNumber] { run(plan, *output, runNumber); });
}

void ExportPicture::run(const ExportPlan &plan, OutputSet &output, quint64 runNumber)
{
    // Whether pictures of an earlier export are there decides what a failure says of them.
    for (int i = 0; i < int(plan.jobs.size()); ++i)
        output.expect(exportFileName(plan.folder, i + 1, plan.type));
    // The QPointer lets post skip reports once the context is destroyed.
    QPointer<QObject> context(m_context);
    // A report still queued when a new export starts is not that export's.
    auto post = [this, context, runNumber](std::function<void()> call) {
        if (context)
            QMetaObject::invokeMethod(
                context,
                [this, runNumber, call = std::move(call)] {
                    // This runs on the context's thread, the only thread that writes m_runNumber.
                    if (runNumber == m_runNumber)
                        call();
                },
                Qt::QueuedConnection);
    };
    auto finish = [this, post, &output](Outcome outcome, const QString &message) {
        // Nothing of a stopped or failed export stays: the earlier files are as they were.
        if (outcome != Outcome::Finished)
            output.discard();
        m_running.store(false);
        post([this, outcome, message] {
            if (onEnd)
                onEnd(outcome, message);
        });
    };

    // The next pictures are read and turned while the current one is composed and written;
    // jobs that repeat the picture of the job before use the one read.
    struct Read {
        QString path;
        QImage turned;
        bool known = false; // false: a file type that names no picture format
        // A failed read keeps its exception, which is rethrown on the export thread when its job
        // comes up.
        std::exception_ptr error;
    };
    const int rotation = plan.rotation;
    auto read = [rotation](QString path) {
        Read r;
        r.path = std::move(path);
        try {
            r.known = loadTurnPicture(r.path, rotation, r.turned);
        } catch (...) {
            r.error = std::current_exception();
        }
        return r;
    };
    const int n = int(plan.jobs.size());
    // A few pictures ahead: reading (decode and turn) takes longer than composing and writing.
    const size_t depth = size_t(std::clamp(coreCount() / 2, 1, 4));
    // On an early return, the destructors of std::async futures block until their reads have
    // finished.
    std::deque<std::future<Read>> ahead;
    int scheduled = 0;
    auto fill = [&] {
        while (ahead.size() < depth && scheduled < n) {
            const QString &path = plan.jobs[size_t(scheduled)].path;
            // A future is made only where the path changes, so scheduled counts jobs and not
            // futures.
            if (scheduled == 0 || path != plan.jobs[size_t(scheduled - 1)].path)
                ahead.push_back(std::async(std::launch::async, read, path));
            ++scheduled;
        }
    };
    fill();

    Read current;
    QImage out;
    for (int i = 0; i < n; ++i) {
        // The stop is checked before each job, so a stop takes effect after the current picture.
        if (m_stop.load())
            return finish(Outcome::Stopped, QString());
        const ExportJob &job = plan.jobs[size_t(i)];
        const QString outName = exportFileName(plan.folder, i + 1, plan.type);
        try {
            // This test matches fill's test, so the front future is always the read of this job's
            // path.
            if (i == 0 || job.path != plan.jobs[size_t(i - 1)].path) {
                current = ahead.front().get();
                ahead.pop_front();
                // Refilling after the pop keeps depth reads in flight.
                fill();
            }
            if (current.error)
                std::rethrow_exception(current.error);
            if (!current.known)
                return finish(Outcome::Failed, job.path + QStringLiteral(": ") + output.keptNote(wrongFileTypeText()));
            if (!composeExportPicture(job, plan, current.turned, out, &m_stop))
                return finish(Outcome::Stopped, QString());
            if (!save_bitmap(out, output.path(outName), false, plan.quality))
                return finish(Outcome::Failed, outName + QStringLiteral(": ") + output.keptNote(wrongFileTypeText()));
        } catch (const FileError &e) {
            return finish(Outcome::Failed, QString::fromStdString(output.failure(e).what()));
        } catch (const std::bad_alloc &) {
            return finish(Outcome::Failed,
                          job.path + QStringLiteral(": ") + output.keptNote(reasonText(Reason::NoMemoryForThisPicture)));
        }
        // The preview fits 240 x 240: a 2000 x 1000 picture gives 240 x 120.
        const QImage preview = out.scaled(240, 240, Qt::KeepAspectRatio, Qt::FastTransformation);
        post([this, done = i + 1, outName, preview] {
            if (onProgress)
                onProgress(done, outName, preview);
        });
    }
    // A stop that arrives during the last picture still keeps anything from being put in place.
    if (m_stop.load())
        return finish(Outcome::Stopped, QString());
    try {
        // commit is what puts every file written so far in place.
        output.commit();
    } catch (const FileError &e) {
        return finish(Outcome::Failed, e.fileName() + QStringLiteral(": ") + output.keptNote(e.reason()));
    }
    finish(Outcome::Finished, QString());
}

} // namespace brimora
