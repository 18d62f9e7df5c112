#include "export_images.h"

#include "ffmpeg_runner.h"
#include "ordinary_file.h"
#include "picture_files.h"
#include "row_bands.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <thread>

namespace quellin {

QImage renderExportCell(const QString &source, RenderSettings settings, int shiftHoriz, int shiftVert,
                        const Border *border)
{
    QImage face = renderCellFile(source, settings, shiftHoriz, shiftVert);
    if (border)
        bitmapSetBorder(face, border->picture, border->mask);
    return face;
}

// ---- pictures --------------------------------------------------------------------------------

ExportImages::ExportImages(QObject *parent) : QThread(parent) {}

ExportImages::~ExportImages()
{
    m_stop = true;
    wait();
}

void ExportImages::start(std::shared_ptr<const ExportJob> job)
{
    m_job = std::move(job);
    m_stop = false;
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
                save_bitmap(face, p.target, false, quality, pngLevel);
                ++written;
            } catch (const std::bad_alloc &) {
                error = p.source + QStringLiteral(": ") + reasonText(Reason::NoMemoryForThisPicture);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            if (!error.isEmpty()) {
                std::lock_guard lock(errorsMutex);
                errors << error;
            }
            emit progress(doneCount.fetch_add(1) + 1, int(pictures.size()));
        }
    };
    const int threads = std::clamp(coreCount(), 1, std::max(1, int(pictures.size())));
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &t : helpers)
        t.join();
    emit done(errors, m_stop.load(), written.load());
}

// ---- sounds ----------------------------------------------------------------------------------

SoundConversions::SoundConversions(QObject *parent) : QObject(parent) {}

SoundConversions::~SoundConversions()
{
    stop();
}

void SoundConversions::start(const ExportJob &job)
{
    m_ffmpeg = job.ffmpeg;
    m_tasks.clear();
    m_next = 0;
    m_errors.clear();
    m_stopped = false;
    for (const ExportSound &s : exportSounds(job.data)) {
        const QString base = job.names.outputDir + QLatin1Char('/') + exportNumber(s.index);
        m_tasks.push_back({s.source, base + QStringLiteral(".ogg")});
        m_tasks.push_back({s.source, base + QStringLiteral(".mp3")});
    }
    next();
}

void SoundConversions::stop()
{
    m_stopped = true;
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
            continue;
        }
        auto *runner = new FfmpegRunner(this);
        m_running.push_back(runner);
        connect(runner, &FfmpegRunner::finished, this, [this, runner, task](FfmpegRunner::Outcome outcome) {
            if (outcome == FfmpegRunner::Outcome::Failed)
                m_errors << QStringLiteral("%1 -> %2: %3")
                                .arg(task.source, QFileInfo(task.target).fileName(), runner->lastErrorLine());
            m_running.erase(std::find(m_running.begin(), m_running.end(), runner));
            runner->deleteLater();
            if (m_stopped) {
                if (m_running.empty())
                    emit done(m_errors, true);
                return;
            }
            next();
        }, Qt::QueuedConnection);
        const QFileInfo target(task.target);
        runner->start(m_ffmpeg, soundArguments(task.source, task.target), {target.path(), target.fileName()});
    }
    if (m_running.empty())
        emit done(m_errors, m_stopped);
}

// ---- the whole export ------------------------------------------------------------------------

WebExport::WebExport(QObject *parent)
    : QObject(parent), m_images(new ExportImages(this)), m_sounds(new SoundConversions(this))
{
    connect(m_images, &ExportImages::progress, this, &WebExport::progress, Qt::QueuedConnection);
    connect(m_images, &ExportImages::done, this, [this](const QStringList &errors, bool stopped, int written) {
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
    // The runs and the threads end before what they report to goes.
    m_images->stop();
    m_images->wait();
    m_sounds->stop();
}

bool WebExport::start(const ExportJob &job)
{
    if (!QDir().mkpath(job.names.outputDir))
        throw FileError(job.names.outputDir, reasonText(Reason::FolderCannotBeCreated));
    m_result = {};
    m_job = std::make_shared<const ExportJob>(job);
    m_picturesRunning = true;
    m_images->start(m_job);
    m_result.picturesTotal = m_images->total();
    const bool haveFfmpeg = !job.ffmpeg.isEmpty() && QFileInfo(job.ffmpeg).isFile();
    if (haveFfmpeg) {
        m_soundsRunning = true;
        m_sounds->start(job);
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
    if (isRunning())
        return;
    if (!m_result.stopped && m_result.picturesWritten == m_result.picturesTotal)
        writeTexts();
    emit finished(m_result);
}

void WebExport::writeTexts()
{
    try {
        writeExportTexts(m_job->data, m_job->names);
        m_result.pageWritten = true;
    } catch (const std::exception &e) {
        m_result.errors << QString::fromUtf8(e.what());
    }
}

} // namespace quellin
