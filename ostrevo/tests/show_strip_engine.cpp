// Runs the strip engine on frames that ffmpeg makes from its test source and shows both
// panoramas as they grow, to look at under a display: "Далее (100)" from frame 1 with a strip
// width of 8, the frames separated against frame 1 unless the argument is "plain".
#include "strip_engine.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

using namespace ostrevo;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("testsrc=size=320x180:rate=25"), QStringLiteral("-frames:v"),
                  QStringLiteral("120"), folder + QStringLiteral("pic%05d.bmp")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not make the frames\n");
        return 1;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Ostrevo - ") + folder);
    auto *layout = new QVBoxLayout(&window);
    auto *status = new QLabel;
    layout->addWidget(status);
    QLabel *pictures[2];
    for (QLabel *&label : pictures) {
        label = new QLabel;
        auto *scroll = new QScrollArea;
        scroll->setWidget(label);
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll);
    }

    BackgroundSeparation separation;
    StripEngine engine(separation);
    QObject::connect(&engine, &StripEngine::panoramaChanged, [&] {
        status->setText(engine.frameText() + QStringLiteral("    ") + engine.panoramaSizeText()
                        + QStringLiteral("    ") + engine.usedFramesText());
        pictures[0]->setPixmap(QPixmap::fromImage(engine.resultPanorama()));
        pictures[1]->setPixmap(QPixmap::fromImage(engine.sourcePanorama()));
    });
    engine.SpinEdit3Change(8);
    if (!engine.openFrames(std::make_shared<WorkFolderFrames>(folder)))
        return 1;
    if (argc < 2 || std::strcmp(argv[1], "plain") != 0)
        separation.makeBackgroundFrame();
    engine.N10002Click();
    window.resize(1500, 520);
    window.show();
    return app.exec();
}
