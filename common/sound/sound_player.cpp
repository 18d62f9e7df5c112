#include "sound_player.h"

#include "memory_budget.h"
#include "paths.h"
#include "sound_decoder.h"

#include <QAudioSink>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <list>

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

} // namespace

// The player's side on its own thread: decodes, caches and plays. Every request carries its
// number; one that is no longer the latest is dropped wherever it has got to.
class SoundOutput : public QObject
{
public:
    using Report = std::function<void(quint64 request, const QString &error)>;

    SoundOutput(std::shared_ptr<std::atomic<quint64>> latest, Report report)
        : m_latest(std::move(latest)), m_report(std::move(report)), m_buffer(new QBuffer(this)),
          m_end(new QTimer(this)), m_linger(new QTimer(this))
    {
        m_end->setSingleShot(true);
        m_linger->setSingleShot(true);
        connect(m_end, &QTimer::timeout, this, &SoundOutput::playedToTheEnd);
        connect(m_linger, &QTimer::timeout, this, &SoundOutput::closeStream);
    }

    ~SoundOutput() override { closeStream(); }

    void play(quint64 request, const QString &fileName, const QAudioDevice &device, double volume)
    {
        if (!isLatest(request))
            return;
        // Another sound or the same again: what plays stops, and the new one starts from its
        // beginning on a new stream.
        closeStream();
        if (!m_format.isValid() || device != m_device) {
            m_sink.reset();
            m_device = device;
            m_format = outputFormat(device);
            m_cache.clear();
            m_cachedBytes = 0;
        }
        QString error;
        const QByteArray samples = samplesOf(fileName, request, &error);
        if (!isLatest(request))
            return;
        if (samples.isEmpty()) {
            m_report(request, error);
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
        m_sink->setVolume(volume);
        m_buffer->setData(samples);
        m_buffer->open(QIODevice::ReadOnly);
        m_playing = request;
        m_lengthMs = samples.size() / m_format.bytesPerFrame() * 1000 / m_format.sampleRate();
        m_clock.start();
        // Should the sink never say that it has taken everything, the sound still ends.
        m_end->start(int(m_lengthMs) + 5000);
        m_sink->start(m_buffer);
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
            closeStream();
            m_report(request, QStringLiteral("%1: the sound system did not take the sound").arg(fileName));
        }
    }

    void setVolume(double volume)
    {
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
    bool isLatest(quint64 request) const { return m_latest->load() == request; }

    void stateChanged(QAudio::State state)
    {
        if (!m_playing)
            return;
        if (state == QAudio::IdleState && m_buffer->atEnd()) {
            // All handed over: the sound ends when its length has been heard.
            m_end->start(int(std::max<qint64>(0, m_lengthMs - m_clock.elapsed())));
        } else if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
            const quint64 request = m_playing;
            closeStream();
            m_report(request, QStringLiteral("the sound system stopped the sound"));
        }
    }

    void playedToTheEnd()
    {
        if (!m_playing)
            return;
        const quint64 request = m_playing;
        m_playing = 0;
        m_linger->start(kLingerMs);
        m_report(request, {});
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

    std::shared_ptr<std::atomic<quint64>> m_latest;
    Report m_report;
    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
    QBuffer *m_buffer;
    QTimer *m_end;
    QTimer *m_linger;
    quint64 m_playing = 0; // the request whose sound the sink plays
    qint64 m_lengthMs = 0;
    QElapsedTimer m_clock;
    std::list<Cached> m_cache; // the one played last first
    qint64 m_cachedBytes = 0;
};

void SoundPlayer::chooseBackend() {}

SoundPlayer::SoundPlayer(QObject *parent)
    : QObject(parent), m_latest(std::make_shared<std::atomic<quint64>>(0))
{
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("Sound"));
    m_output = new SoundOutput(m_latest, [this](quint64 request, const QString &error) {
        QMetaObject::invokeMethod(this, [this, request, error] { ended(request, error); }, Qt::QueuedConnection);
    });
    m_output->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_output, &QObject::deleteLater);
    m_thread->start();

    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &SoundPlayer::refreshDevices);
    refreshDevices();
}

SoundPlayer::~SoundPlayer()
{
    // A decoding under way gives up; the stream closes as the thread's objects go.
    m_latest->store(std::numeric_limits<quint64>::max());
    m_thread->quit();
    m_thread->wait();
}

quint64 SoundPlayer::nextRequest()
{
    return m_latest->fetch_add(1) + 1;
}

void SoundPlayer::refreshDevices()
{
    const bool had = m_hasDevice;
    m_hasDevice = !QMediaDevices::audioOutputs().isEmpty();
    if (m_hasDevice) {
        m_device = QMediaDevices::defaultAudioOutput();
        if (!had)
            m_toldSilent = false; // a device that goes again is told again
    } else {
        m_device = QAudioDevice();
        stop();
    }
}

void SoundPlayer::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    const double v = m_volume;
    QMetaObject::invokeMethod(m_output, [output = m_output, v] { output->setVolume(v); }, Qt::QueuedConnection);
}

bool SoundPlayer::play(const QString &fileName)
{
    stop();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    if (!m_hasDevice) {
        if (!m_toldSilent) {
            m_toldSilent = true;
            const QString text = QStringLiteral("No sound output device: sounds are not played.");
            std::fprintf(stderr, "%s\n", qPrintable(text));
            emit silent(text);
        }
        return false;
    }
    m_error.clear();
    m_playing = true;
    const quint64 request = nextRequest();
    QMetaObject::invokeMethod(
        m_output,
        [output = m_output, request, fileName, device = m_device, volume = m_volume] {
            output->play(request, fileName, device, volume);
        },
        Qt::QueuedConnection);
    return true;
}

void SoundPlayer::stop()
{
    nextRequest();
    m_playing = false;
    QMetaObject::invokeMethod(m_output, [output = m_output] { output->closeStream(); }, Qt::QueuedConnection);
}

void SoundPlayer::ended(quint64 request, const QString &error)
{
    // What an older request reports comes too late: a newer one has replaced it.
    if (request != m_latest->load())
        return;
    m_playing = false;
    if (!error.isEmpty())
        m_error = error;
}
