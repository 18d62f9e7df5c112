// Sovrant run as a process on pictures named on its command line: the batch starts by
// itself, ends the program with its status and leaves the settings file alone.
#include "picture_files.h"
#include "picture_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// A copy of the program in its own folder, so that its settings file is this test's alone.
QString copyProgram(const QTemporaryDir &dir)
{
    const QString bin = qEnvironmentVariable("ZIRN_BIN_DIR");
    const QString program = dir.filePath("bin/Sovrant");
    QDir().mkpath(dir.filePath("bin"));
    if (!QFile::copy(bin + "/Sovrant", program))
        return QString();
    return program;
}

struct ProgramRun {
    int exitCode = -1;
    QString errors;
};

// addressSpace > 0: the program runs with its address space limited to that many bytes.
ProgramRun runSovrant(const QString &program, const QString &workingFolder, const QStringList &arguments,
                      qint64 addressSpace = 0, int timeoutMs = 30000)
{
    QProcess p;
    if (addressSpace > 0)
        p.setChildProcessModifier([addressSpace] {
            const struct rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
            setrlimit(RLIMIT_AS, &limit);
        });
    p.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    ProgramRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QSize sizeOf(const QString &path)
{
    QImage image;
    read_bitmap(image, path);
    return image.size();
}

} // namespace

TEST(CommandLine, DamagedPictureFailsTheRunOthersAreFramedInPlace)
{
    QTemporaryDir dir;
    const QString program = copyProgram(dir);
    ASSERT_FALSE(program.isEmpty());
    QDir().mkpath(dir.filePath("photos"));
    save_bitmap(fixtures::photo_like(120, 90), dir.filePath("photos/a.jpg"), false, 90);
    save_bitmap(fixtures::photo_like(70, 50), dir.filePath("photos/b.png"), false, 90);
    QFile damaged(dir.filePath("photos/c.jpg"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("\xFF\xD8\xFF\xDB") + QByteArray(300, 'x'));
    damaged.close();

    // Relative names, taken against the working folder; the defaults overwrite the sources.
    const ProgramRun r = runSovrant(program, dir.filePath("photos"), {"a.jpg", "b.png", "c.jpg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains("c.jpg")) << r.errors.toStdString();
    EXPECT_EQ(sizeOf(dir.filePath("photos/a.jpg")), QSize(131, 101));
    EXPECT_EQ(sizeOf(dir.filePath("photos/b.png")), QSize(81, 61));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("photos/a.jpg/Result")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("bin/Sovrant.ini")));
}

TEST(CommandLine, StoredSettingsAreUsedAndLeftAsTheyWere)
{
    QTemporaryDir dir;
    const QString program = copyProgram(dir);
    ASSERT_FALSE(program.isEmpty());
    const QByteArray ini = "[SAVE]\nOPERATION=2\nSUBDIR=framed\nFILE_TYPE_INDEX=3\n"
                           "[TRANSFORMATION]\nTYPE=3\nWIDTH=200\nHEIGHT=200\nKEEP_RATION=1\n"
                           "[SHADOWS]\nDIRECTION=0\n";
    QFile f(dir.filePath("bin/Sovrant.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    save_bitmap(fixtures::photo_like(400, 100), dir.filePath("wide.bmp"), false, 90);

    const ProgramRun r = runSovrant(program, dir.path(), {dir.filePath("wide.bmp")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(sizeOf(dir.filePath("framed/wide.png")), QSize(200, 54)); // a 194 x 48 photo in frames of 3
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), ini);
}

// Under an address-space limit that holds one large picture at a time, the rows wait for each
// other instead of failing together: every row is saved.
TEST(CommandLine, LargePicturesUnderAnAddressSpaceLimitAreAllSaved)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    QTemporaryDir dir;
    const QString program = copyProgram(dir);
    ASSERT_FALSE(program.isEmpty());
    QFile ini(dir.filePath("bin/Sovrant.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SAVE]\nOPERATION=3\nSUFFIX=_res\n");
    ini.close();
    save_bitmap(fixtures::photo_like(8000, 6000), dir.filePath("p0.jpg"), false, 80);
    QStringList files{"p0.jpg"};
    for (int i = 1; i < 8; ++i) {
        files << QStringLiteral("p%1.jpg").arg(i);
        ASSERT_TRUE(QFile::copy(dir.filePath("p0.jpg"), dir.filePath(files.back())));
    }

    const ProgramRun r = runSovrant(program, dir.path(), files, qint64(1000000) * 1024, 240000);
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    for (const QString &file : std::as_const(files)) {
        const QString result = dir.filePath(QString(file).replace(".jpg", "_res.jpg"));
        EXPECT_EQ(sizeOf(result), QSize(8011, 6011)) << result.toStdString();
    }
}
