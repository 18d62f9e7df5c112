#include "sound_decoder.h"

#include "paths.h"
#include "toolkit_reasons.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct FormatCloser {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct ResamplerFreer {
    void operator()(SwrContext *s) const { swr_free(&s); }
};

// The library's reason; the system's own ones (a missing file, no access) in the interface's
// language.
QString ffmpegText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return systemReason(QString::fromUtf8(text));
}

AVSampleFormat sampleFormatOf(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
        return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
        return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
        return AV_SAMPLE_FMT_FLT;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

// Turns decoded frames into the output format and gathers them, within the size allowed.
class Gatherer
{
public:
    Gatherer(const QAudioFormat &format, qint64 maxBytes) : m_format(format), m_maxBytes(maxBytes)
    {
        av_channel_layout_default(&m_layout, format.channelCount());
    }
    ~Gatherer() { av_channel_layout_uninit(&m_layout); }

    // Converts frame (nullptr: what the converter still holds); false with error set when the
    // sound does not fit or cannot be converted.
    bool add(const AVFrame *frame)
    {
        if (frame && !m_resampler && !open(frame))
            return false;
        if (!m_resampler)
            return true;
        const int inSamples = frame ? frame->nb_samples : 0;
        const int room = swr_get_out_samples(m_resampler.get(), inSamples);
        if (room < 0)
            return fail(reasonText(Reason::SoundCannotBeConverted).arg(ffmpegText(room)));
        const qint64 frameBytes = m_format.bytesPerFrame();
        if (m_samples.size() + qint64(room) * frameBytes > m_maxBytes)
            return fail(reasonText(Reason::SoundTooLongForMemory));
        const qsizetype old = m_samples.size();
        m_samples.resize(old + qsizetype(room * frameBytes));
        auto *out = reinterpret_cast<uint8_t *>(m_samples.data() + old);
        const int made = swr_convert(m_resampler.get(), &out, room,
                                     frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr, inSamples);
        if (made < 0) {
            m_samples.resize(old);
            return fail(reasonText(Reason::SoundCannotBeConverted).arg(ffmpegText(made)));
        }
        m_samples.resize(old + qsizetype(made * frameBytes));
        return true;
    }

    QByteArray take() { return std::move(m_samples); }
    QString error() const { return m_error; }

private:
    bool open(const AVFrame *frame)
    {
        AVChannelLayout in = {};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0)
            av_channel_layout_default(&in, std::max(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        SwrContext *made = nullptr;
        int status = swr_alloc_set_opts2(&made, &m_layout, sampleFormatOf(m_format.sampleFormat()),
                                               m_format.sampleRate(), &in, AVSampleFormat(frame->format),
                                               frame->sample_rate, 0, nullptr);
        const int inChannels = in.nb_channels;
        av_channel_layout_uninit(&in);
        m_resampler.reset(made);
        if (status >= 0 && m_resampler && inChannels == 1 && m_layout.nb_channels > 1) {
            // A mono sound sounds on every channel at its own level (the converter's own
            // mixing would lower it by 3 dB).
            const std::vector<double> matrix(size_t(m_layout.nb_channels), 1.0);
            status = swr_set_matrix(m_resampler.get(), matrix.data(), 1);
        }
        if (status < 0 || !m_resampler || (swr_init(m_resampler.get())) < 0) {
            m_resampler.reset();
            return fail(reasonText(Reason::SoundNotConvertibleToOutput));
        }
        return true;
    }

    bool fail(const QString &text)
    {
        m_error = text;
        m_samples.clear();
        return false;
    }

    QAudioFormat m_format;
    qint64 m_maxBytes;
    AVChannelLayout m_layout = {};
    std::unique_ptr<SwrContext, ResamplerFreer> m_resampler;
    QByteArray m_samples;
    QString m_error;
};

// Decodes the best sound stream of fileName to its end, handing every decoded frame to take
// (nullptr once at the end: what take still holds), which answers why it cannot go on, or
// nothing. The reason the decoding failed (a file without sound among them), empty when it came
// to the end. stop, when given, is asked now and then.
QString decodeFrames(const QString &fileName, const std::function<bool()> &stop,
                     const std::function<QString(const AVFrame *)> &take)
{
    const auto stopped = [&stop] { return stop && stop(); };
    const auto unreadable = [](int status) { return reasonText(Reason::SoundCannotBeRead).arg(ffmpegText(status)); };
    // The libraries' warnings (such as the padding an MP3 encoder leaves) would fill the
    // program's error output at every sound; errors still show.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    });

    // "file:" keeps a name such as "pipe:0" or "http:x" a file name.
    const QByteArray url = "file:" + resolvedPath(fileName).toUtf8();
    AVFormatContext *opened = nullptr;
    int status = avformat_open_input(&opened, url.constData(), nullptr, nullptr);
    if (status < 0)
        return unreadable(status);
    std::unique_ptr<AVFormatContext, FormatCloser> input(opened);
    status = avformat_find_stream_info(input.get(), nullptr);
    if (status < 0)
        return unreadable(status);
    const AVCodec *codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return reasonText(Reason::SoundNone);
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return reasonText(Reason::SoundNoMemory);
    if ((status = avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar)) < 0
        || (status = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return unreadable(status);

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return reasonText(Reason::SoundNoMemory);

    qint64 decodedSamples = 0;
    QString refused; // take's reason
    // Every frame the decoder has ready; false when take refused one or the decoder broke.
    const auto drain = [&]() -> bool {
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0) {
                status = got;
                return false;
            }
            decodedSamples += std::max(0, frame->nb_samples);
            refused = take(frame.get());
            av_frame_unref(frame.get());
            if (!refused.isEmpty())
                return false;
        }
    };
    bool ok = true;
    while (ok && !stopped()) {
        status = av_read_frame(input.get(), packet.get());
        if (status == AVERROR_EOF)
            break;
        if (status < 0) {
            ok = false;
            break;
        }
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            // A damaged packet is passed over, as players do; the rest of the sound plays.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                status = sent;
                ok = false;
            }
        }
        av_packet_unref(packet.get());
        if (ok)
            ok = drain();
    }
    if (stopped())
        return reasonText(Reason::SoundDecodingGivenUp);
    if (ok) {
        avcodec_send_packet(decoder.get(), nullptr);
        ok = drain();
        if (ok)
            refused = take(nullptr);
        ok = ok && refused.isEmpty();
    }
    if (!ok)
        return refused.isEmpty() ? unreadable(status) : refused;
    if (decodedSamples == 0)
        return reasonText(Reason::SoundNone);
    return {};
}

} // namespace

DecodedSound decodeSound(const QString &fileName, const QAudioFormat &format, qint64 maxBytes,
                         const std::function<bool()> &stop)
{
    const auto failed = [&fileName](const QString &why) {
        return DecodedSound{{}, QStringLiteral("%1: %2").arg(fileName, why)};
    };
    if (!format.isValid() || sampleFormatOf(format.sampleFormat()) == AV_SAMPLE_FMT_NONE)
        return failed(reasonText(Reason::SoundOutputFormatUnsupported));
    Gatherer gatherer(format, maxBytes);
    const QString error = decodeFrames(fileName, stop, [&gatherer](const AVFrame *frame) {
        return gatherer.add(frame) ? QString() : gatherer.error();
    });
    if (!error.isEmpty())
        return failed(error);
    QByteArray samples = gatherer.take();
    if (samples.isEmpty())
        return failed(reasonText(Reason::SoundNone));
    return {std::move(samples), {}};
}

SoundLength soundLength(const QString &fileName, const std::function<bool()> &stop)
{
    // Each frame counted at its own rate, the samples of a rate summed whole.
    double seconds = 0;
    int rate = 0;
    qint64 samples = 0;
    const QString error = decodeFrames(fileName, stop, [&](const AVFrame *frame) -> QString {
        if (!frame || frame->sample_rate != rate) {
            if (rate > 0)
                seconds += double(samples) / rate;
            samples = 0;
            rate = frame ? frame->sample_rate : 0;
        }
        if (frame && frame->nb_samples > 0) {
            if (rate <= 0)
                return reasonText(Reason::SoundCannotBeRead).arg(ffmpegText(AVERROR_INVALIDDATA));
            samples += frame->nb_samples;
        }
        return {};
    });
    if (!error.isEmpty())
        return {0, error};
    return {seconds, {}};
}
