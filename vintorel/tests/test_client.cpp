// The decoder client against a scripted fake decoder (fake_decoder.cpp), and the transport
// pieces that both sides share.
#include "vintorel.h"
#include "scoped_env.h"
#include "shared_names.h"
#include "vintorel_transport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace vintorel;
using namespace std::chrono_literals;

namespace {

// Each test gets its own runtime folder, so markers never meet across tests.
class VintorelClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()).constData(), 1);
        ::setenv("VINTOREL_FAKE_LOG", QFile::encodeName(logPath()).constData(), 1);
        ::unsetenv("VINTOREL_FAKE");
    }

    void TearDown() override
    {
        for (auto& client : clients_)
            client->Exit();
    }

    static VintorelTiming fast()
    {
        VintorelTiming t;
        t.runPause = 20ms;
        t.openPause = 10ms;
        t.readPause = 10ms;
        t.settleLimit = 5s;
        return t;
    }

    VINTOREL& start(const char* flags = "", VintorelTiming timing = fast(),
                    const QString& exe = QStringLiteral(ZIRN_TEST_BIN_DIR "/vintorel_fake_decoder"))
    {
        ::setenv("VINTOREL_FAKE", flags, 1);
        auto client = std::make_unique<VINTOREL>();
        client->SetShareName(QStringLiteral("TALVEX3D_%1").arg(clients_.size()));
        client->SetEXE(exe);
        client->SetTiming(timing);
        client->Run();
        clients_.push_back(std::move(client));
        return *clients_.back();
    }

    QString logPath() const { return runtime_.filePath(QStringLiteral("commands.log")); }

    // Commands the fake decoder took, in order.
    QStringList taken() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static void expectFrames(const VINTOREL& c, std::int64_t first, int count)
    {
        const std::int64_t frameBytes = std::int64_t(c.FrameWidth) * c.FrameHeight * 3;
        ASSERT_GE(std::int64_t(c.FrameBuffer.size()), frameBytes * count);
        for (int j = 0; j < count; ++j) {
            const unsigned char want = static_cast<unsigned char>((first + j) % 251);
            EXPECT_EQ(c.FrameBuffer[j * frameBytes], want) << "frame " << first + j;
            EXPECT_EQ(c.FrameBuffer[(j + 1) * frameBytes - 1], want) << "frame " << first + j;
        }
    }

    QTemporaryDir runtime_;
    std::vector<std::unique_ptr<VINTOREL>> clients_;
};

TEST_F(VintorelClient, PreviewRoadFromRunToExit)
{
    VINTOREL& c = start();
    const std::string share = c.EffectiveShare();
    // A random part that others cannot guess, and the client's pid last.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TALVEX3D_0_[0-9a-f]{16}_%1$").arg(::getpid()))
                    .match(QString::fromStdString(share))
                    .hasMatch())
        << share;
    EXPECT_EQ(shareClient(share), ::getpid());

    // Run returned at once; the first command waited for the decoder to be up.
    EXPECT_TRUE(c.TimeOut(1));
    EXPECT_TRUE(markerHeld(share));
    ASSERT_TRUE(c.Open(QStringLiteral("reply:4 2 30 29.97")));
    EXPECT_TRUE(c.Opened);
    EXPECT_EQ(c.FrameWidth, 4);
    EXPECT_EQ(c.FrameHeight, 2);
    EXPECT_EQ(c.FrameCount, 30);
    EXPECT_DOUBLE_EQ(c.Fps, 29.97);
    EXPECT_EQ(c.DataViewSize, 24);

    EXPECT_TRUE(c.SetFramesBuf(3));
    ASSERT_TRUE(c.ResizeVideoBuf());
    EXPECT_EQ(c.BufferBytes, 72);
    c.Seek(5);
    ASSERT_TRUE(c.Read());
    EXPECT_EQ(c.NextFrame, 8);
    ASSERT_TRUE(c.GetData());
    expectFrames(c, 5, 3);

    // Showing the same frame again: the standing echo of the same read answers it.
    c.Seek(5);
    EXPECT_TRUE(c.Read());
    EXPECT_EQ(c.NextFrame, 8);
    ASSERT_TRUE(c.GetData());
    expectFrames(c, 5, 3);

    EXPECT_TRUE(c.Close());
    EXPECT_FALSE(c.Opened);
    c.Exit();
    EXPECT_FALSE(c.DecoderAlive());
    EXPECT_FALSE(markerHeld(share));
    EXPECT_FALSE(blockExists(Block::Command, share));
    EXPECT_FALSE(blockExists(Block::Data, share));
    EXPECT_FALSE(c.Command(QStringLiteral("close")));
}

TEST_F(VintorelClient, ReadAheadAdvancesNextFrameAtOnce)
{
    VINTOREL& c = start();
    ASSERT_TRUE(c.Open(QStringLiteral("reply:8 4 100 25")));
    ASSERT_TRUE(c.SetFramesBuf(2));
    ASSERT_TRUE(c.ResizeVideoBuf());
    c.Seek(10);
    ASSERT_TRUE(c.ReadAsync());
    EXPECT_EQ(c.NextFrame, 12);
    ASSERT_TRUE(c.Result());
    ASSERT_TRUE(c.GetData());
    expectFrames(c, 10, 2);

    // The next plain read asks for the frame after the read-ahead batch.
    ASSERT_TRUE(c.Read());
    EXPECT_EQ(taken().last(), QStringLiteral("read 12"));
    ASSERT_TRUE(c.GetData());
    expectFrames(c, 12, 2);
    EXPECT_EQ(c.NextFrame, 14);

    // More frames per read without a larger buffer: GetData copies what the buffer holds.
    ASSERT_TRUE(c.SetFramesBuf(5));
    ASSERT_TRUE(c.ReadAsync());
    ASSERT_TRUE(c.Result());
    ASSERT_TRUE(c.GetData());
    EXPECT_EQ(c.DataViewSize, c.BufferBytes);
    EXPECT_EQ(c.FrameBuffer.size(), 2u * 8 * 4 * 3);
    expectFrames(c, 14, 2);
    EXPECT_EQ(c.NextFrame, 19);
}

TEST_F(VintorelClient, RefusedFrameCountsWriteNothing)
{
    VINTOREL& c = start();
    ASSERT_TRUE(c.Open(QStringLiteral("reply:4 2 30 25")));
    ASSERT_TRUE(c.SetFramesBuf(4));
    for (const int n : {0, 21, -1}) {
        EXPECT_FALSE(c.SetFramesBuf(n)) << n;
        EXPECT_EQ(c.FramesPerRead, 4) << n;
    }
    EXPECT_TRUE(c.Close());
    const QStringList cmds = taken();
    EXPECT_EQ(cmds.filter(QStringLiteral("frames")), QStringList{QStringLiteral("frames 4")});
}

// An open is waited for as long as the decoder counts, without a limit of its own; cancelled
// from another thread, it fails at once and is withdrawn with "close".
TEST_F(VintorelClient, OpenWaitsUntilAnsweredOrCancelled)
{
    VintorelTiming timing = fast();
    timing.openTries = 0;
    VINTOREL& c = start("", timing);
    std::atomic<bool> waiting{true};
    std::thread canceller([&] {
        // Long past any bounded wait of the client's; the open is still waited for.
        std::this_thread::sleep_for(4s);
        EXPECT_TRUE(waiting.load());
        c.CancelOpen();
    });
    EXPECT_FALSE(c.Open(QStringLiteral("silent")));
    waiting = false;
    canceller.join();
    EXPECT_FALSE(c.Opened);
    EXPECT_EQ(taken().mid(taken().indexOf(QStringLiteral("open silent"))),
              (QStringList{QStringLiteral("open silent"), QStringLiteral("close")}));
    // The next open waits again and is answered.
    EXPECT_TRUE(c.Open(QStringLiteral("reply:8 6 100 25")));
}

// The caller's own flag, set before the open begins, is not lost as an earlier CancelOpen is:
// the open fails and is withdrawn, even when the decoder would have answered it.
TEST_F(VintorelClient, OpenWithdrawnByTheCallersFlagSetBeforeIt)
{
    VintorelTiming timing = fast();
    timing.openTries = 0;
    VINTOREL& c = start("", timing);
    ASSERT_TRUE(c.Open(QStringLiteral("reply:4 2 30 25")));
    const std::atomic<bool> cancel{true};
    EXPECT_FALSE(c.Open(QStringLiteral("reply:8 6 100 25"), &cancel));
    EXPECT_FALSE(c.Opened);
    // The decoder may see the open or only the "close" written after it.
    EXPECT_EQ(taken().value(taken().size() - 1), QStringLiteral("close"));
    // An open without it is answered.
    EXPECT_TRUE(c.Open(QStringLiteral("reply:8 6 100 25")));
}

TEST_F(VintorelClient, FailedOpensLeaveTheVideoSizes)
{
    VintorelTiming fewTries = fast();
    fewTries.openTries = 5;
    VINTOREL& c = start("", fewTries);
    ASSERT_TRUE(c.Open(QStringLiteral("reply:8 6 100 25")));

    // Never echoed, or refused by the decoder: the client stays as it was.
    for (const char* path : {"silent", "/no/such/video.mp4"}) {
        EXPECT_FALSE(c.Open(QString::fromUtf8(path))) << path;
        EXPECT_TRUE(c.Opened) << path;
    }
    EXPECT_EQ(c.ErrorText, QStringLiteral(" Can't open file Can't open file"));

    // Echoed with a reply that does not describe a video.
    const char* replies[] = {"8 6 100",     "8 6",         "",          "0 6 100 25", "8 -6 100 25",
                             "8 6 0 25",    "x 6 100 25",  "8 6 100 29,97", "8 6 100 25 1",
                             "8 6 100 nan", "99999999999 6 100 25"};
    for (const char* reply : replies) {
        c.ErrorText.clear();
        EXPECT_FALSE(c.Open(QStringLiteral("reply:") + QString::fromUtf8(reply))) << reply;
        EXPECT_FALSE(c.Opened) << reply;
        EXPECT_TRUE(c.ErrorText.startsWith(QStringLiteral(" Can't open file"))) << reply;
        EXPECT_EQ(c.FrameWidth, 8) << reply;
        EXPECT_EQ(c.FrameHeight, 6) << reply;
        EXPECT_EQ(c.FrameCount, 100) << reply;
        EXPECT_DOUBLE_EQ(c.Fps, 25) << reply;
    }
}

TEST_F(VintorelClient, CommandsThatDoNotFitAreNotWritten)
{
    VINTOREL& c = start();
    ASSERT_TRUE(c.Command(QString(999, QLatin1Char('a'))));  // 999 bytes and the NUL fill the block
    struct Case {
        QString text;
        const char* why;
    } cases[] = {
        {QString(1000, QLatin1Char('a')), "no room for the NUL"},
        {QStringLiteral("open ") + QString(500, QChar(0x044F)), "1005 bytes in UTF-8"},
        {QStringLiteral("open a\nread 1"), "line feed"},
    };
    for (const Case& k : cases) {
        EXPECT_FALSE(c.Command(k.text)) << k.why;
        EXPECT_EQ(c.LastCommand, QString(999, QLatin1Char('a'))) << k.why;
    }
    c.ErrorText.clear();
    EXPECT_FALSE(c.Open(QString(996, QLatin1Char('v'))));
    EXPECT_EQ(c.ErrorText, QStringLiteral(" Can't open file"));
}

TEST_F(VintorelClient, EchoOfAnotherReadDoesNotCount)
{
    // The decoder answers "read 5" with the echo of "read 50".
    VintorelTiming fewTries = fast();
    fewTries.readTries = 5;
    VINTOREL& c = start("stale_read", fewTries);
    ASSERT_TRUE(c.Open(QStringLiteral("reply:4 2 100 25")));
    c.Seek(5);
    EXPECT_FALSE(c.Read());
    EXPECT_EQ(c.NextFrame, 5);
    EXPECT_EQ(taken().last(), QStringLiteral("read 5"));
}

TEST_F(VintorelClient, DecoderThatNeverStarts)
{
    // A program that cannot be started.
    {
        VINTOREL& c = start("", fast(), runtime_.filePath(QStringLiteral("no-such-decoder")));
        EXPECT_TRUE(c.ErrorText.contains(QStringLiteral("Can't start the decoder")));
        EXPECT_FALSE(c.Open(QStringLiteral("reply:4 2 30 25")));
        EXPECT_FALSE(c.Result());
        EXPECT_FALSE(c.GetData());
    }
    // A decoder that never gets ready: Run returns at once, and the open waits for it, with no
    // limit of its own, until it is cancelled; Exit does not wait for it either.
    {
        VINTOREL& c = start("never_ready");
        EXPECT_TRUE(c.DecoderAlive());
        std::atomic<bool> waiting{true};
        std::thread canceller([&] {
            std::this_thread::sleep_for(2s);
            EXPECT_TRUE(waiting.load());
            c.CancelOpen();
        });
        EXPECT_FALSE(c.Open(QStringLiteral("reply:4 2 30 25")));
        waiting = false;
        canceller.join();
        c.Exit();
        EXPECT_FALSE(c.DecoderAlive());
    }
    // A client destroyed without Exit does not leave its decoder running.
    {
        const pid_t pid = start("never_ready").DecoderPid();
        ASSERT_GT(pid, 0);
        clients_.pop_back();
        EXPECT_EQ(::kill(pid, 0), -1);
    }
    // A decoder that ends at once: the open's wait for it ends with it.
    {
        VintorelTiming slow = fast();
        slow.runPause = 60s;
        const auto t0 = std::chrono::steady_clock::now();
        VINTOREL& c = start("exit_at_once", slow);
        EXPECT_FALSE(c.Open(QStringLiteral("reply:4 2 30 25")));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
        EXPECT_FALSE(c.DecoderAlive());
    }
}

// Whether a process has ended (a zombie not yet reaped by its new parent counts as ended).
bool processEnded(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    return paren < 0 || text.mid(paren + 2, 1) == "Z";
}

// The decoder runs in a process group of its own, and whatever it started (here a child that
// ignores SIGTERM) ends with it however the decoder ends.
TEST_F(VintorelClient, DecoderIsEndedWithItsProcessGroup)
{
    const std::vector<std::pair<const char*, std::function<void(VINTOREL&)>>> ends = {
        {"exit", [](VINTOREL& c) { c.Exit(); }},
        {"stop", [](VINTOREL& c) { c.Stop(); c.Exit(); }},
        {"killed", [](VINTOREL& c) {
             ::kill(c.DecoderPid(), SIGKILL);
             while (c.DecoderAlive())
                 std::this_thread::sleep_for(1ms);
         }},
        {"destroyed", [](VINTOREL&) {}},
    };
    for (const auto& [how, end] : ends) {
        SCOPED_TRACE(how);
        QFile::remove(logPath());
        auto c = std::make_unique<VINTOREL>();
        ::setenv("VINTOREL_FAKE", "leave_child", 1);
        c->SetShareName(QStringLiteral("TALVEX3D_GROUP"));
        c->SetEXE(QStringLiteral(ZIRN_TEST_BIN_DIR "/vintorel_fake_decoder"));
        c->SetTiming(fast());
        c->Run();
        const pid_t decoder = c->DecoderPid();
        ASSERT_GT(decoder, 0);
        EXPECT_EQ(::getpgid(decoder), decoder);
        ASSERT_TRUE(c->TimeOut(5));
        const QStringList child = taken().filter(QStringLiteral("child "));
        ASSERT_EQ(child.size(), 1);
        const pid_t left = pid_t(child.front().mid(6).toInt());
        ASSERT_GT(left, 0);
        EXPECT_EQ(::getpgid(left), decoder);
        end(*c);
        c.reset();
        const auto t0 = std::chrono::steady_clock::now();
        while (!processEnded(left) && std::chrono::steady_clock::now() - t0 < 100s)
            std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(processEnded(left));
    }
}

TEST_F(VintorelClient, DecoderKilledMidReadEndsTheWait)
{
    VintorelTiming slow = fast();
    slow.readPause = 60s;
    VINTOREL& c = start("die_on_read", slow);
    ASSERT_TRUE(c.Open(QStringLiteral("reply:4 2 30 25")));
    const std::string share = c.EffectiveShare();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.Read());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
    EXPECT_EQ(c.NextFrame, 0);
    EXPECT_FALSE(c.DecoderAlive());
    // The killed decoder could not clean up; the client did.
    EXPECT_FALSE(blockExists(Block::Command, share));
    EXPECT_FALSE(blockExists(Block::Data, share));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(markerPath(share))));
}

TEST_F(VintorelClient, StopEndsEveryWaitAndTheDecoderAtOnce)
{
    // Decoders that never come up, or answer the open and nothing after it (not even "exit"):
    // without a stop each wait below would last a minute, and ending the decoder two seconds.
    VintorelTiming patient = fast();
    patient.runPause = 60s;
    patient.settleLimit = 60s;
    patient.readPause = 60s;
    struct Case {
        const char* name;
        const char* flags;
        std::function<bool(VINTOREL&)> wait;
    };
    const std::vector<Case> cases = {
        {"start-up", "never_ready", [](VINTOREL& c) { c.Run(); return c.Open(QStringLiteral("reply:4 2 30 25")); }},
        {"frame count", "", [](VINTOREL& c) {
             c.Run();
             return c.Open(QStringLiteral("reply:4 2 30 25")) && c.SetFramesBuf(20);
         }},
        {"read", "", [](VINTOREL& c) {
             c.Run();
             return c.Open(QStringLiteral("reply:4 2 30 25")) && c.Read();
         }},
    };
    ::setenv("VINTOREL_FAKE_STALL", "TALVEX3D_STALL", 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ::setenv("VINTOREL_FAKE", k.flags, 1);
        VINTOREL c;
        c.SetShareName(QStringLiteral("TALVEX3D_STALL"));
        c.SetEXE(QStringLiteral(ZIRN_TEST_BIN_DIR "/vintorel_fake_decoder"));
        c.SetTiming(patient);
        std::thread stopper([&c] {
            std::this_thread::sleep_for(300ms);
            c.Stop();
        });
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(k.wait(c));
        const pid_t pid = c.DecoderPid();
        const std::string share = c.EffectiveShare();
        c.Exit();
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
        EXPECT_TRUE(c.StopRequested());
        EXPECT_FALSE(c.DecoderAlive());
        EXPECT_TRUE(pid > 0 && ::kill(pid, 0) == -1);
        // Ended by SIGTERM, the decoder still took its names away.
        EXPECT_FALSE(anyNameLeft(share));
    }
    ::unsetenv("VINTOREL_FAKE_STALL");
}

TEST_F(VintorelClient, DecoderSeenDeadHasNoVideoOpen)
{
    VINTOREL& c = start();
    ASSERT_TRUE(c.Open(QStringLiteral("reply:4 2 30 25")));
    ASSERT_TRUE(c.Opened);
    ASSERT_EQ(::kill(c.DecoderPid(), SIGKILL), 0);
    const auto t0 = std::chrono::steady_clock::now();
    while (c.DecoderAlive() && std::chrono::steady_clock::now() - t0 < 10s)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(c.Opened);
}

TEST_F(VintorelClient, DataBlockTooSmallIsAFailedMap)
{
    // GetData with a buffer sized for 20 frames after the decoder shrank DATA to one.
    {
        VINTOREL& c = start();
        ASSERT_TRUE(c.Open(QStringLiteral("reply:64 64 100 25")));
        ASSERT_TRUE(c.SetFramesBuf(20));
        ASSERT_TRUE(c.ResizeVideoBuf());
        ASSERT_TRUE(c.ReadAsync());
        ASSERT_TRUE(c.Result());
        ASSERT_TRUE(c.GetData());
        expectFrames(c, 0, 20);
        ASSERT_TRUE(c.SetFramesBuf(1));
        EXPECT_EQ(c.BufferBytes, 20 * 64 * 64 * 3);
        EXPECT_FALSE(c.GetData());
        expectFrames(c, 0, 20);  // the copy keeps its frames
    }
    // A decoder that does not grow DATA at "bufupdate".
    {
        VINTOREL& c = start("small_data");
        EXPECT_FALSE(c.Open(QStringLiteral("reply:64 64 100 25")));
        EXPECT_FALSE(c.Opened);
        EXPECT_TRUE(c.ErrorText.contains(QStringLiteral("Can't map the frame block")));
    }
}

// Makes a Russian locale (comma as decimal point) available to setlocale, building it into
// a private folder when the system has none.
bool useRussianLocale(const QTemporaryDir& dir)
{
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        return true;
    const QString target = dir.filePath(QStringLiteral("ru_RU.UTF-8"));
    QProcess::execute(QStringLiteral("localedef"),
                      {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                       QStringLiteral("UTF-8"), target});
    ::setenv("LOCPATH", QFile::encodeName(dir.path()).constData(), 1);
    return std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
}

TEST_F(VintorelClient, NumbersUseTheCLocaleUnderARussianLocale)
{
    QTemporaryDir locales;
    const bool system = useRussianLocale(locales);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (system) {
        ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
    }

    VINTOREL& c = start();
    const bool opened = c.Open(QStringLiteral("reply:4 2 3000000000 29.97"));
    c.Seek(1234567);
    const bool read = c.Read();

    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(opened);
    EXPECT_DOUBLE_EQ(c.Fps, 29.97);
    EXPECT_EQ(c.FrameCount, 3000000000LL);
    EXPECT_TRUE(read);
    EXPECT_EQ(taken().last(), QStringLiteral("read 1234567"));
    if (!system)
        GTEST_LOG_(INFO) << "no Russian C locale could be made; checked under Qt's only";
}

TEST(VintorelTransport, ShareNames)
{
    EXPECT_TRUE(isValidShare("TALVEX3D_A_123"));
    EXPECT_TRUE(isValidShare(std::string(100, 'a')));
    for (const std::string& bad : {std::string(), std::string("a/b"), std::string("a b"), std::string("a.b"),
                                   std::string("../x"), std::string(101, 'a'), std::string("a\0b", 3)})
        EXPECT_FALSE(isValidShare(bad)) << bad;
    EXPECT_EQ(blockName(Block::Result, "S_1"), "/VINTOREL_RESULT_NAME_S_1");

    // Every share made for a client is new, valid, and ends in the client's pid.
    const std::string a = effectiveShare("TALVEX3D_A", 4194304);
    const std::string b = effectiveShare("TALVEX3D_A", 4194304);
    EXPECT_NE(a, b);
    for (const std::string& share : {a, b}) {
        EXPECT_TRUE(isValidShare(share)) << share;
        EXPECT_EQ(shareClient(share), 4194304) << share;
    }
}

TEST(VintorelTransport, RuntimeFolderMustBeOursAndNoLink)
{
    QTemporaryDir base;
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", base.path());
    env.set("TMPDIR", base.filePath(QStringLiteral("tmp")));
    env.set("XDG_CACHE_HOME", base.filePath(QStringLiteral("cache")));
    QDir().mkpath(base.filePath(QStringLiteral("tmp")));
    const QString own = base.filePath(QStringLiteral("vintorel"));
    const QString tmp = base.filePath(QStringLiteral("tmp/vintorel-%1").arg(::geteuid()));
    const QString cache = base.filePath(QStringLiteral("cache/vintorel"));

    // Made private when it exists with a wider mode.
    ASSERT_TRUE(QDir().mkpath(own));
    ::chmod(QFile::encodeName(own).constData(), 0777);
    std::string error;
    EXPECT_EQ(runtimeDir(&error), QFile::encodeName(own).toStdString()) << error;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A link to a folder, or a plain file, is refused and left alone; the next folder serves,
    // and the cache folder when both are taken (made with its parent on a fresh account).
    QDir(own).removeRecursively();
    QDir().mkpath(base.filePath(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::link(base.filePath(QStringLiteral("elsewhere")), own));
    EXPECT_EQ(runtimeDir(&error), QFile::encodeName(tmp).toStdString()) << error;
    EXPECT_TRUE(QFileInfo(own).isSymLink());
    QDir(tmp).removeRecursively();
    ASSERT_TRUE(QFile(tmp).open(QIODevice::WriteOnly));
    EXPECT_EQ(runtimeDir(&error), QFile::encodeName(cache).toStdString()) << error;
    EXPECT_TRUE(QFileInfo(tmp).isFile());
    const int marker = publishMarker("S", &error);
    EXPECT_GE(marker, 0) << error;
    EXPECT_TRUE(markerHeld("S"));
    EXPECT_TRUE(QFile::exists(cache + QStringLiteral("/VINTOREL_S.lock")));
    ::close(marker);
    removeMarker("S");

    // Nothing left to use: refused with the reasons.
    QDir(cache).removeRecursively();
    ASSERT_TRUE(QFile::link(base.filePath(QStringLiteral("elsewhere")), cache));
    EXPECT_EQ(runtimeDir(&error), "");
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
    EXPECT_FALSE(markerHeld("S"));
    EXPECT_LT(publishMarker("S", &error), 0);
}

TEST(VintorelTransport, BlockSizesAreReservedOrRefused)
{
    const std::string name = "/VINTOREL_TEST_RESIZE_" + std::to_string(::getpid());
    const int fd = createBlock(name, kDataMinSize);
    ASSERT_GE(fd, 0);
    ::shm_unlink(name.c_str());

    // Grown and backed at once: writing a mapping of it cannot fault for want of memory.
    constexpr std::size_t kGrown = 1 << 20;
    ASSERT_TRUE(resizeBlock(fd, kGrown));
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, off_t(kGrown));
    EXPECT_GE(std::uint64_t(st.st_blocks) * 512, kGrown);

    // More than the shared memory holds, or more than a quarter of the memory: refused, and
    // the block keeps its size.
    struct statvfs fs {};
    ASSERT_EQ(::fstatvfs(fd, &fs), 0);
    const std::uint64_t memory = std::uint64_t(::sysconf(_SC_PHYS_PAGES)) * std::uint64_t(::sysconf(_SC_PAGESIZE));
    std::vector<std::uint64_t> refused = {memory / 4 + 4096};
    if (fs.f_blocks > 0)  // a shared memory of limited size
        refused.push_back(std::uint64_t(fs.f_bavail) * fs.f_frsize + (std::uint64_t(1) << 30));
    for (const std::uint64_t size : refused) {
        std::string error;
        EXPECT_FALSE(resizeBlock(fd, std::size_t(size), &error)) << size;
        EXPECT_FALSE(error.empty()) << size;
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_size, off_t(kGrown)) << size;
    }
    EXPECT_TRUE(MappedBlock::map(fd, kGrown).valid());
    ::close(fd);
}

TEST(VintorelTransport, StaleNamesAreClearedOnlyWhenTheMarkerIsFree)
{
    QTemporaryDir base;
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(base.path()).constData(), 1);
    const std::string share = "STALE_" + std::to_string(::getpid());
    const int block = createBlock(blockName(Block::Command, share), kBlockSize);
    ASSERT_GE(block, 0);
    ::close(block);
    const int marker = publishMarker(share);
    ASSERT_GE(marker, 0);

    EXPECT_TRUE(markerHeld(share));
    EXPECT_EQ(clearStale(share), StaleState::Busy);
    EXPECT_TRUE(blockExists(Block::Command, share));

    ::close(marker);  // the holder dies
    EXPECT_FALSE(markerHeld(share));
    EXPECT_EQ(clearStale(share), StaleState::Clear);
    EXPECT_FALSE(blockExists(Block::Command, share));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(markerPath(share))));
}

TEST(VintorelTransport, MarkerThatIsNoPlainFileNeitherBlocksNorStays)
{
    // A named pipe would block an open until a writer came; a link could point anywhere.
    QTemporaryDir base;
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", base.path());
    const std::string share = "ODD_" + std::to_string(::getpid());
    const std::string marker = markerPath(share, nullptr, true);
    ASSERT_FALSE(marker.empty());
    const std::string target = QFile::encodeName(base.filePath(QStringLiteral("target"))).toStdString();
    QFile(QString::fromStdString(target)).open(QIODevice::WriteOnly);
    const struct Case {
        const char* what;
        std::function<int()> plant;
    } cases[] = {
        {"named pipe", [&] { return ::mkfifo(marker.c_str(), 0600); }},
        {"link to a file", [&] { return ::symlink(target.c_str(), marker.c_str()); }},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(k.plant(), 0) << k.what;
        const int block = createBlock(blockName(Block::Command, share), kBlockSize);
        ASSERT_GE(block, 0) << k.what;
        ::close(block);

        EXPECT_FALSE(markerHeld(share)) << k.what;
        EXPECT_EQ(clearStale(share), StaleState::Clear) << k.what;
        struct stat st {};
        EXPECT_NE(::lstat(marker.c_str(), &st), 0) << k.what;
        EXPECT_FALSE(blockExists(Block::Command, share)) << k.what;
        EXPECT_TRUE(QFile::exists(QString::fromStdString(target))) << k.what;
    }
}

// File names travel in "open" without line feeds: escaped by the client, restored by the
// decoder; a backslash that stands for nothing is refused, not guessed at.
TEST(VintorelTransport, FileNamesAreEscapedInOpen)
{
    for (const std::string name : {"/plain/video.mp4", "/a\nb/c\\d.mp4", "two\n\nfeeds \\n", "\\\\"}) {
        const std::string escaped = escapeFileName(name);
        EXPECT_EQ(escaped.find('\n'), std::string::npos) << escaped;
        EXPECT_EQ(unescapeFileName(escaped), name) << escaped;
    }
    EXPECT_EQ(escapeFileName("a\nb\\c"), "a\\nb\\\\c");
    for (const char* bad : {"a\\x", "ends\\", "\\t"})
        EXPECT_FALSE(unescapeFileName(bad).has_value()) << bad;
}

TEST(VintorelTransport, ReplyMatching)
{
    alignas(std::uint64_t) unsigned char result[kMapSize] = {};
    std::string reply = "old";
    EXPECT_EQ(matchReply(result, "read 5", &reply), ReplyState::None);  // nothing written yet

    struct Case {
        const char* echoed;
        bool failed;
        const char* waitingFor;
        ReplyState state;
        const char* reply;
    } cases[] = {
        {"open /v.mp4", false, "open /v.mp4", ReplyState::Matched, "W H N F"},
        {"read 50", false, "read 5", ReplyState::None, ""},
        {"read 5", false, "read 50", ReplyState::None, ""},
        {"read 5", false, "read 5", ReplyState::Matched, "W H N F"},
        {"open /v.mp4", true, "open /v.mp4", ReplyState::Failed, ""},
        {"open /v.mp45", true, "open /v.mp4", ReplyState::None, ""},
    };
    for (const Case& k : cases) {
        writeReply(result, k.echoed, "W H N F", k.failed);
        reply.clear();
        EXPECT_EQ(matchReply(result, k.waitingFor, &reply), k.state) << k.echoed << " / " << k.waitingFor;
        EXPECT_EQ(reply, k.reply) << k.echoed << " / " << k.waitingFor;
    }

    // A reply that fills the block without a NUL is taken up to the end of the block.
    const std::string command = "open x";
    writeReply(result, command, std::string(2000, 'r'));
    std::memset(result + command.size() + 1, 'r', kTextSize - command.size() - 1);
    ASSERT_EQ(matchReply(result, command, &reply), ReplyState::Matched);
    EXPECT_EQ(reply.size(), kTextSize - command.size() - 1);
}

TEST(VintorelTransport, ReplyBeingWrittenNeverMatches)
{
    // The decoder writes replies of equal length one after another while the client polls:
    // every reply the client takes is one of them whole, never parts of two.
    alignas(std::uint64_t) static unsigned char result[kMapSize] = {};
    const std::string x(900, 'x'), y(900, 'y');
    std::atomic<bool> stop{false};
    std::thread decoder([&] {
        for (unsigned i = 0; !stop; ++i)
            writeReply(result, "read 5", i % 2 ? x : y);
    });
    int matched = 0, torn = 0;
    std::string reply;
    const auto end = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < end) {
        if (matchReply(result, "read 5", &reply) == ReplyState::Matched) {
            ++matched;
            torn += reply != x && reply != y;
        }
    }
    stop = true;
    decoder.join();
    EXPECT_EQ(torn, 0) << "of " << matched << " replies taken";
}

TEST(VintorelTransport, TakenCommandWithdrawsTheEchoOfAnother)
{
    alignas(std::uint64_t) unsigned char command[kMapSize] = {};
    alignas(std::uint64_t) unsigned char result[kMapSize] = {};
    std::uint64_t last = 0;
    ASSERT_TRUE(writeCommand(command, "read 5"));
    ASSERT_EQ(takeCommand(command, result, &last), "read 5");
    writeReply(result, "read 5", "");

    // Sent again: the standing echo answers at once and the decoder has nothing to do.
    ASSERT_TRUE(writeCommand(command, "read 5"));
    EXPECT_EQ(matchReply(result, "read 5"), ReplyState::Matched);
    EXPECT_EQ(takeCommand(command, result, &last), std::nullopt);
    EXPECT_EQ(matchReply(result, "read 5"), ReplyState::Matched);

    // While another read fills DATA, the old echo answers nothing, not even the first read
    // sent once more after the client gave the other one up.
    ASSERT_TRUE(writeCommand(command, "read 900"));
    ASSERT_EQ(takeCommand(command, result, &last), "read 900");
    ASSERT_TRUE(writeCommand(command, "read 5"));
    EXPECT_EQ(matchReply(result, "read 5"), ReplyState::None);
    ASSERT_EQ(takeCommand(command, result, &last), "read 5");
    writeReply(result, "read 5", "");
    EXPECT_EQ(matchReply(result, "read 5"), ReplyState::Matched);
}

}  // namespace
