#pragma once
// Running the outside ffmpeg program: frames of a video written as numbered pictures, sounds
// converted. One run at a time, from an argument list (never through a shell, so quotes, "$"
// or backticks in a file name are only characters of that name), with progress, cancel, the
// exit status and ffmpeg's last error line.
//
// Every run starts with "-nostdin -hide_banner -nostats -loglevel error -progress pipe:1"
// before the caller's arguments: ffmpeg never waits for a key, writes only errors to its error
// stream (the last of them is what a failure reports) and its progress, as key=value lines,
// to the output stream this runner reads.
//
// A run told what it writes (Output) takes back what a cancel leaves unfinished: cancelling asks
// ffmpeg to stop, which lets it finish the file it is writing and end its output properly;
// only when it does not end within a short wait is it killed, and then the newest file of the
// series, which it may have been writing, is removed (as is an empty newest file in any case).
// A single output file, cut short by the cancel, is removed. The wait runs on a timer: cancel()
// returns at once and the run ends, with finished(), when ffmpeg has gone. A run that ends with
// status 0 but leaves its single output file missing or empty (or the last of a series empty)
// has Failed.

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

class FfmpegRunner : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Running,   // started, not ended yet (or never started)
        Succeeded, // ffmpeg ended with exit status 0
        Failed,    // it ended with another status, crashed or could not be started
        Cancelled, // cancel() ended it
    };
    Q_ENUM(Outcome)

    // What a run writes: files in folder named name, numbered when name holds a number field as
    // numberedOutput takes it ("%5d.jpg", "pic%05d.bmp"), otherwise a single file.
    struct Output {
        QString folder;
        QString name;
    };

    explicit FfmpegRunner(QObject *parent = nullptr);
    // A run still going is ended as cancel ends it, without signals; here the wait for ffmpeg to
    // stop (what is left of kStopWaitMs) is spent before this returns.
    ~FfmpegRunner() override;

    // A path ffmpeg takes as a file and nothing else: an absolute path as it stands, a
    // relative one after "file:" (so "-x.mp4" is no option and "pipe:1" or "http:x" no
    // protocol).
    static QString fileArgument(const QString &path);
    // The output pattern folder/numbered (such as "%5d.jpg") with every "%" of the folder
    // doubled, so ffmpeg numbers the file name and leaves the folder as it is; made safe as
    // fileArgument does.
    static QString numberedOutput(const QString &folder, const QString &numbered);

    // Starts program with the fixed options above and arguments, which write output (if
    // given). False, with nothing started, while a run is going or when program is empty; a
    // program that cannot be started ends the run as Failed with a message naming it
    // (finished is emitted), as does an input file ("-i" followed by a path) that is no
    // ordinary file or a single output whose name belongs to a device, a pipe or a folder.
    bool start(const QString &program, const QStringList &arguments, const Output &output = {});
    bool isRunning() const;
    // True from cancel() until the run has ended.
    bool isCancelling() const { return isRunning() && m_cancelling; }
    // Ends the run going (if any) and returns at once: asks ffmpeg to stop and, when it has not
    // ended within kStopWaitMs, kills it. When it has gone, what it left unfinished is taken back
    // (see above) and the run ends as Cancelled with finished(). Until then the run is still
    // going (isRunning()), so nothing new starts over the files it may be writing; a second
    // cancel() changes nothing.
    void cancel();
    static constexpr int kStopWaitMs = 3000;
    // How long a killed process may take to be seen gone before the run ends all the same.
    static constexpr int kKillWaitMs = 5000;
    // Waits (running the process's events, and the kill of a cancelled run when its wait is
    // over) until the run ends or msecs pass (-1: no limit); true when it has ended.
    bool waitForFinished(int msecs = -1);

    Outcome outcome() const { return m_outcome; }
    int exitCode() const { return m_exitCode; }
    // The last non-empty line ffmpeg wrote to its error stream, or why it could not start or
    // how it ended when it wrote none; empty after a success.
    QString lastErrorLine() const { return m_lastError; }
    // The frame count of the last progress report (0 before any).
    qint64 framesDone() const { return m_frames; }

signals:
    // A progress report: frames written so far and the time reached in the input, in
    // seconds.
    void progress(qint64 frames, double seconds);
    void finished(FfmpegRunner::Outcome outcome);

private:
    void readProgress();
    void readErrors();
    void end(Outcome outcome);
    // The next step of a cancel whose time has come: the kill once kStopWaitMs have passed
    // since the stop request, the end of the run once a killed process has had kKillWaitMs.
    void stopStep();
    // The destructor's end of a run: waits what is left of kStopWaitMs for the process to stop,
    // kills it if it has not, and takes back what it left unfinished (without signals).
    void stopAtOnce();
    // The file of a numbered output series with the highest number that this run wrote; empty
    // when there is none (or the output is a single file).
    QString newestOfSeries() const;
    // Why a run that ended well did not give its output: the single file missing or empty, or
    // the last file of a series empty (removed then); empty when the output is there.
    QString missingOutput() const;
    // Removes what the cancelled run left unfinished in m_output.
    void takeBackUnfinished();

    QProcess *m_process = nullptr;
    Outcome m_outcome = Outcome::Running;
    int m_exitCode = 0;
    bool m_cancelling = false;
    bool m_killed = false;
    QElapsedTimer m_stopClock; // since the stop request, then since the kill
    QTimer m_stopTimer;
    bool m_refused = false; // a file was refused before the start: the run ends as Failed
    Output m_output;
    QDateTime m_started;
    QString m_lastError;
    QByteArray m_outLine, m_errLine;
    qint64 m_frames = 0;
    double m_seconds = 0;
};
