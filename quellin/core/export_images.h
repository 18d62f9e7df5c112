#pragma once
// The export's two kinds of work, run side by side: the picture worker renders every cell
// picture on up to coreCount() threads from a job list it gets whole at the start, and the
// sound conversions run ffmpeg for every distinct sound, up to coreCount() at a time, each
// sound checked after its run. The export is finished when both are. Everything is written
// into an OutputSet and put in place only when all of it is complete.

#include "borders.h"
#include "output_set.h"
#include "web_export.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class FfmpegRunner;

namespace quellin {

// Everything an export reads, copied from the windows when it starts.
struct ExportJob {
    ProjectData data;
    ExportNames names;
    bool useBorder = false;
    Border border;  // the chosen border, when useBorder
    QString ffmpeg; // path of the ffmpeg program; empty or missing: no sounds
};

// Renders a cell from its source as the grid does (turn, crop, shift, fit) and lays the
// border over it; FileError (WrongFileType) when the picture cannot be read.
QImage renderExportCell(const QString &source, RenderSettings settings, int shiftHoriz, int shiftVert,
                        const Border *border);

class ExportImages : public QThread
{
    Q_OBJECT
public:
    explicit ExportImages(QObject *parent = nullptr);
    // Stops after the pictures in hand and joins the threads.
    ~ExportImages() override;

    // Starts rendering job's pictures into output (none may run).
    void start(std::shared_ptr<const ExportJob> job, OutputSet *output);
    void stop() { m_stop = true; }
    int total() const { return m_total; }

signals:
    // Queued to the owner's thread.
    void progress(int done, int total);
    // written: the pictures saved, out of total().
    void done(const QStringList &errors, bool stopped, int written);

protected:
    void run() override;

private:
    std::shared_ptr<const ExportJob> m_job;
    OutputSet *m_output = nullptr;
    std::atomic<bool> m_stop{false};
    int m_total = 0;
};

// Why the converted sound is no whole copy of its source: it (or its source) cannot be decoded,
// or it plays shorter than the source (by more than an encoder's rounding); empty when it is
// whole. Sounds of any length are measured. The reason is in the interface's language and names
// neither file (the caller's line does). stop is asked now and then; when it answers true the
// check gives up.
QString convertedSoundProblem(const QString &source, const QString &converted, const std::function<bool()> &stop = {});

// The ffmpeg runs of one export, on the owner's thread (each run is a process of its own).
class SoundConversions : public QObject
{
    Q_OBJECT
public:
    explicit SoundConversions(QObject *parent = nullptr);
    ~SoundConversions() override;

    // Starts the conversions of job's sounds into output; done() follows at once when there
    // are none. A conversion counts only when its sound, decoded, lasts as long as its source,
    // whatever ffmpeg's exit status.
    void start(const ExportJob &job, OutputSet *output);
    // Ends the runs going and the checks; the ones not started are dropped.
    void stop();
    bool isRunning() const { return !m_running.empty() || m_checking > 0; }

signals:
    void done(const QStringList &errors, bool stopped);

private:
    struct Task {
        QString source, target, written; // written: where ffmpeg writes target
    };
    void next();
    void check(const Task &task);
    void ended();

    QString m_ffmpeg;
    int m_checking = 0;
    std::atomic<bool> m_cancel{false};
    std::vector<std::thread> m_checks;
    std::vector<Task> m_tasks;
    size_t m_next = 0;
    std::vector<FfmpegRunner *> m_running;
    QStringList m_errors;
    bool m_stopped = false;
};

// One export: the pictures and the sounds side by side, then the style sheet, the script and
// the page, which name the pictures. Everything is written aside and put in place together
// only when every file is complete, the page last; a stopped or failed export leaves every
// file of an earlier export as it was, and removes the output folder when it made it.
class WebExport : public QObject
{
    Q_OBJECT
public:
    struct Result {
        QStringList errors; // one line per picture, sound or text that failed
        bool stopped = false;
        int picturesWritten = 0, picturesTotal = 0;
        bool pageWritten = false; // the export is in place: every file is this export's
        bool earlierFiles = false; // files of an earlier export were there (and are kept when not in place)
    };

    explicit WebExport(QObject *parent = nullptr);
    ~WebExport() override;

    // Makes the output folder (FileError when it cannot, and nothing runs), then starts the
    // pictures and, when job.ffmpeg names an existing file, the sounds. Returns false when
    // ffmpeg is missing (the pictures, and then the page, are made all the same).
    bool start(const ExportJob &job);
    void stop();
    bool isRunning() const { return m_picturesRunning || m_soundsRunning; }

signals:
    void progress(int done, int total);
    void finished(const WebExport::Result &result);

private:
    void partDone(const QStringList &errors, bool stopped);
    void putInPlace();

    ExportImages *m_images;
    SoundConversions *m_sounds;
    bool m_picturesRunning = false;
    bool m_soundsRunning = false;
    std::shared_ptr<const ExportJob> m_job;
    std::unique_ptr<OutputSet> m_output;
    Result m_result;
};

} // namespace quellin
