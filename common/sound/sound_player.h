#pragma once
// The programs' sound output: one stream at a time at one global volume. Playing a file stops
// and replaces the stream before it, and every play sounds from the start of its file.
//
// A sound is decoded once into samples of the output device's format (the FFmpeg libraries
// read WAV, MP3, OGG and more) and kept, per file and modification time, in a cache of bounded
// size; it plays from memory through Qt Multimedia's audio sink. Decoding and everything that
// talks to the sound system happen on a thread of the player's own: no call here waits on
// them, so a window that plays sounds never waits on the sound system. A play asked for while
// an older one is still being decoded replaces it; the older one never sounds.
//
// Sound is optional: without an output device (no sound server, no card) the player stays
// silent, says so once (on stderr and through silent()), and every call goes on working.
// The list of devices is kept and refreshed when the system announces a change.

#include <QAudioDevice>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QMediaDevices;
class QThread;
class SoundOutput;

class SoundPlayer : public QObject
{
    Q_OBJECT
public:
    explicit SoundPlayer(QObject *parent = nullptr);
    // Stops the sound and ends the player's thread.
    ~SoundPlayer() override;

    // The global volume, 0.0 .. 1.0 (values outside are brought into it), applied at once to
    // the stream that plays and to the next ones.
    void setVolume(double volume);
    double volume() const { return m_volume; }

    // Stops the stream that plays and plays fileName from its start. False, and silence, when
    // the file does not exist or there is no output device. A file that is no sound plays
    // nothing; error() then names it (once the player's thread has tried it).
    bool play(const QString &fileName);
    // Stops and drops the stream.
    void stop();

    bool hasOutputDevice() const { return m_hasDevice; }
    // True from a play until its sound has been handed whole to the sound system (or failed,
    // or was stopped or replaced).
    bool isPlaying() const { return m_playing; }
    // The error of the last sound played, empty when none.
    QString error() const { return m_error; }

    // Kept for the programs that call it before anything of Qt Multimedia is touched: the
    // player needs no media backend (its audio sink talks to the sound server itself).
    static void chooseBackend();

signals:
    // There is no output device: sounds are not played. Sent once, at the first sound that
    // could not play, with a text for a status bar.
    void silent(const QString &text);

private:
    void refreshDevices();
    // A new request: every older one that has not sounded yet is dropped.
    quint64 nextRequest();
    void ended(quint64 request, const QString &error);

    QMediaDevices *m_devices = nullptr;
    QThread *m_thread = nullptr;
    SoundOutput *m_output = nullptr; // lives on m_thread
    std::shared_ptr<std::atomic<quint64>> m_latest; // the newest request
    QAudioDevice m_device;
    double m_volume = 1.0;
    bool m_hasDevice = false;
    bool m_toldSilent = false;
    bool m_playing = false;
    QString m_error;
};
