#pragma once
// Headless Chromium for tests of the pages the programs publish: what a page shows once its
// scripts have run, read back from the browser's own DOM dump, and screenshots. Pages are
// served from 127.0.0.1 by LocalHttpServer (link Qt6::Network); the browser runs with a
// profile in a temporary folder of its own and, as root, without its sandbox. Needs the
// Debian package "chromium"; tests skip when it is missing.

#include "local_http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

class HeadlessBrowser
{
public:
    // The browser program: $ZIRN_CHROMIUM, or chromium / chromium-browser on the PATH; empty
    // when there is none.
    static QString program()
    {
        const QString set = qEnvironmentVariable("ZIRN_CHROMIUM");
        if (!set.isEmpty())
            return set;
        for (const char *name : {"chromium", "chromium-browser", "google-chrome"}) {
            const QString found = QStandardPaths::findExecutable(QLatin1String(name));
            if (!found.isEmpty())
                return found;
        }
        return {};
    }

    // Every file under folder served at prefix + its relative path, with a content type by
    // extension.
    static void serveFolder(LocalHttpServer &server, const QString &folder, const QByteArray &prefix = "/")
    {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            LocalHttpServer::Reply reply;
            reply.body = f.readAll();
            reply.contentType = contentType(path);
            server.setReply(prefix + QDir(folder).relativeFilePath(path).toUtf8(), reply);
        }
    }

    static QByteArray contentType(const QString &path)
    {
        const QString ext = QFileInfo(path).suffix().toLower();
        if (ext == QLatin1String("html") || ext == QLatin1String("htm"))
            return "text/html; charset=utf-8";
        if (ext == QLatin1String("js"))
            return "text/javascript; charset=utf-8";
        if (ext == QLatin1String("css"))
            return "text/css; charset=utf-8";
        if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
            return "image/jpeg";
        if (ext == QLatin1String("png"))
            return "image/png";
        if (ext == QLatin1String("gif"))
            return "image/gif";
        if (ext == QLatin1String("bmp"))
            return "image/bmp";
        return "application/octet-stream";
    }

    // The page's DOM after its scripts have had virtualTimeMs of (virtual) time; a null
    // string when the browser fails or takes longer than timeoutMs. The event loop runs
    // meanwhile, so a LocalHttpServer of the calling thread answers.
    static QString dumpDom(const QString &url, int virtualTimeMs = 5000, int timeoutMs = 60000)
    {
        QByteArray out;
        if (!run({QStringLiteral("--virtual-time-budget=%1").arg(virtualTimeMs), QStringLiteral("--dump-dom"), url},
                 timeoutMs, &out))
            return {};
        return QString::fromUtf8(out);
    }

    // A size.width() x size.height() screenshot of the page as pngFile.
    static bool screenshot(const QString &url, const QString &pngFile, QSize size, int virtualTimeMs = 3000,
                           int timeoutMs = 60000)
    {
        QFile::remove(pngFile);
        return run({QStringLiteral("--virtual-time-budget=%1").arg(virtualTimeMs),
                    QStringLiteral("--window-size=%1,%2").arg(size.width()).arg(size.height()),
                    QStringLiteral("--hide-scrollbars"), QStringLiteral("--screenshot=%1").arg(pngFile), url},
                   timeoutMs, nullptr)
               && QFile::exists(pngFile);
    }

private:
    static bool run(const QStringList &arguments, int timeoutMs, QByteArray *out)
    {
        const QString browser = program();
        QTemporaryDir profile;
        if (browser.isEmpty() || !profile.isValid())
            return false;
        QStringList all = {QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                           QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                           QStringLiteral("--disable-extensions"), QStringLiteral("--disable-dev-shm-usage"),
                           QStringLiteral("--disable-background-networking"), QStringLiteral("--mute-audio"),
                           QStringLiteral("--user-data-dir=") + profile.path()};
        if (geteuid() == 0)
            all << QStringLiteral("--no-sandbox");
        all += arguments;
        QProcess p;
        // The browser's caches and settings stay in the profile folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), profile.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), profile.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("TMPDIR"), profile.path());
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(browser, all);
        const QDeadlineTimer deadline(timeoutMs);
        while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            p.waitForFinished(10);
        }
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
            return false;
        }
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
};
