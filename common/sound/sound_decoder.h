#pragma once
// A sound file (WAV, MP3, OGG and whatever else the FFmpeg libraries read) decoded whole into
// interleaved samples of one output format, ready to be played from memory; or only measured.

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
// The error names the file, then the reason in the interface's language.
DecodedSound decodeSound(const QString &fileName, const QAudioFormat &format, qint64 maxBytes,
                         const std::function<bool()> &stop = {});

struct SoundLength {
    double seconds = 0; // how long the sound plays, as its decoded samples count it
    QString error;      // why it could not be decoded to its end (the reason alone, without the
                        // file's name); empty on success
};

// How long fileName plays, found by decoding it whole and counting its samples as they pass:
// nothing of the sound is kept, so a sound of any length is measured in little memory. Fails as
// decodeSound does (no sound, unreadable, stop answered true).
SoundLength soundLength(const QString &fileName, const std::function<bool()> &stop = {});
