#pragma once
// A sound file (WAV, MP3, OGG and whatever else the FFmpeg libraries read) decoded whole into
// interleaved samples of one output format, ready to be played from memory.

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

#include <functional>

struct DecodedSound {
    QByteArray samples; // interleaved frames of the format asked for; empty on failure
    QString error;      // why nothing was decoded; empty on success
};

// Decodes fileName into format (its rate, channel count and sample format; any channel layout
// and rate of the file are converted). The decoded samples may take at most maxBytes: a longer
// sound fails (nothing is cut), as does a file without sound or one that cannot be read. stop,
// when given, is asked now and then; when it answers true the decoding is given up (and fails).
DecodedSound decodeSound(const QString &fileName, const QAudioFormat &format, qint64 maxBytes,
                         const std::function<bool()> &stop = {});
