// Ostrevo's main window, timed as the user meets it (offscreen):
//  - "Открыть видео" up to the first strip on screen, beside bare `ffmpeg -i video pic%05d.bmp`
//    on the same video, both into an empty work folder: the window adds its progress reading,
//    the frame count, the first frame and two strips;
//  - one "Далее" with its repaint once the panorama is 100000 columns long: only the visible
//    part is painted, so the time must not grow with the panorama.
// A table at the end gives the ratios.

#include "form1.h"
#include "memcpy_reference.h"
#include "picture_view.h"
#include "strip_engine.h"
#include "work_folder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace ostrevo;

namespace {

std::map<std::string, double> &results()
{
    static std::map<std::string, double> r;
    return r;
}

QString ffmpegProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

bool runFfmpeg(const QStringList &arguments)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(ffmpegProgram(), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                         QStringLiteral("-y")} + arguments);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// A test-source video and a work folder, with the settings file that names them.
struct Setup {
    QTemporaryDir dir;
    QString video, work, ini;
    bool ok = false;
    Setup(int frames, int w, int h)
    {
        video = dir.filePath(QStringLiteral("clip.mp4"));
        work = dir.filePath(QStringLiteral("work")) + QStringLiteral("/");
        ini = dir.filePath(QStringLiteral("Ostrevo.ini"));
        QDir().mkpath(work);
        ok = !ffmpegProgram().isEmpty()
            && runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=%1x%2:rate=25").arg(w).arg(h), QStringLiteral("-frames:v"),
                          QString::number(frames), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), video});
        QFile f(ini);
        ok = ok && f.open(QIODevice::WriteOnly)
            && f.write(("[COMMON]\nFFMPEG=" + ffmpegProgram() + "\nTEMP_DIR=" + work + "\n").toUtf8()) > 0;
    }
};

void BM_OpenVideoToFirstStripBesideFfmpeg(benchmark::State &state)
{
    static Setup setup(250, 1280, 720);
    if (!setup.ok) {
        state.SkipWithError("ffmpeg could not make the video");
        return;
    }
    double window = 0, bare = 0;
    for (auto _ : state) {
        // Both start from an empty work folder: deleting old frames is not ffmpeg's work.
        deleteFrameFiles(setup.work);
        bare = seconds([&] { runFfmpeg({QStringLiteral("-i"), setup.video, setup.work + QStringLiteral("pic%05d.bmp")}); });
        TForm1 w(setup.ini);
        w.askVideoFile = [&] { return setup.video; };
        w.show();
        deleteFrameFiles(setup.work);
        window = seconds([&] {
            w.N4Click();
            w.ScrollBox1->viewport()->repaint();
        });
        if (!w.engine().loaded())
            state.SkipWithError("the window did not open the frames");
    }
    results()["open window"] = window;
    results()["open ffmpeg"] = bare;
    state.counters["window_s"] = window;
    state.counters["ffmpeg_s"] = bare;
    state.counters["window/ffmpeg"] = window / bare;
}
BENCHMARK(BM_OpenVideoToFirstStripBesideFfmpeg)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TakeAndRepaintAt100000Columns(benchmark::State &state)
{
    static Setup setup(60, 1000, 400);
    if (!setup.ok) {
        state.SkipWithError("ffmpeg could not make the video");
        return;
    }
    TForm1 w(setup.ini);
    w.askVideoFile = [&] { return setup.video; };
    w.resize(1400, 900);
    w.show();
    w.N4Click();
    w.SpinEdit3->setValue(1000);
    StripEngine &e = w.engine();
    const auto step = [&] {
        e.setPosition(1);
        w.BitBtn3->click();
        w.ScrollBox1->viewport()->repaint();
    };
    const double early = seconds(step);
    while (e.panoramaWidth() < 100000)
        w.BitBtn3->click();
    double late = 0;
    int n = 0;
    for (auto _ : state) {
        late += seconds(step);
        ++n;
    }
    late /= std::max(1, n);
    results()["take early"] = early;
    results()["take 100000"] = late;
    state.counters["columns"] = e.panoramaWidth();
    state.counters["take_ms"] = late * 1e3;
}
BENCHMARK(BM_TakeAndRepaintAt100000Columns)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto &r = results();
    std::printf("\n%-44s %10s\n", "ratio", "value");
    if (r.count("open window"))
        std::printf("%-44s %10.2f  (lower is better; 1 = no cost beyond ffmpeg)\n", "open video to first strip / bare ffmpeg",
                    r["open window"] / r["open ffmpeg"]);
    if (r.count("take 100000"))
        std::printf("%-44s %10.2f  (about 1: painting stays with the window)\n", "take at 100000 columns / first takes",
                    r["take 100000"] / r["take early"]);
    benchmark::Shutdown();
    return 0;
}
