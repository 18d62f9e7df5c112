#pragma once
// A small real video for tests, made by the ffmpeg program from its test pattern.

#include <QProcess>
#include <QString>
#include <QStringList>

// Writes frames frames of width x height at 10 frames a second to path (the container by its
// extension); false when ffmpeg is missing or fails.
inline bool makeTestVideo(const QString &path, int frames, int width = 64, int height = 48)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=%1x%2:rate=10").arg(width).arg(height), QStringLiteral("-frames:v"),
                  QString::number(frames), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("file:") + path});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}
