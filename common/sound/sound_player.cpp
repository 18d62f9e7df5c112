#include "sound_player.h"

#include "memory_budget.h"
#include "paths.h"
#include "sound_decoder.h"

#include <QAudioSink>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <list>
#include <mutex>

namespace {

// The decoded samples of one sound may take at most this (about six minutes of 48 kHz stereo
// in 32-bit floats), and never more than the memory budget.
constexpr qint64 kMaxSoundBytes = 128LL << 20;
// The cache keeps the sounds played last, up to this many bytes and this many files.
constexpr qint64 kCacheBytes = 64LL << 20;
constexpr int kCacheFiles = 32;
// What the sound system is handed ahead of the sound heard: enough to ride out a busy machine.
constexpr int kAheadUs = 250000;
// A stream that has played to its end stays open this long before it is closed, so that what
// the sound system still holds of it is heard.
constexpr int kLingerMs = 1000;
// Without an output device, the list is looked at again this often: the sound system
// reconnects to a server that comes (back) without always announcing its devices.
constexpr int kRecheckMs = 2000;
// A sound that the sound thread gets to later than this after it was asked for (the sound
// server stalled) is not played: it would come out of time.
constexpr qint64 kLateMs = 3000;
// At the application's end, the sound thread is given this long to close what it has open.
constexpr int kThreadEndMs = 2000;

QAudioFormat outputFormat(const QAudioDevice &device)
{
    QAudioFormat format = device.preferredFormat();
    if (!format.isValid() || format.sampleFormat() == QAudioFormat::Unknown) {
        format.setSampleRate(44100);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
    }
    return format;
}

QThread *theSoundThread = nullptr;

// At the process's end, before the sound system's own objects go: the thread may not work on
// them while they go. Should the sound system still hold it (its server stalled), those
// objects cannot go safely: the process ends at once, with its status, without them.
void endSoundThread(int status, void *)
{
    if (!SoundPlayer::finishSoundThread()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
}

// At the application object's end, before Qt Multimedia's own clean-up: the same. The status
// the program was about to return is not known there, so an end forced here is not reported
// as a success.
void endSoundThreadWithApplication()
{
    if (!SoundPlayer::finishSoundThread()) {
        std::fputs("the sound server held the sound thread at the end: the program ends at once\n", stderr);
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
}

// The thread of every player's part that talks to the sound system. It lives as long as the
// process: Qt Multimedia's connection to the sound server is made on it, and reconnects from
// it when the server goes.
QThread *soundThread()
{
    if (!theSoundThread) {
        theSoundThread = new QThread;
        theSoundThread->setObjectName(QStringLiteral("Sound"));
        // For a thread that the sound system holds from its first use on (nothing of it to
        // end yet, and Qt Multimedia's own end would wait for the thread); see start() for
        // the other case.
        on_exit(endSoundThread, nullptr);
        qAddPostRoutine(endSoundThreadWithApplication);
    }
    if (!theSoundThread->isRunning())
        theSoundThread->start();
    return theSoundThread;
}

} // namespace

// What a player shares with its part on the sound thread: the newest request, and the way
// back to the player while it lives.
struct SoundLink {
    std::atomic<quint64> latest{0};
    QMutex mutex;
    SoundPlayer *player = nullptr; // null once the player is going

    // Runs f(player) on the player's thread, unless the player has gone by then.
    template <typename F>
    void tell(F f)
    {
        QMutexLocker lock(&mutex);
        if (player)
            QMetaObject::invokeMethod(player, [p = player, f = std::move(f)] { f(p); }, Qt::QueuedConnection);
    }
};

// The player's side on the sound thread: decodes, caches and plays. Every request carries its
// number; one that is no longer the latest is dropped wherever it has got to.
class SoundOutput : public QObject
{
public:
    explicit SoundOutput(std::shared_ptr<SoundLink> link)
        : m_link(std::move(link)), m_buffer(new QBuffer(this)),
          m_end(new QTimer(this)), m_linger(new QTimer(this)), m_recheck(new QTimer(this))
    {
        m_recheck->setInterval(kRecheckMs);
        connect(m_recheck, &QTimer::timeout, this, &SoundOutput::refreshDevices);
        m_end->setSingleShot(true);
        m_linger->setSingleShot(true);
        connect(m_end, &QTimer::timeout, this, &SoundOutput::playedToTheEnd);
        connect(m_linger, &QTimer::timeout, this, &SoundOutput::closeStream);
    }

    ~SoundOutput() override { closeStream(); }

    // The first thing done on the sound thread: the list of devices, kept up to date from now on.
    void start()
    {
        auto *devices = new QMediaDevices(this);
        connect(devices, &QMediaDevices::audioOutputsChanged, this, &SoundOutput::refreshDevices);
        refreshDevices();
        // Registered again after the sound system's first use, so that it runs before what
        // that use registered to end it.
        static std::once_flag registered;
        std::call_once(registered, [] {
            on_exit(endSoundThread, nullptr);
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [] { qAddPostRoutine(endSoundThreadWithApplication); });
        });
    }

    void play(quint64 request, const QString &fileName, const QElapsedTimer &asked)
    {
        if (!isLatest(request))
            return;
        if (asked.elapsed() > kLateMs) {
            report(request, {});
            return;
        }
        // Another sound or the same again: what plays stops, and the new one starts from its
        // beginning on a new stream.
        closeStream();
        if (m_default.isNull()) {
            report(request, {}, true);
            return;
        }
        if (m_sinkFailed || !m_format.isValid() || m_default != m_device) {
            // A sink that the sound system has failed (its server went, say) is made anew.
            m_sink.reset();
            m_sinkFailed = false;
        }
        if (!m_format.isValid() || m_default != m_device) {
            m_device = m_default;
            m_format = outputFormat(m_device);
            m_cache.clear();
            m_cachedBytes = 0;
        }
        QString error;
        const QByteArray samples = samplesOf(fileName, request, &error);
        if (!isLatest(request))
            return;
        if (samples.isEmpty()) {
            report(request, error);
            return;
        }
        if (!m_sink) {
            m_sink = std::make_unique<QAudioSink>(m_device, m_format);
            connect(m_sink.get(), &QAudioSink::stateChanged, this, &SoundOutput::stateChanged);
        }
        // Asked for at every start: the sink keeps what the sound system granted the stream
        // before, and a sound server that adjusts latency grants a little less each time, until
        // the stream starves.
        m_sink->setBufferSize(m_format.bytesForDuration(kAheadUs));
        m_sink->setVolume(m_volume);
        m_buffer->setData(samples);
        m_buffer->open(QIODevice::ReadOnly);
        m_playing = request;
        m_lengthMs = samples.size() / m_format.bytesPerFrame() * 1000 / m_format.sampleRate();
        m_clock.start();
        // Should the sink never say that it has taken everything, the sound still ends.
        m_end->start(int(m_lengthMs) + 5000);
        m_sink->start(m_buffer);
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
            m_sinkFailed = true;
            closeStream();
            report(request, QStringLiteral("%1: the sound system did not take the sound").arg(fileName));
        }
    }

    void setVolume(double volume)
    {
        m_volume = volume;
        if (m_sink)
            m_sink->setVolume(volume);
    }

    void closeStream()
    {
        m_end->stop();
        m_linger->stop();
        m_playing = 0; // what the sink says while it stops concerns no request
        if (m_sink && m_sink->state() != QAudio::StoppedState)
            m_sink->stop();
        m_buffer->close();
        m_buffer->setData(QByteArray());
    }

private:
    bool isLatest(quint64 request) const { return m_link->latest.load() == request; }

    void report(quint64 request, const QString &error, bool noDevice = false)
    {
        m_link->tell([request, error, noDevice](SoundPlayer *player) { player->ended(request, error, noDevice); });
    }

    void refreshDevices()
    {
        // The first call waits here for the sound server, for as long as it takes to answer.
        const bool present = !QMediaDevices::audioOutputs().isEmpty();
        const bool had = !m_default.isNull();
        m_default = present ? QMediaDevices::defaultAudioOutput() : QAudioDevice();
        if (present)
            m_recheck->stop();
        else if (!m_recheck->isActive())
            m_recheck->start();
        if (present != had || !m_told) {
            m_told = true;
            m_link->tell([present](SoundPlayer *player) { player->devicesFound(present); });
        }
    }

    void stateChanged(QAudio::State state)
    {
        if (!m_playing)
            return;
        if (state == QAudio::IdleState && m_buffer->atEnd()) {
            // All handed over: the sound ends when its length has been heard.
            m_end->start(int(std::max<qint64>(0, m_lengthMs - m_clock.elapsed())));
        } else if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
            const quint64 request = m_playing;
            m_sinkFailed = true;
            closeStream();
            report(request, QStringLiteral("the sound system stopped the sound"));
        }
    }

    void playedToTheEnd()
    {
        if (!m_playing)
            return;
        const quint64 request = m_playing;
        m_playing = 0;
        m_linger->start(kLingerMs);
        report(request, {});
    }

    // The sound of fileName in the output's format, from the cache or decoded now (and then
    // kept); empty, with error set, when it cannot be had.
    QByteArray samplesOf(const QString &fileName, quint64 request, QString *error)
    {
        // One key for every spelling of the file, found as the file system finds it.
        const QString path = resolvedPath(fileName);
        const QFileInfo info(path);
        const QDateTime modified = info.lastModified();
        const qint64 size = info.size();
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if (it->path == path && it->modified == modified && it->size == size) {
                m_cache.splice(m_cache.begin(), m_cache, it);
                return m_cache.front().samples;
            }
        }
        DecodedSound decoded = decodeSound(path, m_format, std::min(kMaxSoundBytes, memoryBudget()),
                                           [this, request] { return !isLatest(request); });
        if (decoded.samples.isEmpty()) {
            *error = decoded.error;
            return {};
        }
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (it->path == path) {
                m_cachedBytes -= it->samples.size();
                it = m_cache.erase(it);
            } else {
                ++it;
            }
        }
        if (decoded.samples.size() <= kCacheBytes) {
            m_cache.push_front({path, modified, size, decoded.samples});
            m_cachedBytes += decoded.samples.size();
            while (m_cachedBytes > kCacheBytes || int(m_cache.size()) > kCacheFiles) {
                m_cachedBytes -= m_cache.back().samples.size();
                m_cache.pop_back();
            }
        }
        return decoded.samples;
    }

    struct Cached {
        QString path;
        QDateTime modified;
        qint64 size = 0;
        QByteArray samples;
    };

    std::shared_ptr<SoundLink> m_link;
    QAudioDevice m_default; // the system's default output now; null when there is none
    QAudioDevice m_device;  // the one m_format and the cache were made for
    QAudioFormat m_format;
    double m_volume = 1.0;
    std::unique_ptr<QAudioSink> m_sink;
    bool m_sinkFailed = false;
    QBuffer *m_buffer;
    QTimer *m_end;
    QTimer *m_linger;
    QTimer *m_recheck;
    bool m_told = false; // the player has heard of the devices
    quint64 m_playing = 0; // the request whose sound the sink plays
    qint64 m_lengthMs = 0;
    QElapsedTimer m_clock;
    std::list<Cached> m_cache; // the one played last first
    qint64 m_cachedBytes = 0;
};

void SoundPlayer::chooseBackend() {}

bool SoundPlayer::finishSoundThread()
{
    // Should the sound system hold the thread past kThreadEndMs, it is left where it waits.
    if (!theSoundThread)
        return true;
    theSoundThread->quit();
    return theSoundThread->wait(QDeadlineTimer(kThreadEndMs));
}

SoundPlayer::SoundPlayer(QObject *parent) : QObject(parent), m_link(std::make_shared<SoundLink>())
{
    m_link->player = this;
    m_output = new SoundOutput(m_link);
    m_output->moveToThread(soundThread());
    QMetaObject::invokeMethod(m_output, [output = m_output] { output->start(); }, Qt::QueuedConnection);
}

SoundPlayer::~SoundPlayer()
{
    {
        QMutexLocker lock(&m_link->mutex);
        m_link->player = nullptr;
    }
    // A decoding under way gives up; the stream closes as the output goes.
    m_link->latest.store(std::numeric_limits<quint64>::max());
    auto gone = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        m_output,
        [output = m_output, gone] {
            delete output;
            gone->release();
        },
        Qt::QueuedConnection);
    // Should the sound system hold the thread longer, the output goes whenever it lets go.
    if (theSoundThread->isRunning())
        gone->tryAcquire(1, kEndMs);
}

quint64 SoundPlayer::nextRequest()
{
    return m_link->latest.fetch_add(1) + 1;
}

void SoundPlayer::devicesFound(bool present)
{
    const Devices before = m_devices;
    m_devices = present ? Devices::Present : Devices::Absent;
    if (present && before != Devices::Present)
        m_toldSilent = false; // a device that goes again is told again
    if (!present && before == Devices::Present)
        stop();
}

void SoundPlayer::tellSilent()
{
    if (m_toldSilent)
        return;
    m_toldSilent = true;
    const QString text = QStringLiteral("No sound output device: sounds are not played.");
    std::fprintf(stderr, "%s\n", qPrintable(text));
    emit silent(text);
}

void SoundPlayer::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    QMetaObject::invokeMethod(m_output, [output = m_output, v = m_volume] { output->setVolume(v); }, Qt::QueuedConnection);
}

bool SoundPlayer::play(const QString &fileName)
{
    stop();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    if (m_devices == Devices::Absent) {
        tellSilent();
        return false;
    }
    m_error.clear();
    m_playing = true;
    const quint64 request = nextRequest();
    QElapsedTimer asked;
    asked.start();
    QMetaObject::invokeMethod(
        m_output, [output = m_output, request, fileName, asked] { output->play(request, fileName, asked); },
        Qt::QueuedConnection);
    return true;
}

void SoundPlayer::stop()
{
    nextRequest();
    m_playing = false;
    QMetaObject::invokeMethod(m_output, [output = m_output] { output->closeStream(); }, Qt::QueuedConnection);
}

void SoundPlayer::ended(quint64 request, const QString &error, bool noDevice)
{
    // What an older request reports comes too late: a newer one has replaced it.
    if (request != m_link->latest.load())
        return;
    m_playing = false;
    if (noDevice)
        tellSilent();
    else if (!error.isEmpty())
        m_error = error;
}
