// The sound layer plays for real: a private PulseAudio server with a null sink takes the
// sound, its monitor is recorded, and the level is compared with the source file's.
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

#include <cmath>
#include <functional>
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
        if (server.state() != QProcess::NotRunning) {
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
        QDir().mkpath(path(QStringLiteral("run")));
        QFile::setPermissions(path(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString socket = path(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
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
    ASSERT_TRUE(player.hasOutputDevice());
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

TEST_F(SoundPlayerTest, OneFilePlayedAgainSoundsEveryTime)
{
    if (!startServer())
        GTEST_SKIP() << "no PulseAudio server could be started";
    const QString file = tone(QStringLiteral("short.wav"), 0.4);
    ASSERT_FALSE(file.isEmpty());
    const double source = loudestRms(decoded(file));
    ASSERT_GT(source, 1000.0);
    SoundPlayer player;
    ASSERT_TRUE(player.hasOutputDevice());

    // Played to its end and played again, twice.
    const QByteArray again = record([&] {
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(player.play(file));
            ASSERT_TRUE(player.isPlaying());
            QElapsedTimer t;
            t.start();
            while (player.isPlaying() && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            wait(400);
        }
    });
    EXPECT_TRUE(player.error().isEmpty()) << qPrintable(player.error());
    EXPECT_EQ(soundRuns(again, source / 4), 3) << "recorded " << again.size() / 2 << " samples";

    // A second's tone played again while it plays: it starts over and sounds a second more
    // after at most 0.15 seconds of the first play.
    const QString longer = tone(QStringLiteral("second.wav"), 1);
    ASSERT_FALSE(longer.isEmpty());
    const QByteArray over = record([&] {
        ASSERT_TRUE(player.play(longer));
        wait(150);
        ASSERT_TRUE(player.play(longer));
        wait(1500);
    });
    int loud = 0;
    soundRuns(over, source / 4, &loud);
    EXPECT_GE(loud, 14) << "50 ms windows heard";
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

} // namespace
