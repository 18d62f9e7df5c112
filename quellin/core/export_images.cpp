/*
 * Exports a project's pictures and sounds into one OutputSet and puts them in place only when both
 * are complete. ExportImages runs on its own QThread and spreads the pictures over helper threads
 * that claim indexes from a shared atomic counter. SoundConversions runs ffmpeg processes on the
 * owner's thread and decodes each result on a helper thread to check it. WebExport starts both and
 * gathers their errors through queued done signals. Once neither part is running, it writes the
 * texts and commits, or it discards. Both parts write through the OutputSet pointer, so
 * WebExport's destructor ends them before that pointer goes.
 */
#include "export_images.h"

#include "ffmpeg_runner.h"
#include "ordinary_file.h"
#include "picture_files.h"
#include "row_bands.h"
#include "sound_decoder.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <mutex>
#include <thread>

namespace quellin {

QImage renderExportCell(const QString &source, RenderSettings settings, int shiftHoriz, int shiftVert,
                        const Border *border)
{
    // settings is a copy, so the crop that renderCellFile fixes for a picture with no crop chosen
    // stays with that picture and is not passed on to the next.
    QImage face = renderCellFile(source, settings, shiftHoriz, shiftVert);
    // The result of bitmapSetBorder is not used: when the mask does not match the border, the face
    // is saved without one.
    if (border)
        bitmapSetBorder(face, border->picture, border->mask);
    return face;
}

// ---- pictures --------------------------------------------------------------------------------

ExportImages::ExportImages(QObject *parent) : QThread(parent) {}

ExportImages::~ExportImages()
{
    // Workers test m_stop only before they claim a picture, so wait() returns once the pictures
    // already in hand are saved.
    m_stop = true;
    wait();
}

void ExportImages::start(std::shared_ptr<const ExportJob> job, OutputSet *output)
{
    m_job = std::move(job);
    m_output = output;
    m_stop = false;
    // The picture list is built here once, on the caller's thread, so that total() is ready as
    // soon as start returns; run builds it again.
    m_total = int(exportPictures(m_job->data, m_job->names).size());
    QThread::start();
}

void ExportImages::run()
{
    const ExportJob &job = *m_job;
    const std::vector<ExportPicture> pictures = exportPictures(job.data, job.names);
    const RenderSettings settings = job.data.settings.renderSettings();
    const int quality = job.data.settings.exportJpegQuality;
    const int pngLevel = job.data.settings.exportPngQuality;
    const Border *border = job.useBorder ? &job.border : nullptr;

    // fetch_add gives each index to exactly one worker. doneCount feeds progress, and written
    // counts only successful saves.
    std::atomic<int> nextItem{0}, doneCount{0}, written{0};
    std::mutex errorsMutex;
    QStringList errors;
    auto work = [&] {
        for (;;) {
            const int i = nextItem.fetch_add(1);
            if (i >= int(pictures.size()) || m_stop)
                return;
            const ExportPicture &p = pictures[size_t(i)];
            QString error;
            try {
                const QImage face = renderExportCell(p.source, settings, p.shiftHoriz, p.shiftVert, border);
                save_bitmap(face, m_output->path(p.target), false, quality, pngLevel);
                ++written;
            } catch (const std::bad_alloc &) {
                // A bad_alloc carries no file name, so the source's name is added. Other
                // exceptions use their own text as it stands.
                error = p.source + QStringLiteral(": ") + reasonText(Reason::NoMemoryForThisPicture);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            if (!error.isEmpty()) {
                std::lock_guard lock(errorsMutex);
                errors << error;
            }
            // The signal is emitted from whichever worker thread finished the picture, so
            // receivers must connect with a queued connection.
            emit progress(doneCount.fetch_add(1) + 1, int(pictures.size()));
        }
    };
    // For example, 8 cores and 3 pictures give 3 threads: this one and 2 helpers. With no pictures
    // there is 1 thread, which returns at once, and done reports 0 written.
    const int threads = std::clamp(coreCount(), 1, std::max(1, int(pictures.size())));
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &t : helpers)
        t.join();
    // done is emitted only after every helper has joined, so the error list is complete.
    emit done(errors, m_stop.load(), written.load());
}

// ---- sounds ----------------------------------------------------------------------------------

QString convertedSoundProblem(const QString &source, const QString &converted, const std::function<bool()> &stop)
{
    // Both measured by counting their decoded samples, nothing of them kept: a sound of hours
    // is checked as one of seconds. The caller's line names the source and the converted file.
    const SoundLength original = soundLength(source, stop);
    // The source is measured first; when it cannot be read, the converted file is not decoded.
    if (!original.error.isEmpty())
        return reasonText(Reason::SourceSoundUnreadable).arg(original.error);
    const SoundLength made = soundLength(converted, stop);
    if (!made.error.isEmpty())
        return reasonText(Reason::ConvertedSoundUnreadable).arg(made.error);
    // The encoders round to their frames (a few hundredths of a second); a sound cut short by a
    // full disk lacks more.
    if (made.seconds < original.seconds - 0.05 - original.seconds * 0.005)
        return reasonText(Reason::SoundCutShort).arg(made.seconds, 0, 'f', 2).arg(original.seconds, 0, 'f', 2);
    // Reached when the shortfall is within the allowance. A 100 s source needs at least 100 - 0.05
    // - 0.5 = 99.45 s.
    return {};
}

SoundConversions::SoundConversions(QObject *parent) : QObject(parent) {}

SoundConversions::~SoundConversions()
{
    stop();
    // The checks end soon once cancelled; what they post to this object is dropped with it.
    for (std::thread &t : m_checks)
        t.join();
}

void SoundConversions::start(const ExportJob &job, OutputSet *output)
{
    // Check threads left from an earlier export are joined before the vector is cleared, because
    // destroying a joinable std::thread terminates the program.
    for (std::thread &t : m_checks)
        t.join();
    m_checks.clear();
    m_ffmpeg = job.ffmpeg;
    m_tasks.clear();
    m_next = 0;
    m_errors.clear();
    m_stopped = false;
    m_cancel = false;
    m_checking = 0;
    for (const ExportSound &s : exportSounds(job.data)) {
        const QString base = job.names.outputDir + QLatin1Char('/') + exportNumber(s.index);
        // Each sound gives two tasks, an .ogg and an .mp3 named by its export number. written is
        // the OutputSet path where ffmpeg actually writes.
        for (const QString &target : {base + QStringLiteral(".ogg"), base + QStringLiteral(".mp3")})
            m_tasks.push_back({s.source, target, output->path(target)});
    }
    // When there are no tasks, next emits done before start returns.
    next();
}

void SoundConversions::stop()
{
    m_stopped = true;
    m_cancel = true;
    // With m_next at the end, a later next() launches nothing. m_cancel is the atomic copy that
    // the check threads poll.
    m_next = m_tasks.size();
    // cancel() asks each run to end; its finished handler, once ffmpeg has gone, takes it out
    // of the list.
    const std::vector<FfmpegRunner *> running = m_running;
    for (FfmpegRunner *runner : running)
        runner->cancel();
}

void SoundConversions::next()
{
    const size_t limit = size_t(std::max(1, coreCount()));
    while (m_running.size() < limit && m_next < m_tasks.size()) {
        const Task task = m_tasks[m_next++];
        // ffmpeg gets only ordinary files: it would wait on a pipe for ever.
        try {
            checkOrdinaryFile(task.source);
        } catch (const FileError &e) {
            m_errors << QStringLiteral("%1 -> %2: %3").arg(task.source, QFileInfo(task.target).fileName(), e.reason());
            // The skipped task takes no slot, so the loop goes on to the next task.
            continue;
        }
        auto *runner = new FfmpegRunner(this);
        m_running.push_back(runner);
        // The handler is queued, so it runs from the event loop after next() returns. Only
        // Succeeded leads to a check; Failed adds an error line, and any other outcome passes
        // silently.
        connect(runner, &FfmpegRunner::finished, this, [this, runner, task](FfmpegRunner::Outcome outcome) {
            if (outcome == FfmpegRunner::Outcome::Failed)
                m_errors << QStringLiteral("%1 -> %2: %3")
                                .arg(task.source, QFileInfo(task.target).fileName(), runner->lastErrorLine());
            m_running.erase(std::find(m_running.begin(), m_running.end(), runner));
            runner->deleteLater();
            if (outcome == FfmpegRunner::Outcome::Succeeded && !m_stopped)
                check(task);
            else
                ended();
        }, Qt::QueuedConnection);
        const QFileInfo written(task.written);
        runner->start(m_ffmpeg, soundArguments(task.source, task.written), {written.path(), written.fileName()});
    }
    // done waits until no run is going and no check is pending, including the case where every
    // task was skipped.
    if (!isRunning())
        emit done(m_errors, m_stopped);
}

void SoundConversions::ended()
{
    if (!m_stopped) {
        next();
        return;
    }
    // After a stop, nothing new starts, and done follows the last run or check to end.
    if (!isRunning())
        emit done(m_errors, true);
}

void SoundConversions::check(const Task &task)
{
    // Decoding takes a while: on a thread of its own, the result queued back.
    ++m_checking;
    // The thread is kept in m_checks so that start or the destructor can join it.
    m_checks.emplace_back([this, task] {
        const QString problem = convertedSoundProblem(task.source, task.written, [this] { return m_cancel.load(); });
        QMetaObject::invokeMethod(this, [this, task, problem] {
            --m_checking;
            // Problems found after a stop are dropped, because the export is being abandoned
            // anyway.
            if (!problem.isEmpty() && !m_stopped)
                m_errors << QStringLiteral("%1 -> %2: %3").arg(task.source, QFileInfo(task.target).fileName(), problem);
            ended();
        }, Qt::QueuedConnection);
    });
}

// ---- the whole export ------------------------------------------------------------------------

WebExport::WebExport(QObject *parent)
    : QObject(parent), m_images(new ExportImages(this)), m_sounds(new SoundConversions(this))
{
    // The picture worker emits from other threads, so both signals are queued into this object's
    // thread.
    connect(m_images, &ExportImages::progress, this, &WebExport::progress, Qt::QueuedConnection);
    connect(m_images, &ExportImages::done, this, [this](const QStringList &errors, bool stopped, int written) {
        // The flag is cleared before partDone so that isRunning there sees this part as ended.
        m_picturesRunning = false;
        m_result.picturesWritten = written;
        partDone(errors, stopped);
    }, Qt::QueuedConnection);
    connect(m_sounds, &SoundConversions::done, this, [this](const QStringList &errors, bool stopped) {
        m_soundsRunning = false;
        partDone(errors, stopped);
    }, Qt::QueuedConnection);
}

WebExport::~WebExport()
{
    // The runs and the threads end before what they report to goes, and before the files they
    // write into are taken back.
    m_images->stop();
    m_images->wait();
    delete m_sounds; // waits for ffmpeg and the checks
    m_sounds = nullptr;
    m_output.reset();
}

bool WebExport::start(const ExportJob &job)
{
    auto output = std::make_unique<OutputSet>();
    // makeFolder may throw before anything starts. m_output is then left as it was, and no part is
    // running.
    output->makeFolder(job.names.outputDir);
    output->expect(job.names.page);
    m_output = std::move(output);
    m_result = {};
    m_job = std::make_shared<const ExportJob>(job);
    m_picturesRunning = true;
    m_images->start(m_job, m_output.get());
    // Read after start, which counted the pictures synchronously.
    m_result.picturesTotal = m_images->total();
    const bool haveFfmpeg = !job.ffmpeg.isEmpty() && QFileInfo(job.ffmpeg).isFile();
    if (haveFfmpeg) {
        m_soundsRunning = true;
        m_sounds->start(job, m_output.get());
    }
    return haveFfmpeg;
}

void WebExport::stop()
{
    m_images->stop();
    m_sounds->stop();
}

void WebExport::partDone(const QStringList &errors, bool stopped)
{
    m_result.errors += errors;
    m_result.stopped = m_result.stopped || stopped;
    // The first part to end only adds its errors; the second one goes on to finish the export.
    if (isRunning())
        return;
    // The writers name the files they write aside; the user knows them by their own names.
    for (QString &e : m_result.errors)
        e = m_output->shown(e);
    // Anything short of a complete, unstopped, error-free set of pictures throws the whole set
    // away.
    if (!m_result.stopped && m_result.errors.isEmpty() && m_result.picturesWritten == m_result.picturesTotal)
        putInPlace();
    else
        m_output->discard();
    // Read after commit or discard, so it reports what the export's end left in place.
    m_result.earlierFiles = m_output->replacesEarlier();
    emit finished(m_result);
}

void WebExport::putInPlace()
{
    try {
        // The texts are written only after every picture and sound is complete, and the commit
        // follows them. A failure in either step discards everything.
        writeExportTexts(m_job->data, m_job->names, *m_output);
        m_output->commit();
        m_result.pageWritten = true;
    } catch (const FileError &e) {
        m_result.errors << m_output->shown(e.fileName()) + QStringLiteral(": ") + e.reason();
        m_output->discard();
    } catch (const std::bad_alloc &) {
        m_result.errors << m_job->names.page + QStringLiteral(": ") + reasonText(Reason::NoMemoryToSave);
        m_output->discard();
    }
}

} // namespace quellin
