#pragma once
// The export of a turn: N pictures resampled evenly from the M frames of the turn, each
// composed from its picture and its tuning values as the tuned preview composes it, stretched
// to the export size and written as folder/0001.jpg, 0002.jpg, ... (or PNG, BMP), with a
// viewer page made from the template beside the program.

#include "output_set.h"
#include "tuned_frame.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace brimora {

class TuningGrid;

enum ExportType { ExportJpeg, ExportPng, ExportBmp };

// The export dialog's ranges.
constexpr int kExportFramesMin = 1, kExportFramesMax = 1000;
constexpr int kExportSizeMin = 50, kExportSizeMax = 2000;

// The frame of the turn (0 .. m - 1) that job i (1 .. n) takes: (i - 1) * (m - 1) / (n - 1)
// in 64-bit integer division, 0 for n = 1 or m <= 1. The first job takes the first frame and
// the last job the last one.
int exportFrameOf(int i, int n, int m);

// "jpg", "png" or "bmp".
QString exportExtension(int type);
// folder/"%04i".ext of job i (1-based).
QString exportFileName(const QString &folder, int job, int type);

// A field's integer value (fallback when it holds none) held in lo .. hi.
int exportFieldValue(const QString &text, int fallback, int lo, int hi);

// The partner size that keeps the selection's proportions: value * partnerArea / area in 64
// bits, not held to the fields' range (only the field the user leaves is; a 3840 x 2160
// selection at width 2000 gives 1125, at height 2000 gives 3555), and no more than an int
// holds; nothing when area or partnerArea is 0 or below:
// a selection without an area has no proportions (the partner field is then left alone).
std::optional<int> proportionalSize(int value, int partnerArea, int area);

// What refuses an export size before anything is written or composed.
enum class ExportSizeProblem {
    None,
    NoPictures, // a side below 1
    OverFormat, // a side longer than the picture type holds (exportMaxSide)
    OverMemory, // the picture and the crop's kTunedFramesKept frames together over the memory budget
};
// The widest and highest picture of the type: 65500 for JPEG, the picture readers' limit for
// PNG and BMP.
int exportMaxSide(int type);
// Whether pictures of width x height can be exported as type while frames of crop (empty: each
// frame's own size, known only as it is read) are tuned beside them.
ExportSizeProblem exportSizeProblem(int type, int width, int height, QSize crop);

// One job: the picture and the tuning values of its frame.
struct ExportJob {
    QString path;
    FrameTexts texts;
};

// The jobs of an export of n pictures of the turn of frames first .. first + grid rows - 1
// of pictures, each with its tuning grid row.
std::vector<ExportJob> exportJobs(int n, const QStringList &pictures, int first, const TuningGrid &grid);

// Everything an export reads, copied when it starts.
struct ExportPlan {
    std::vector<ExportJob> jobs;
    int rotation = 0;
    QRect crop;              // in the turned picture
    bool wholeFrame = false; // no crop and no source picture shown: each frame's own size
    quint32 background = 0;
    int width = 200, height = 200; // the export size, 1 or more
    int type = ExportJpeg;
    int quality = 90;
    QString folder;
};

// Composes job's picture, read and turned by the plan's rotation (loadTurnPicture), as the
// plan says into out (export size, 24-bit); an empty or impossible crop gives the background
// alone. std::bad_alloc when out cannot be had. When stop is given and becomes true, the
// composition ends early and returns false, out holding part of the picture.
bool composeExportPicture(const ExportJob &job, const ExportPlan &plan, const QImage &turned, QImage &out,
                          const std::atomic<bool> *stop = nullptr);

// The viewer page's placeholders with their values: the frame count, the picture type ("jpg"
// or "png") and the integer width and height.
std::vector<std::pair<QString, QString>> viewerPageValues(int n, int type, int width, int height);

// Writes folder/index.html from the template templateFile into output, to be put in place after
// the pictures; FileError naming the file that failed.
void writeViewerPage(const QString &templateFile, const QString &folder, int n, int type, int width, int height,
                     OutputSet &output);

// The export worker: one thread goes through the plan's jobs in order, the next few pictures
// read ahead (each on a thread of its own) while the current one is composed and written. It
// never waits for the window: progress and the end reach it through queued calls on the
// context's thread. Everything is written into the export's OutputSet and put in place only when
// every picture is, the page last: a picture that cannot be read or written, or a stop, ends the
// export and leaves every file of an earlier export as it was.
class ExportPicture : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Finished, Stopped, Failed };

    explicit ExportPicture(QObject *context);
    // Stops and joins a running export.
    ~ExportPicture() override;

    // Starts an export of plan into output, which may hold the page already (a running one is
    // stopped and joined first; what it had still to report is dropped).
    void start(ExportPlan plan, std::unique_ptr<OutputSet> output);
    // The export ends after the picture being written; nothing of it is put in place.
    void stop() { m_stop.store(true); }
    // Stops and waits for the thread.
    void join();
    bool isRunning() const { return m_running.load(); }

    // Window thread: a picture was written (done of the plan's jobs), with a small copy of it.
    std::function<void(int done, const QString &file, const QImage &preview)> onProgress;
    // Window thread: the export ended; message names the file that failed.
    std::function<void(Outcome outcome, const QString &message)> onEnd;

private:
    void run(const ExportPlan &plan, OutputSet &output, quint64 runNumber);

    QObject *m_context;
    quint64 m_runNumber = 0; // window thread: the latest start's; reports of others are dropped
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

} // namespace brimora
