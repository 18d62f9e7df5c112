#pragma once
// The programs' sound output: one stream at a time at one global volume. Playing a file stops
// and replaces the stream before it, and every play sounds from the start of its file.
//
// A sound is decoded once into samples of the output device's format (the FFmpeg libraries
// read WAV, MP3, OGG and more) and kept, per file and modification time, in a cache of bounded
// size; it plays from memory through Qt Multimedia's audio sink. Decoding and everything that
// talks to the sound system (the list of devices included) happen on the sound thread, one
// for the whole process: no call here waits on them, so a window that plays sounds never
// waits on the sound system, even when the sound server stalls. A play asked for while an
// older one is still being decoded replaces it; the older one never sounds.
//
// Sound is optional: without an output device (no sound server, no card) the player stays
// silent, says so once (on stderr and through silent()), and every call goes on working.
// The list of devices is kept and refreshed when the system announces a change; when the
// sound server goes and comes back, the sounds come back with it.
//
// The player's end gives the sound thread a moment to close the stream; should the sound
// system hold that thread longer, the player's part there is left to end on its own, and it
// never reports to the player again. The thread itself is given a moment at the process's
// end; should the sound system still hold it then, the process ends at once (with its exit
// status, without the destructors of static objects, which the sound system's own would
// race with the thread), so that a stalled server never keeps the process from ending.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class SoundOutput;
struct SoundLink;

class SoundPlayer : public QObject
{
    Q_OBJECT
public:
    explicit SoundPlayer(QObject *parent = nullptr);
    // Stops the sound. Waits at most kEndMs for the sound thread to close the stream.
    ~SoundPlayer() override;

    static constexpr int kEndMs = 500;

    // The global volume, 0.0 .. 1.0 (values outside are brought into it), applied at once to
    // the stream that plays and to the next ones.
    void setVolume(double volume);
    double volume() const { return m_volume; }

    // Stops the stream that plays and plays fileName from its start. False, and silence, when
    // the file does not exist or there is known to be no output device. While the devices are
    // still being asked for, the sound waits for them (and is dropped, with silent(), should
    // there be none). A file that is no sound plays nothing; error() then names it (once the
    // sound thread has tried it).
    bool play(const QString &fileName);
    // Stops and drops the stream.
    void stop();

    // What the sound thread has found: false until it has found an output device.
    bool hasOutputDevice() const { return m_devices == Devices::Present; }
    // The sound thread has answered whether there is an output device.
    bool devicesKnown() const { return m_devices != Devices::Unknown; }
    // True from a play until its sound has been handed whole to the sound system (or failed,
    // or was stopped or replaced).
    bool isPlaying() const { return m_playing; }
    // The error of the last sound played, empty when none.
    QString error() const { return m_error; }

    // Kept for the programs that call it before anything of Qt Multimedia is touched: the
    // player needs no media backend (its audio sink talks to the sound server itself).
    static void chooseBackend();

    // Ends the sound thread now, as the process's end does (giving it a moment, and leaving
    // it should the sound system hold it longer: false then); a player made later starts it
    // again. For a test that ends its own sound server next, so that the server's going finds
    // nothing of the sound system still working.
    static bool finishSoundThread();

signals:
    // There is no output device: sounds are not played. Sent once, at the first sound that
    // could not play, with a text for a status bar (and again after a device has come and
    // gone).
    void silent(const QString &text);

private:
    friend class SoundOutput;
    enum class Devices { Unknown, Present, Absent };

    // A new request: every older one that has not sounded yet is dropped.
    quint64 nextRequest();
    void ended(quint64 request, const QString &error, bool noDevice);
    void devicesFound(bool present);
    void tellSilent();

    std::shared_ptr<SoundLink> m_link; // what the player shares with its part on the sound thread
    SoundOutput *m_output = nullptr;   // lives on the sound thread
    double m_volume = 1.0;
    Devices m_devices = Devices::Unknown;
    bool m_toldSilent = false;
    bool m_playing = false;
    QString m_error;
};
