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
// Every run is a process group (and session) of its own: ffmpeg, or a script in its place and
// whatever it starts. The stop request and the kill go to the whole group, and a run ends (with
// finished()) only when no process of its group is left, so nothing of an ended run writes on.
// Once ffmpeg itself has ended, what it left in its group (a script's "sleep") is no part of its
// work: it is ended as a cancel ends a run, and the run ends by how ffmpeg did. ffmpeg is killed
// when the program dies (a crash, its terminal closed) rather than writing on.
//
// A run told what it writes (Output) takes back what a cancel or a failure leaves unfinished:
// cancelling asks ffmpeg to stop, which lets it finish the file it is writing and end its output
// properly; only when it does not end within a short wait is it killed, and then the newest file
// of the series, which it may have been writing, is removed (as is an empty newest file in any
// case). A failed run removes the newest file of its series too, which a full disk or an error
// may have cut short. A single output file of a cancelled or failed run is removed. The wait runs
// on a timer: cancel() returns at once and the run ends, with finished(), when ffmpeg has gone. A
// run that ends with status 0 but leaves its single output file missing or empty (or the last of
// a series empty) has Failed.
//
// A process of the run still there when the kill's wait is over (one stuck in the kernel, or one
// that left the group) ends a cancelled run as Failed, saying so; one that left the group of a
// run that ended by itself is left to go on. Until that process has gone, no run of this program
// starts over the files that run was writing; files elsewhere are free.

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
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
    // ordinary file, a single output whose name belongs to a device, a pipe or a folder, or an
    // output an earlier run given up on may still write (see earlierRunStillWriting).
    bool start(const QString &program, const QStringList &arguments, const Output &output = {});
    bool isRunning() const;
    // True from cancel() until the run has ended.
    bool isCancelling() const { return isRunning() && m_cancelling; }
    // Ends the run going (if any) and returns at once: asks the run's processes to stop and,
    // when they have not all ended within kStopWaitMs, kills them. When they have gone, what they
    // left unfinished is taken back (see above) and the run ends as Cancelled with finished();
    // when one is still there kKillWaitMs after the kill, the run ends as Failed. Until then the
    // run is still going (isRunning()), so nothing new starts over the files it may be writing; a
    // second cancel() changes nothing.
    void cancel();
    static constexpr int kStopWaitMs = 3000;
    // How long killed processes may take to be seen gone before the run is given up on.
    static constexpr int kKillWaitMs = 5000;
    // Why start() would refuse arguments and output now (the message the refused run ends
    // with); empty when it would start them. A caller that clears the output's folder first
    // asks this before, so that nothing goes for a run that is refused.
    static QString refusal(const QStringList &arguments, const Output &output);
    // Why output may not be written now: a run given up on (a process of it outlived the kill)
    // may still write those files (the same file, or any file of the folder when either is a
    // numbered series). Empty when no such process is left.
    static QString earlierRunStillWriting(const Output &output);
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
    // Sends sig to every process of the run's group.
    void signalRun(int sig);
    // The processes of the run still alive (zombies aside): its group and any that left the
    // group but not the session.
    QList<qint64> liveProcesses() const;
    // Once ffmpeg itself has ended: ends the run when no process of its group is left (and, for
    // a cancelled run, none that left the group), otherwise ends what is left in the group and
    // looks again a moment later.
    void settle();
    // Ends the run by how ffmpeg ended, once no process of its group is left; one that left the
    // group holds the run's files.
    void conclude();
    // Keeps new runs off this run's files while a process of it is left.
    void holdOutput();
    // Ends a run of which a process outlived the kill as Failed; no run starts over its files
    // while that process is there.
    void giveUp(const QList<qint64> &left);
    // The next step of a cancel whose time has come: the kill once kStopWaitMs have passed
    // since the stop request, the end of the run once the killed processes have had kKillWaitMs.
    void stopStep();
    // The destructor's end of a run: waits what is left of kStopWaitMs for the run to stop,
    // kills it if it has not, and takes back what it left unfinished (without signals); a
    // process still left after the kill's wait holds the run's files as giveUp says.
    void stopAtOnce();
    // The file of a numbered output series with the highest number that this run wrote; empty
    // when there is none (or the output is a single file).
    QString newestOfSeries() const;
    // Why a run that ended well did not give its output: the single file missing or empty, or
    // the last file of a series empty (removed then); empty when the output is there.
    QString missingOutput() const;
    // Removes what the cancelled or failed run left unfinished in m_output.
    void takeBackUnfinished(bool failed);

    QProcess *m_process = nullptr;
    qint64 m_group = 0; // the run's process group and session: ffmpeg's process number
    bool m_childEnded = false;
    QProcess::ExitStatus m_exitStatus = QProcess::NormalExit;
    Outcome m_outcome = Outcome::Running;
    int m_exitCode = 0;
    bool m_cancelling = false;
    bool m_killed = false;
    bool m_sweeping = false; // ffmpeg has ended; what it left in its group is being ended
    QElapsedTimer m_stopClock; // since the stop request, then since the kill
    QTimer m_stopTimer;
    QTimer m_settleTimer;
    bool m_refused = false; // a file was refused before the start: the run ends as Failed
    Output m_output;
    QDateTime m_started;
    QString m_lastError;
    QByteArray m_outLine, m_errLine;
    qint64 m_frames = 0;
    double m_seconds = 0;
};
