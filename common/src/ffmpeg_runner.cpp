#include "ffmpeg_runner.h"

#include "ordinary_file.h"
#include "toolkit_reasons.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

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

} // namespace

FfmpegRunner::FfmpegRunner(QObject *parent) : QObject(parent)
{
    m_stopTimer.setSingleShot(true);
    connect(&m_stopTimer, &QTimer::timeout, this, &FfmpegRunner::stopStep);
}

FfmpegRunner::~FfmpegRunner()
{
    if (m_process) {
        m_process->disconnect(this);
        if (isRunning() && m_process->state() != QProcess::NotRunning)
            stopAtOnce();
    }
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
    m_outcome = Outcome::Running;
    m_exitCode = 0;
    m_cancelling = false;
    m_killed = false;
    m_stopTimer.stop();
    m_refused = false;
    m_output = output;
    m_started = QDateTime::currentDateTime();
    m_lastError.clear();
    m_outLine.clear();
    m_errLine.clear();
    m_frames = 0;
    m_seconds = 0;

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
        if (!m_output.name.isEmpty() && !numberedNames(m_output.name)) {
            checkSaveTarget(output_folder(m_output).filePath(m_output.name));
        }
    } catch (const FileError &e) {
        m_lastError = e.fileName() + QStringLiteral(": ") + e.reason();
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
        m_stopTimer.stop();
        readProgress();
        readErrors();
        if (!m_errLine.trimmed().isEmpty())
            m_lastError = QString::fromLocal8Bit(m_errLine.trimmed());
        m_exitCode = code;
        if (m_cancelling) {
            takeBackUnfinished();
            end(Outcome::Cancelled);
        } else if (status == QProcess::NormalExit && code == 0) {
            // An exit status of 0 is not enough: on a full disk ffmpeg may leave its output
            // missing or empty and still end well.
            m_lastError = missingOutput();
            end(m_lastError.isEmpty() ? Outcome::Succeeded : Outcome::Failed);
        } else {
            if (m_lastError.isEmpty())
                m_lastError = status == QProcess::CrashExit ? reasonText(Reason::FfmpegCrashed)
                                                            : reasonText(Reason::FfmpegExitStatus).arg(code);
            end(Outcome::Failed);
        }
    });

    QStringList all = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                       QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-progress"),
                       QStringLiteral("pipe:1")};
    all += arguments;
    m_process->setProgram(program);
    m_process->setArguments(all);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->start(QIODevice::ReadOnly);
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
    if (m_process->state() == QProcess::NotRunning) {
        end(Outcome::Cancelled);
        return;
    }
    // ffmpeg takes SIGTERM as a request to stop: it finishes the packet it is writing, flushes
    // and closes its output, and exits. Its end (the process's finished signal) takes back the
    // unfinished files and ends the run; the timer kills it if it does not come.
    m_process->terminate();
    m_stopClock.start();
    m_stopTimer.start(kStopWaitMs);
}

void FfmpegRunner::stopStep()
{
    if (!isRunning() || !m_cancelling)
        return;
    if (!m_killed) {
        const qint64 left = kStopWaitMs - m_stopClock.elapsed();
        if (left > 0) {
            m_stopTimer.start(int(left));
            return;
        }
        m_killed = true;
        m_process->kill();
        m_stopClock.start();
        m_stopTimer.start(kKillWaitMs);
        return;
    }
    const qint64 left = kKillWaitMs - m_stopClock.elapsed();
    if (left > 0) {
        m_stopTimer.start(int(left));
        return;
    }
    // A killed process ends at once; one that is still not seen gone is given up on.
    takeBackUnfinished();
    end(Outcome::Cancelled);
}

void FfmpegRunner::stopAtOnce()
{
    m_stopTimer.stop();
    if (!m_cancelling) {
        m_cancelling = true;
        m_process->terminate();
        m_stopClock.start();
    }
    if (!m_killed) {
        const qint64 left = kStopWaitMs - m_stopClock.elapsed();
        if (left <= 0 || !m_process->waitForFinished(int(left))) {
            m_killed = true;
            m_process->kill();
            m_process->waitForFinished(kKillWaitMs);
        }
    } else {
        m_process->waitForFinished(int(std::max<qint64>(0, kKillWaitMs - m_stopClock.elapsed())));
    }
    takeBackUnfinished();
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

void FfmpegRunner::takeBackUnfinished()
{
    if (m_output.name.isEmpty())
        return;
    if (!numberedNames(m_output.name)) {
        // A single file: cut short by the cancel whether ffmpeg finished it or not.
        const QFileInfo file(output_folder(m_output).filePath(m_output.name));
        if (file.isFile() && file.lastModified() >= to_the_second(m_started))
            QFile::remove(file.filePath());
        return;
    }
    // A numbered series: the file with the highest number is the one written last. It is
    // whole unless ffmpeg was killed while writing it or had only created it.
    const QString newest = newestOfSeries();
    if (!newest.isEmpty() && (m_killed || QFileInfo(newest).size() == 0))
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
        if (m_process->state() == QProcess::NotRunning && m_outcome == Outcome::Running) {
            // The start itself failed; its error handler ends the run.
            m_process->waitForStarted(0);
            if (isRunning())
                return false;
            break;
        }
        m_process->waitForFinished(left < 0 ? 100 : int(std::min<qint64>(left, 100)));
        // No timer fires in here: the steps of a cancel that are due are taken here.
        if (isRunning() && m_cancelling)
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
