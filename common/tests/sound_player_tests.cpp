// The sound layer plays for real: a private PulseAudio server with a null sink takes the
// sound, its monitor is recorded, and the level is compared with the source file's.
#include "sound_decoder.h"
#include "toolkit_reasons.h"
#include "sound_player.h"
#include "support/sound_test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 44100;

QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "common_sound_tests";
    static char *argv[] = {name, nullptr};
    soundTestEnvironment();
    static QCoreApplication *instance = new QCoreApplication(argc, argv);
    return *instance;
}

// The runs of sound in 16-bit mono samples: 50 ms windows louder than threshold (RMS), told
// apart by at least 150 ms of quiet. loud, when given, receives the number of loud windows.
int soundRuns(const QByteArray &raw, double threshold, int *loud = nullptr)
{
    const auto *s = reinterpret_cast<const qint16 *>(raw.constData());
    const qsizetype n = raw.size() / 2, window = kRate / 20;
    int runs = 0, quiet = 3, windows = 0;
    for (qsizetype start = 0; start + window <= n; start += window) {
        double sum = 0;
        for (qsizetype i = start; i < start + window; ++i)
            sum += double(s[i]) * s[i];
        if (std::sqrt(sum / window) > threshold) {
            if (quiet >= 3)
                ++runs;
            quiet = 0;
            ++windows;
        } else {
            ++quiet;
        }
    }
    if (loud)
        *loud = windows;
    return runs;
}

// The largest RMS of a quarter of a second in 16-bit mono samples.
double loudestRms(const QByteArray &raw)
{
    const auto *s = reinterpret_cast<const qint16 *>(raw.constData());
    const qsizetype n = raw.size() / 2;
    const qsizetype window = kRate / 4, step = kRate / 40;
    double best = 0;
    for (qsizetype start = 0; start + window <= n; start += step) {
        double sum = 0;
        for (qsizetype i = start; i < start + window; ++i)
            sum += double(s[i]) * s[i];
        best = std::max(best, std::sqrt(sum / window));
    }
    return best;
}

bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs events until done() or ms have passed; true when done.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs events until player's sound has ended or ms have passed; true when it has ended.
bool waitForEnd(const SoundPlayer &player, int ms = 5000)
{
    return waitUntil([&] { return !player.isPlaying(); }, ms);
}

// Runs events until the sound thread has found player's output device; true when it has.
bool waitForDevice(const SoundPlayer &player, int ms = 30000)
{
    return waitUntil([&] { return player.hasOutputDevice(); }, ms);
}

// How long f takes on this thread, in milliseconds.
qint64 msOf(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.elapsed();
}

// What a call that only hands work to the sound thread may take on a loaded machine: far
// below what a wait on a stalled sound server takes (its requests time out after 30 s).
constexpr qint64 kAtOnceMs = 2000;

class SoundPlayerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QProcess server;

    void SetUp() override
    {
        app();
        ASSERT_TRUE(dir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
    }

    void TearDown() override
    {
        SoundPlayer::finishSoundThread();
        if (server.state() != QProcess::NotRunning) {
            ::kill(pid_t(server.processId()), SIGCONT);
            server.terminate(); // its own pid, nobody else's
            if (!server.waitForFinished(5000))
                server.kill();
            server.waitForFinished(2000);
        }
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Starts a PulseAudio server of this test alone, with a null sink, and points this
    // process at it.
    bool startServer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            return false;
        const QString home = path(QStringLiteral("home"));
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString socket = path(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-level=error"),
                      QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=null rate=44100"),
                      QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        if (!server.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
            QThread::msleep(50);
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        return QFile::exists(socket);
    }

    // A 440 Hz tone of ffmpeg's sine source (amplitude 1/8), 2 seconds long unless told, as
    // fileName.
    QString tone(const QString &fileName, double seconds = 2)
    {
        const QString out = path(fileName);
        const bool made = run(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                               QStringLiteral("-i"),
                               QStringLiteral("sine=frequency=440:duration=%1:sample_rate=44100").arg(seconds),
                               QStringLiteral("-ac"), QStringLiteral("1"), out});
        return made ? out : QString();
    }

    // Records the null sink's monitor while during() runs and for settle milliseconds after.
    QByteArray record(const std::function<void()> &during, int settle = 500)
    {
        QProcess recorder;
        recorder.start(QStringLiteral("parec"),
                       {QStringLiteral("--device=null.monitor"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        if (!recorder.waitForStarted(5000))
            return {};
        QByteArray recorded;
        const auto take = [&](int ms) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < ms) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                recorder.waitForReadyRead(20);
                recorded += recorder.readAllStandardOutput();
            }
        };
        // The null sink idles with a latency of seconds: the monitor's first samples come only
        // once it has taken the recorder's; nothing is played before they do.
        QElapsedTimer started;
        started.start();
        while (recorded.size() < 2 * kRate / 10 && started.elapsed() < 10000)
            take(20);
        take(300);
        during();
        take(settle);
        recorder.terminate();
        recorder.waitForFinished(3000);
        return recorded + recorder.readAllStandardOutput();
    }

    // The file decoded by ffmpeg into 16-bit mono samples.
    static QByteArray decoded(const QString &fileName)
    {
        QByteArray raw;
        run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), fileName,
                                       QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"),
                                       QStringLiteral("-ar"), QString::number(kRate), QStringLiteral("-")},
            &raw);
        return raw;
    }
};

// The cases that play: a sound server of their own, a player on it, and the level of the
// test tone (ffmpeg's sine at 1/8 of full scale, as the decoder gives it).
class SoundPlayingTest : public SoundPlayerTest
{
protected:
    std::unique_ptr<SoundPlayer> player;
    double source = 0;

    void SetUp() override
    {
        SoundPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!startServer())
            GTEST_SKIP() << "no PulseAudio server could be started";
        player = std::make_unique<SoundPlayer>();
        ASSERT_TRUE(waitForDevice(*player));
        const QString file = tone(QStringLiteral("level.wav"), 0.5);
        ASSERT_FALSE(file.isEmpty());
        source = loudestRms(decoded(file));
        ASSERT_GT(source, 1000.0);
    }

    void TearDown() override
    {
        player.reset(); // before its server goes
        SoundPlayerTest::TearDown();
    }
};

class SoundLevel : public SoundPlayerTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(SoundLevel, PlaysAtHalfVolumeSixDecibelsBelowTheSource)
{
    if (!startServer())
        GTEST_SKIP() << "no PulseAudio server could be started";
    const QString file = tone(QStringLiteral("tone.") + QLatin1String(GetParam()));
    ASSERT_FALSE(file.isEmpty());
    const double source = loudestRms(decoded(file));
    ASSERT_GT(source, 1000.0);

    SoundPlayer player;
    ASSERT_TRUE(waitForDevice(player));
    player.setVolume(0.5);

    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=null.monitor"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    wait(300);
    ASSERT_TRUE(player.play(file));
    QByteArray recorded;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        recorder.waitForReadyRead(20);
        recorded += recorder.readAllStandardOutput();
    }
    EXPECT_TRUE(player.error().isEmpty()) << qPrintable(player.error());
    player.stop();
    recorder.terminate();
    recorder.waitForFinished(3000);
    recorded += recorder.readAllStandardOutput();

    const double level = 20 * std::log10(loudestRms(recorded) / source);
    EXPECT_NEAR(level, -6.02, 1.0) << "recorded " << recorded.size() / 2 << " samples";
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundLevel, ::testing::Values("wav", "mp3", "ogg"));

TEST_F(SoundPlayingTest, OneFilePlayedAgainSoundsEveryTime)
{
    const QString file = tone(QStringLiteral("short.wav"), 0.4);
    ASSERT_FALSE(file.isEmpty());
    SoundPlayer &player = *this->player;

    // Played to its end and played again, twice.
    const QByteArray again = record([&] {
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(player.play(file));
            ASSERT_TRUE(player.isPlaying());
            EXPECT_TRUE(waitForEnd(player)) << "play " << k << " never ended";
            wait(400);
        }
    });
    EXPECT_TRUE(player.error().isEmpty()) << qPrintable(player.error());
    EXPECT_EQ(soundRuns(again, source / 4), 3) << "recorded " << again.size() / 2 << " samples";
}

TEST_F(SoundPlayingTest, EveryOneOfManySoundsInARowIsHeard)
{
    // As the preview plays them while the mouse crosses cells: stop, volume, play, a dozen
    // times; every stream the player opens sounds whole, the last as the first. Each play
    // waits for the one before to have ended and for a quiet moment after it, so that a
    // first play that starts late (it is decoded) or a busy machine never runs two together.
    const QString file = tone(QStringLiteral("cell.wav"), 0.2);
    ASSERT_FALSE(file.isEmpty());
    SoundPlayer &player = *this->player;
    constexpr int kPlays = 12;
    const QByteArray heard = record([&] {
        for (int k = 0; k < kPlays; ++k) {
            player.stop();
            player.setVolume(1.0);
            ASSERT_TRUE(player.play(file));
            EXPECT_TRUE(waitForEnd(player)) << "play " << k << " never ended";
            wait(600);
        }
    });
    EXPECT_TRUE(player.error().isEmpty()) << qPrintable(player.error());
    // Every play is heard, apart from the others, and nearly whole. (With every core busy the
    // sound server itself may fall behind for a moment and cut one in two: a run more.)
    int loud = 0;
    const int runs = soundRuns(heard, source / 4, &loud);
    EXPECT_GE(runs, kPlays);
    EXPECT_LE(runs, kPlays + 2);
    EXPECT_GE(loud, kPlays * 3) << "50 ms windows heard";
}

TEST_F(SoundPlayingTest, PlayedAgainWhilePlayingStartsOver)
{
    // A second's tone played again while it plays: it starts over and sounds a second more
    // after at most 0.15 seconds of the first play.
    const QString file = tone(QStringLiteral("second.wav"), 1);
    ASSERT_FALSE(file.isEmpty());
    SoundPlayer &player = *this->player;
    // On a busy machine the first play may sound a second or more late (it is decoded): the
    // recording goes on until the player has played the second to its end.
    const QByteArray over = record(
        [&] {
            ASSERT_TRUE(player.play(file));
            wait(150);
            ASSERT_TRUE(player.play(file));
            ASSERT_TRUE(player.isPlaying());
            EXPECT_TRUE(waitForEnd(player, 10000));
        },
        800);
    EXPECT_TRUE(player.error().isEmpty()) << qPrintable(player.error());
    int loud = 0;
    soundRuns(over, source / 4, &loud);
    EXPECT_GE(loud, 14) << "50 ms windows heard";
}

// The server stalls in the middle of a sound: the calls and the end of the player that plays
// it return at once; resumed, the server sounds again, for the player that stayed.
TEST_F(SoundPlayingTest, AServerThatStallsHoldsNoCallAndItsSoundsComeBack)
{
    const QString longer = tone(QStringLiteral("long.wav"), 2);
    const QString shorter = tone(QStringLiteral("short.wav"), 0.4);
    ASSERT_FALSE(longer.isEmpty());
    ASSERT_FALSE(shorter.isEmpty());
    const pid_t pid = pid_t(server.processId());
    {
        auto stalled = std::make_unique<SoundPlayer>();
        ASSERT_TRUE(waitForDevice(*stalled));
        ASSERT_TRUE(stalled->play(longer));
        wait(500);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        struct Resume {
            pid_t pid;
            ~Resume() { ::kill(pid, SIGCONT); }
        } resume{pid};
        EXPECT_LT(msOf([&] {
                      stalled->stop();
                      stalled->setVolume(0.5);
                      EXPECT_TRUE(stalled->play(shorter));
                      stalled->stop();
                      EXPECT_TRUE(stalled->play(longer));
                  }),
                  kAtOnceMs);
        wait(500);
        EXPECT_LT(msOf([&] { stalled.reset(); }), SoundPlayer::kEndMs + kAtOnceMs);
        EXPECT_LT(msOf([&] { player->play(shorter); }), kAtOnceMs);
    }
    SoundPlayer &player = *this->player;
    EXPECT_TRUE(waitForEnd(player, 40000));
    // What the server still held of the long sound when it stopped has been heard by now.
    wait(2500);
    const QByteArray heard = record([&] {
        ASSERT_TRUE(player.play(shorter));
        EXPECT_TRUE(waitForEnd(player));
    });
    EXPECT_TRUE(player.error().isEmpty()) << qPrintable(player.error());
    EXPECT_EQ(soundRuns(heard, source / 4), 1);
}

TEST_F(SoundPlayingTest, AnotherSoundReplacesTheOneThatPlays)
{
    // A long sound (an MP3 of a minute) replaced after a moment by a short one: the short one
    // is heard whole, and nothing of the long one after it.
    const QString longer = tone(QStringLiteral("minute.mp3"), 60);
    const QString shorter = tone(QStringLiteral("short.ogg"), 0.4);
    ASSERT_FALSE(longer.isEmpty());
    ASSERT_FALSE(shorter.isEmpty());
    SoundPlayer &player = *this->player;
    const QByteArray heard = record(
        [&] {
            ASSERT_TRUE(player.play(longer));
            wait(600);
            ASSERT_TRUE(player.play(shorter));
            EXPECT_TRUE(waitForEnd(player));
        },
        1500);
    EXPECT_TRUE(player.error().isEmpty()) << qPrintable(player.error());
    int loud = 0;
    soundRuns(heard, source / 4, &loud);
    // At most 0.6 s of the long one (less while it was decoded) and the 0.4 s of the short
    // one: 20 windows, with one for each edge.
    EXPECT_GE(loud, 6) << "the short sound was not heard";
    EXPECT_LE(loud, 22) << "the long sound went on";
    // A file that is no sound plays nothing and says why.
    const QString text = path(QStringLiteral("text.wav"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a sound at all\n");
    f.close();
    ASSERT_TRUE(player.play(text));
    EXPECT_TRUE(waitForEnd(player));
    EXPECT_TRUE(player.error().contains(QStringLiteral("text.wav"))) << qPrintable(player.error());
}

// The sound server stopped (as a stalled one is) from before the first player is made: making
// it, playing, stopping and ending it never wait on the server, and once it answers again
// the sounds are heard.
TEST_F(SoundPlayerTest, AServerStoppedFromTheStartHoldsNoCall)
{
    if (!startServer())
        GTEST_SKIP() << "no PulseAudio server could be started";
    const QString file = tone(QStringLiteral("short.wav"), 0.4);
    ASSERT_FALSE(file.isEmpty());
    const double source = loudestRms(decoded(file));
    const pid_t pid = pid_t(server.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};

    std::unique_ptr<SoundPlayer> first, second;
    EXPECT_LT(msOf([&] { first = std::make_unique<SoundPlayer>(); }), kAtOnceMs);
    EXPECT_LT(msOf([&] {
                  first->setVolume(0.8);
                  EXPECT_TRUE(first->play(file));
                  first->stop();
                  EXPECT_TRUE(first->play(file));
              }),
              kAtOnceMs);
    wait(300);
    EXPECT_FALSE(first->devicesKnown());
    EXPECT_LT(msOf([&] { first.reset(); }), SoundPlayer::kEndMs + kAtOnceMs);
    EXPECT_LT(msOf([&] {
                  second = std::make_unique<SoundPlayer>();
                  second->play(file);
              }),
              kAtOnceMs);

    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(waitForDevice(*second));
    EXPECT_TRUE(waitForEnd(*second, 10000));
    wait(800);
    const QByteArray heard = record([&] {
        ASSERT_TRUE(second->play(file));
        EXPECT_TRUE(waitForEnd(*second));
    });
    EXPECT_TRUE(second->error().isEmpty()) << qPrintable(second->error());
    EXPECT_EQ(soundRuns(heard, source / 4), 1) << "recorded " << heard.size() / 2 << " samples";
    second.reset(); // before its server goes
}

TEST_F(SoundPlayerTest, WithoutAnySoundServerStaysSilentAndSaysSoOnce)
{
    qputenv("PULSE_SERVER", ("unix:" + path(QStringLiteral("nobody-listens"))).toLocal8Bit());
    const QString file = tone(QStringLiteral("tone.wav"));
    ASSERT_FALSE(file.isEmpty());
    SoundPlayer player;
    QSignalSpy silent(&player, &SoundPlayer::silent);
    EXPECT_FALSE(player.hasOutputDevice());
    player.setVolume(0.3);
    // Asked for before the devices are known, the sound waits for them and is then dropped.
    player.play(file);
    ASSERT_TRUE(waitUntil([&] { return player.devicesKnown() && !player.isPlaying(); }, 30000));
    EXPECT_FALSE(player.hasOutputDevice());
    EXPECT_EQ(silent.count(), 1);
    EXPECT_FALSE(player.play(file));
    EXPECT_FALSE(player.play(file));
    wait(200);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(silent.count(), 1);
    // Files that are not there are refused before the device is asked.
    EXPECT_FALSE(player.play(path(QStringLiteral("missing.wav"))));
    EXPECT_EQ(silent.count(), 1);
    EXPECT_DOUBLE_EQ(player.volume(), 0.3);
}

// Decoding, without any sound server: every format the programs offer, into the formats an
// output device asks for.
TEST_F(SoundPlayerTest, DecodesIntoTheOutputFormatWholeOrNotAtAll)
{
    struct Case {
        const char *file;
        int rate, channels;
        QAudioFormat::SampleFormat sample;
    };
    const Case cases[] = {{"a.wav", 48000, 2, QAudioFormat::Int16},
                          {"a.mp3", 44100, 1, QAudioFormat::Float},
                          {"a.ogg", 22050, 2, QAudioFormat::Int32}};
    for (const Case &c : cases) {
        const QString file = tone(QLatin1String(c.file), 0.5);
        ASSERT_FALSE(file.isEmpty()) << c.file;
        QAudioFormat format;
        format.setSampleRate(c.rate);
        format.setChannelCount(c.channels);
        format.setSampleFormat(c.sample);
        const DecodedSound sound = decodeSound(file, format, 64 << 20);
        ASSERT_TRUE(sound.error.isEmpty()) << qPrintable(sound.error);
        ASSERT_EQ(sound.samples.size() % format.bytesPerFrame(), 0) << c.file;
        const double seconds = double(sound.samples.size() / format.bytesPerFrame()) / c.rate;
        // Encoders pad a little (MP3 by a frame or two).
        EXPECT_NEAR(seconds, 0.5, 0.06) << c.file;
        // Measured without being kept: the same length, counted at the file's own rate.
        const SoundLength length = soundLength(file);
        ASSERT_TRUE(length.error.isEmpty()) << qPrintable(length.error);
        EXPECT_NEAR(length.seconds, seconds, 0.002) << c.file;
        if (c.sample == QAudioFormat::Int16) {
            // The mono tone on both channels, at the file's level.
            const auto *s = reinterpret_cast<const qint16 *>(sound.samples.constData());
            qint16 peak = 0;
            for (qsizetype i = 0; i + 1 < sound.samples.size() / 2; i += 2) {
                ASSERT_EQ(s[i], s[i + 1]) << "frame " << i / 2;
                peak = std::max(peak, s[i]);
            }
            EXPECT_NEAR(peak, 32767 / 8, 400);
        }
    }

    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    const QString file = path(QStringLiteral("a.wav"));
    // Longer than allowed: refused, not cut.
    const DecodedSound tooLong = decodeSound(file, format, 44100);
    EXPECT_TRUE(tooLong.samples.isEmpty());
    EXPECT_TRUE(tooLong.error.contains(QStringLiteral("too long"))) << qPrintable(tooLong.error);
    // Given up when asked to.
    const DecodedSound stopped = decodeSound(file, format, 64 << 20, [] { return true; });
    EXPECT_TRUE(stopped.samples.isEmpty());
    EXPECT_FALSE(stopped.error.isEmpty());
    // No sound in it, or no file: the name and the reason.
    QFile text(path(QStringLiteral("text.mp3")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("ID3 but nothing after it");
    text.close();
    for (const QString &name : {text.fileName(), path(QStringLiteral("missing.ogg"))}) {
        const DecodedSound none = decodeSound(name, format, 64 << 20);
        EXPECT_TRUE(none.samples.isEmpty());
        EXPECT_TRUE(none.error.startsWith(name)) << qPrintable(none.error);
        // Measuring gives the reason alone, in the interface's language.
        setReasonLanguage(Language::Russian);
        const SoundLength unmeasured = soundLength(name);
        setReasonLanguage(Language::English);
        EXPECT_TRUE(unmeasured.error.startsWith(QStringLiteral("звук не читается: "))
                    || unmeasured.error == QStringLiteral("в файле нет звука"))
            << qPrintable(unmeasured.error);
    }
    EXPECT_EQ(soundLength(file, [] { return true; }).error, QStringLiteral("the decoding was given up"));
}

} // namespace
