#include "ffmpeg_runner.h"

#include "ordinary_file.h"
#include "paths.h"
#include "toolkit_reasons.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Error output kept to find the last line, so that a chatty run cannot grow without end.
constexpr qsizetype kMaxLine = 64 * 1024;

void appendLimited(QByteArray &buffer, const QByteArray &more)
{
    buffer += more;
    if (buffer.size() > kMaxLine)
        buffer = buffer.right(kMaxLine);
}

// The names a numbered output name stands for ("pic%05d.bmp": "pic", digits, ".bmp"); nothing
// when name has no number field.
std::optional<QRegularExpression> numberedNames(const QString &name)
{
    static const QRegularExpression field(QStringLiteral("%0?\\d*d"));
    const QRegularExpressionMatch number = field.match(name);
    if (!number.hasMatch())
        return std::nullopt;
    auto literal = [](QString text) {
        return QRegularExpression::escape(text.replace(QLatin1String("%%"), QLatin1String("%")));
    };
    return QRegularExpression(QRegularExpression::anchoredPattern(literal(name.left(number.capturedStart()))
                                                                  + QStringLiteral("(\\d+)")
                                                                  + literal(name.mid(number.capturedEnd()))));
}

// The folder the output is written in: the current one when none is given.
QDir output_folder(const FfmpegRunner::Output &output)
{
    return QDir(output.folder.isEmpty() ? QStringLiteral(".") : output.folder);
}

// started to the whole second: files a run wrote are those modified since, as some file
// systems keep times to the second only.
QDateTime to_the_second(const QDateTime &started)
{
    return started.addMSecs(-started.time().msec());
}


// The processes alive (zombies aside) of the session session, by /proc: a run is its own
// session, so this finds its processes whether or not they left its process group; with
// groupOnly, those still in its process group (of the same number) alone.
QList<qint64> session_processes(qint64 session, bool groupOnly = false)
{
    QList<qint64> found;
    if (session <= 0)
        return found;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char stat[512];
        const ssize_t got = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (got <= 0)
            continue;
        stat[got] = '\0';
        // "pid (name) state ppid pgrp session ...": the name may hold anything, so the fields
        // are read after its last ')'.
        const char *close = std::strrchr(stat, ')');
        char state = 0;
        long parent = 0, group = 0, itsSession = 0;
        if (!close || std::sscanf(close + 1, " %c %ld %ld %ld", &state, &parent, &group, &itsSession) != 4)
            continue;
        if (itsSession == session && (!groupOnly || group == session) && state != 'Z' && state != 'X'
            && state != 'x')
            found << pid;
    }
    ::closedir(proc);
    std::sort(found.begin(), found.end());
    return found;
}

QString process_list(const QList<qint64> &pids)
{
    QStringList numbers;
    for (qint64 pid : pids)
        numbers << QString::number(pid);
    return numbers.join(QStringLiteral(", "));
}

// Runs given up on while a process of them was left, with what they were writing.
struct GivenUpRun {
    qint64 group;
    QString folder;
    QString name;
};

std::mutex given_up_mutex;
std::vector<GivenUpRun> given_up_runs;

QString folder_key(const FfmpegRunner::Output &output)
{
    return resolvedPath(output_folder(output).path());
}

// Why nothing may be written into folder while the processes left of a run given up on live;
// empty when none is left.
QString still_writing(qint64 group, const QString &folder)
{
    const QList<qint64> left = session_processes(group);
    return left.isEmpty() ? QString() : reasonText(Reason::FfmpegStillWriting).arg(process_list(left), folder);
}

} // namespace

FfmpegRunner::FfmpegRunner(QObject *parent) : QObject(parent)
{
    m_stopTimer.setSingleShot(true);
    connect(&m_stopTimer, &QTimer::timeout, this, &FfmpegRunner::stopStep);
    m_settleTimer.setSingleShot(true);
    connect(&m_settleTimer, &QTimer::timeout, this, &FfmpegRunner::settle);
}

FfmpegRunner::~FfmpegRunner()
{
    if (m_process)
        m_process->disconnect(this);
    if (isRunning() && !m_refused)
        stopAtOnce();
}

QString FfmpegRunner::earlierRunStillWriting(const Output &output)
{
    if (output.name.isEmpty())
        return {};
    const QString folder = folder_key(output);
    const bool series = numberedNames(output.name).has_value();
    const std::lock_guard lock(given_up_mutex);
    // Runs whose last process has gone no longer count.
    std::erase_if(given_up_runs, [](const GivenUpRun &run) { return session_processes(run.group).isEmpty(); });
    for (const GivenUpRun &run : given_up_runs) {
        if (run.folder == folder && (run.name == output.name || series || numberedNames(run.name)))
            return still_writing(run.group, folder);
    }
    return {};
}

QString FfmpegRunner::refusal(const QStringList &arguments, const Output &output)
{
    // ffmpeg reads its input files and writes a single output in place: an input that is no
    // ordinary file (a pipe would hold it for ever) and an output name that stands for a
    // device, a pipe or a folder are refused before it runs.
    try {
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            if (arguments[i - 1] != QLatin1String("-i"))
                continue;
            const QString &input = arguments[i];
            if (input.startsWith(QLatin1String("file:")))
                checkOrdinaryFile(input.mid(5));
            else if (input.startsWith(QLatin1Char('/')))
                checkOrdinaryFile(input);
        }
        if (!output.name.isEmpty() && !numberedNames(output.name))
            checkSaveTarget(output_folder(output).filePath(output.name));
    } catch (const FileError &e) {
        return e.fileName().isEmpty() ? e.reason() : e.fileName() + QStringLiteral(": ") + e.reason();
    }
    // A process of an earlier run, this runner's or another's, may still write there.
    return earlierRunStillWriting(output);
}

QString FfmpegRunner::fileArgument(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return QStringLiteral("file:") + path;
}

QString FfmpegRunner::numberedOutput(const QString &folder, const QString &numbered)
{
    QString escaped = folder;
    escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
    if (!escaped.isEmpty() && !escaped.endsWith(QLatin1Char('/')))
        escaped += QLatin1Char('/');
    return fileArgument(escaped + numbered);
}

bool FfmpegRunner::start(const QString &program, const QStringList &arguments, const Output &output)
{
    if (isRunning() || program.isEmpty())
        return false;
    delete m_process;
    m_process = new QProcess(this);
    m_group = 0;
    m_childEnded = false;
    m_exitStatus = QProcess::NormalExit;
    m_outcome = Outcome::Running;
    m_exitCode = 0;
    m_cancelling = false;
    m_killed = false;
    m_sweeping = false;
    m_stopTimer.stop();
    m_settleTimer.stop();
    m_refused = false;
    m_output = output;
    m_started = QDateTime::currentDateTime();
    m_lastError.clear();
    m_outLine.clear();
    m_errLine.clear();
    m_frames = 0;
    m_seconds = 0;

    m_lastError = refusal(arguments, output);
    if (!m_lastError.isEmpty()) {
        m_refused = true;
        // Ends this run only: one cancelled meanwhile and followed by a new start is not ended
        // by it (a refused start sets the flag again and ends with the same outcome).
        QMetaObject::invokeMethod(
            this, [this] { if (m_refused) end(Outcome::Failed); }, Qt::QueuedConnection);
        return true;
    }

    connect(m_process, &QProcess::readyReadStandardOutput, this, &FfmpegRunner::readProgress);
    connect(m_process, &QProcess::readyReadStandardError, this, &FfmpegRunner::readErrors);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_outcome != Outcome::Running)
            return;
        m_lastError = reasonText(Reason::ProgramCannotStart).arg(m_process->program(), m_process->errorString());
        end(Outcome::Failed);
    });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        readProgress();
        readErrors();
        m_childEnded = true;
        m_exitCode = code;
        m_exitStatus = status;
        settle();
    });

    QStringList all = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                       QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-progress"),
                       QStringLiteral("pipe:1")};
    all += arguments;
    m_process->setProgram(program);
    m_process->setArguments(all);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // A session, and so a process group, of its own: whatever ffmpeg (or a script in its place)
    // starts belongs to the run and is stopped with it. ffmpeg dies with this program (a crash,
    // a closed terminal) rather than writing on: the kernel kills it when the thread that started
    // it ends. That is the thread this runner lives in, whose events drive the run, so it
    // outlives the run (a run left going without it would be driven no more either). The death
    // may come before the request is made, which is then seen as a parent of another number.
    const pid_t self = ::getpid();
    m_process->setChildProcessModifier([self] {
        ::setsid();
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != self)
            ::_exit(127);
    });
    m_process->start(QIODevice::ReadOnly);
    m_group = m_process->processId();
    return true;
}

bool FfmpegRunner::isRunning() const
{
    return m_process && m_outcome == Outcome::Running;
}

void FfmpegRunner::cancel()
{
    if (!isRunning() || m_cancelling)
        return;
    m_cancelling = true;
    if (m_group <= 0 || (m_process->state() == QProcess::NotRunning && !m_childEnded)) {
        end(Outcome::Cancelled);
        return;
    }
    if (m_sweeping)
        return; // ffmpeg has ended, and what it left is being ended already
    // ffmpeg takes SIGTERM as a request to stop: it finishes the packet it is writing, flushes
    // and closes its output, and exits. Once no process of the run is left, the unfinished files
    // are taken back and the run ends; the timer kills the group if that does not come.
    signalRun(SIGTERM);
    m_stopClock.start();
    m_stopTimer.start(kStopWaitMs);
}

void FfmpegRunner::signalRun(int sig)
{
    if (m_group <= 0)
        return;
    // Until ffmpeg's process has made its session (just after it starts) it is not in its group
    // yet; it has started nothing then, and is not gone while QProcess still sees it running.
    if (::kill(pid_t(-m_group), sig) != 0 && errno == ESRCH && m_process && m_process->state() != QProcess::NotRunning)
        ::kill(pid_t(m_group), sig);
}

QList<qint64> FfmpegRunner::liveProcesses() const
{
    return session_processes(m_group);
}

void FfmpegRunner::settle()
{
    if (!isRunning() || !m_childEnded)
        return;
    if (!session_processes(m_group, true).isEmpty()) {
        // ffmpeg (or the script in its place) has ended, and what it left in its group is no part
        // of its work: that is ended as a cancel ends a run, and the run ends by how ffmpeg did.
        if (!m_cancelling && !m_sweeping) {
            m_sweeping = true;
            signalRun(SIGTERM);
            m_stopClock.start();
            m_stopTimer.start(kStopWaitMs);
        }
        m_settleTimer.start(100);
        return;
    }
    // A process that left the group but not the session is out of reach of the signals: a
    // cancelled run waits for it until the kill's wait is over; an ended one holds its files
    // while that process lives (see conclude).
    if (m_cancelling && !m_sweeping && !liveProcesses().isEmpty()) {
        m_settleTimer.start(100);
        return;
    }
    conclude();
}

void FfmpegRunner::conclude()
{
    m_stopTimer.stop();
    m_settleTimer.stop();
    if (!liveProcesses().isEmpty())
        holdOutput();
    readErrors();
    if (!m_errLine.trimmed().isEmpty())
        m_lastError = QString::fromLocal8Bit(m_errLine.trimmed());
    if (m_cancelling) {
        takeBackUnfinished(false);
        end(Outcome::Cancelled);
    } else if (m_exitStatus == QProcess::NormalExit && m_exitCode == 0) {
        // An exit status of 0 is not enough: on a full disk ffmpeg may leave its output
        // missing or empty and still end well.
        m_lastError = missingOutput();
        end(m_lastError.isEmpty() ? Outcome::Succeeded : Outcome::Failed);
    } else {
        if (m_lastError.isEmpty())
            m_lastError = m_exitStatus == QProcess::CrashExit ? reasonText(Reason::FfmpegCrashed)
                                                              : reasonText(Reason::FfmpegExitStatus).arg(m_exitCode);
        takeBackUnfinished(true);
        end(Outcome::Failed);
    }
}

void FfmpegRunner::holdOutput()
{
    if (m_output.name.isEmpty())
        return;
    const std::lock_guard lock(given_up_mutex);
    given_up_runs.push_back({m_group, folder_key(m_output), m_output.name});
}

void FfmpegRunner::giveUp(const QList<qint64> &left)
{
    m_stopTimer.stop();
    m_settleTimer.stop();
    holdOutput();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // ffmpeg's own process is among those left: its QProcess goes once it has ended, as
        // destroying it now would wait for that.
        m_process->disconnect(this);
        m_process->setParent(nullptr);
        connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
        m_process = nullptr;
    }
    takeBackUnfinished(true);
    m_lastError = reasonText(Reason::FfmpegOutlivedKill).arg(process_list(left));
}

void FfmpegRunner::stopStep()
{
    if (!isRunning() || !(m_cancelling || m_sweeping))
        return;
    if (!m_killed) {
        const qint64 left = kStopWaitMs - m_stopClock.elapsed();
        if (left > 0) {
            m_stopTimer.start(int(left));
            return;
        }
        m_killed = true;
        signalRun(SIGKILL);
        m_stopClock.start();
        m_stopTimer.start(kKillWaitMs);
        return;
    }
    const qint64 wait = kKillWaitMs - m_stopClock.elapsed();
    if (wait > 0) {
        m_stopTimer.start(int(wait));
        return;
    }
    const QList<qint64> left = liveProcesses();
    if (left.isEmpty() && !m_childEnded && m_process->state() != QProcess::NotRunning) {
        // ffmpeg's process is gone but not yet reaped: its end is at hand.
        m_process->waitForFinished(100);
        if (!isRunning())
            return;
    }
    // Once ffmpeg has ended by itself its files are whole: what it left behind and outlives the
    // kill only holds them while it lives (conclude), it takes nothing back.
    if (m_childEnded && (left.isEmpty() || m_sweeping)) {
        conclude();
        return;
    }
    giveUp(left.isEmpty() ? QList<qint64>{m_group} : left);
    end(Outcome::Failed);
}

void FfmpegRunner::stopAtOnce()
{
    m_stopTimer.stop();
    m_settleTimer.stop();
    if (!m_cancelling) {
        m_cancelling = true;
        signalRun(SIGTERM);
        m_stopClock.start();
    }
    // Waits up to msecs for every process of the run to have gone.
    auto gone = [this](qint64 msecs) {
        const QDeadlineTimer deadline(std::max<qint64>(0, msecs));
        for (;;) {
            const bool childLeft = m_process && m_process->state() != QProcess::NotRunning;
            if (!childLeft && liveProcesses().isEmpty())
                return true;
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                return false;
            if (childLeft)
                m_process->waitForFinished(int(std::min<qint64>(left, 50)));
            else
                QThread::msleep(std::min<qint64>(left, 20));
        }
    };
    if (!m_killed) {
        if (!gone(kStopWaitMs - m_stopClock.elapsed())) {
            m_killed = true;
            signalRun(SIGKILL);
            m_stopClock.start();
            gone(kKillWaitMs);
        }
    } else {
        gone(kKillWaitMs - m_stopClock.elapsed());
    }
    const QList<qint64> left = liveProcesses();
    if (!left.isEmpty() || (m_process && m_process->state() != QProcess::NotRunning))
        giveUp(left.isEmpty() ? QList<qint64>{m_group} : left);
    else
        takeBackUnfinished(false);
}

QString FfmpegRunner::newestOfSeries() const
{
    const std::optional<QRegularExpression> numbered = numberedNames(m_output.name);
    if (!numbered)
        return {};
    const QDateTime since = to_the_second(m_started);
    QString newest;
    qint64 newestNumber = -1;
    for (const QFileInfo &file : output_folder(m_output).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = numbered->match(file.fileName());
        if (!match.hasMatch() || file.lastModified() < since)
            continue;
        const qint64 number = match.captured(1).toLongLong();
        if (number > newestNumber) {
            newestNumber = number;
            newest = file.filePath();
        }
    }
    return newest;
}

void FfmpegRunner::takeBackUnfinished(bool failed)
{
    if (m_output.name.isEmpty())
        return;
    if (!numberedNames(m_output.name)) {
        // A single file: cut short by the cancel or the failure, whether ffmpeg finished it or
        // not.
        const QFileInfo file(output_folder(m_output).filePath(m_output.name));
        if (file.isFile() && file.lastModified() >= to_the_second(m_started))
            QFile::remove(file.filePath());
        return;
    }
    // A numbered series: the file with the highest number is the one written last. It is
    // whole unless ffmpeg was killed while writing it, had only created it, or failed (a full
    // disk cuts the file it writes short).
    // The kill cut ffmpeg short only when it ended by it: the kill may have come when it had
    // ended already, and found only what it left behind.
    const bool cutShort = m_killed
        && (!m_process || m_process->state() != QProcess::NotRunning || m_process->exitStatus() == QProcess::CrashExit);
    const QString newest = newestOfSeries();
    if (!newest.isEmpty() && (failed || cutShort || QFileInfo(newest).size() == 0))
        QFile::remove(newest);
}

QString FfmpegRunner::missingOutput() const
{
    if (m_output.name.isEmpty())
        return {};
    QString last;
    if (!numberedNames(m_output.name)) {
        last = output_folder(m_output).filePath(m_output.name);
    } else {
        // A series may end on an empty file.
        last = newestOfSeries();
        if (last.isEmpty())
            return {};
    }
    const QFileInfo file(last);
    if (!file.isFile())
        return reasonText(Reason::FfmpegWroteNothing).arg(file.fileName());
    if (file.size() == 0) {
        QFile::remove(last);
        return reasonText(Reason::FfmpegWroteEmptyFile).arg(file.fileName());
    }
    return {};
}

bool FfmpegRunner::waitForFinished(int msecs)
{
    if (!isRunning())
        return true;
    const QDeadlineTimer deadline = msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs);
    while (isRunning()) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        if (m_refused) {
            end(Outcome::Failed);
            break;
        }
        if (m_process->state() == QProcess::NotRunning && !m_childEnded) {
            // The start itself failed; its error handler ends the run.
            m_process->waitForStarted(0);
            if (isRunning())
                return false;
            break;
        }
        const int slice = left < 0 ? 50 : int(std::min<qint64>(left, 50));
        if (!m_childEnded)
            m_process->waitForFinished(slice);
        else
            QThread::msleep(slice);
        // No timer fires in here: the steps that are due are taken here.
        settle();
        if (isRunning() && (m_cancelling || m_sweeping))
            stopStep();
    }
    return true;
}

void FfmpegRunner::readProgress()
{
    if (!m_process)
        return;
    appendLimited(m_outLine, m_process->readAllStandardOutput());
    bool report = false;
    for (qsizetype eol; (eol = m_outLine.indexOf('\n')) >= 0;) {
        const QByteArray line = m_outLine.left(eol).trimmed();
        m_outLine.remove(0, eol + 1);
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        bool ok = false;
        if (key == "frame") {
            const qint64 frames = value.toLongLong(&ok);
            if (ok)
                m_frames = frames;
        } else if (key == "out_time_us") {
            const qint64 us = value.toLongLong(&ok);
            if (ok && us >= 0)
                m_seconds = double(us) / 1e6;
        } else if (key == "progress") {
            report = true;
        }
    }
    if (report)
        emit progress(m_frames, m_seconds);
}

void FfmpegRunner::readErrors()
{
    if (!m_process)
        return;
    appendLimited(m_errLine, m_process->readAllStandardError());
    // Keep the last complete non-empty line; the unfinished rest waits for more.
    for (qsizetype eol; (eol = m_errLine.indexOf('\n')) >= 0;) {
        const QByteArray line = m_errLine.left(eol).trimmed();
        m_errLine.remove(0, eol + 1);
        if (!line.isEmpty())
            m_lastError = QString::fromLocal8Bit(line);
    }
}

void FfmpegRunner::end(Outcome outcome)
{
    if (m_outcome != Outcome::Running)
        return;
    m_outcome = outcome;
    emit finished(outcome);
}
