#pragma once
// The programs' sound output: one stream at a time at one global volume, on Qt Multimedia's
// GStreamer backend. Playing a file stops and replaces the stream before it.
//
// Sound is optional: without an output device (no sound server, no card) the player stays
// silent, says so once (on stderr and through silent()), and every call goes on working.
// The list of devices is kept and refreshed when the system announces a change.

#include <QObject>
#include <QString>

class QAudioOutput;
class QMediaDevices;
class QMediaPlayer;

class SoundPlayer : public QObject
{
    Q_OBJECT
public:
    explicit SoundPlayer(QObject *parent = nullptr);
    ~SoundPlayer() override;

    // The global volume, 0.0 .. 1.0 (values outside are brought into it), applied at once to
    // the stream that plays and to the next ones.
    void setVolume(double volume);
    double volume() const { return m_volume; }

    // Stops the stream that plays and plays fileName from its start. False, and silence, when
    // the file does not exist or there is no output device. A file that is no sound plays
    // nothing; error() then names it.
    bool play(const QString &fileName);
    // Stops and drops the stream.
    void stop();

    bool hasOutputDevice() const { return m_hasDevice; }
    // True while a stream plays.
    bool isPlaying() const;
    // The last playback error, empty when none.
    QString error() const { return m_error; }

    // Must run before any other use of Qt Multimedia in the process: chooses the GStreamer
    // backend unless QT_MEDIA_BACKEND says otherwise. The constructor calls it.
    static void chooseBackend();

signals:
    // There is no output device: sounds stay silent. Sent once, at the first sound that
    // could not play, with a text for a status bar.
    void silent(const QString &text);

private:
    void refreshDevices();

    QMediaDevices *m_devices = nullptr;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    double m_volume = 1.0;
    bool m_hasDevice = false;
    bool m_toldSilent = false;
    QString m_error;
};
