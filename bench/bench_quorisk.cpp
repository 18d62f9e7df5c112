// Quorisk's re-centring of a 30000 x 5000 panorama:
//  - one shift made in place, beside a memcpy of the same bytes into memory already touched
//    (`x_memcpy`: our time / memcpy's, aim under 1.3);
//  - a click at fit zoom until the repaint is ready: the shift and the sampling of the shown
//    1084 x 180 picture (`click_ms`);
//  - open, shift and save of the panorama as JPEG (quality 90) beside djpeg + cjpeg doing the
//    same decode and encode (`vs_djpeg_cjpeg`: our time / the tools', aim 1.10 or below);
//  - "Открыть" in the main window (offscreen) of a 60000 x 3000 baseline and progressive JPEG,
//    up to the first drawn picture, beside the toolkit's read of the same file in the same run
//    (`open/read`, aim 2 or below), with the memory each adds at its peak.
//   build/bench/bench_quorisk
#include "centre_shift.h"
#include "main_window.h"
#include "memcpy_reference.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "picture_view.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace quorisk;

namespace {

constexpr int PanoWidth = 30000;
constexpr int PanoHeight = 5000;
constexpr int Quality = 90;

const QImage &panorama()
{
    static const QImage pano = fixtures::photo_like(PanoWidth, PanoHeight);
    return pano;
}

void BM_ShiftInPlace(benchmark::State &state)
{
    QImage picture = panorama().copy();
    std::vector<uchar> spare(size_t(PanoWidth) * 3);
    for (auto _ : state) {
        shiftInPlace(picture, {7919, 1237}, spare);
        benchmark::DoNotOptimize(picture.constBits());
    }
    const double copy = memcpySeconds(size_t(picture.sizeInBytes()));
    // copy x iterations / time is memcpy's share of our time; inverted, our time over memcpy's.
    state.counters["x_memcpy"] =
        benchmark::Counter(copy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["memcpy_ms"] = copy * 1e3;
}

void BM_ClickToRepaint(benchmark::State &state)
{
    QImage picture = panorama().copy();
    std::vector<uchar> spare(size_t(PanoWidth) * 3);
    const QSize shown = shownSize(Zoom::FitBoth, picture.size(), QSize(1100, 650));
    Shift shift;
    QImage out;
    for (auto _ : state) {
        const Shift next = clickShift(shift, ShiftMode::Horizontal, picture.size(), shown, shown.width() / 3, 10);
        shiftInPlace(picture, {next.x - shift.x, next.y - shift.y}, spare);
        shift = next;
        PictureRows rows;
        rows.data = picture.constBits();
        rows.width = picture.width();
        rows.height = picture.height();
        rows.bytesPerLine = picture.bytesPerLine();
        samplePicture(rows, shown, QRect(QPoint(0, 0), shown), out);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["click_ms"] = benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool runTool(const QString &program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    QProcess p;
    p.start(path, arguments);
    return !path.isEmpty() && p.waitForFinished(-1) && p.exitCode() == 0;
}

void BM_OpenShiftSave(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("pano.jpg");
    const QString out = dir.filePath("out.jpg");
    save_jpeg_file(panorama(), in, Quality);
    CentreShift pano;
    double ours = 1e9;
    for (auto _ : state) {
        ours = std::min(ours, seconds([&] {
            pano.open(in);
            pano.click(ShiftMode::Horizontal, {1000, 166}, 333, 0);
            pano.save(out, Quality);
        }));
    }
    const QString ppm = dir.filePath("pano.ppm");
    double tools = 1e9;
    for (int i = 0; i < 3; ++i) {
        bool ok = true;
        tools = std::min(tools, seconds([&] {
            ok = runTool("djpeg", {"-ppm", "-outfile", ppm, in})
                 && runTool("cjpeg", {"-quality", QString::number(Quality), "-outfile", dir.filePath("tools.jpg"), ppm});
        }));
        if (!ok) {
            state.SkipWithError("djpeg or cjpeg is not installed");
            return;
        }
    }
    state.counters["ours_s"] = ours;
    state.counters["tools_s"] = tools;
    state.counters["vs_djpeg_cjpeg"] = ours / tools;
}

// ---- "Открыть" of a long panorama ----

constexpr int LongWidth = 60000;
constexpr int LongHeight = 3000;

struct OpenResult {
    double fileMb = 0;
    double read = 1e9, open = 1e9; // best seconds
    double readPeakMb = 0, openPeakMb = 0; // the most memory each added at its peak
};

std::map<std::string, OpenResult> &openResults()
{
    static std::map<std::string, OpenResult> r;
    return r;
}

// A 60000 x 3000 panorama at quality 90, written a row at a time: gradients, a band of shapes
// and mild noise, about 10 MB baseline.
QString longPanorama(bool progressive)
{
    const QString path = workFolder().filePath(progressive ? "long-progressive.jpg" : "long-baseline.jpg");
    if (QFile::exists(path))
        return path;
    fixtures::JpegCoding coding;
    coding.progressive = progressive;
    fixtures::write_jpeg_made(path, LongWidth, LongHeight, coding, [](int y, uchar *p) {
        uint32_t seed = 977u * uint32_t(y) + 1;
        for (int x = 0; x < LongWidth; ++x, p += 3) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 30) - 2;
            int r = 40 + 180 * x / LongWidth, g = 60 + 150 * y / LongHeight, b = 200 - 120 * (x % 7000) / 7000;
            if ((x / 900 + y / 400) % 6 == 0) {
                r = 230 - 60 * y / LongHeight;
                g = 80 + (x % 900) / 10;
                b = 50;
            }
            p[0] = uchar(std::clamp(b + noise, 0, 255));
            p[1] = uchar(std::clamp(g + noise, 0, 255));
            p[2] = uchar(std::clamp(r + noise, 0, 255));
        }
    });
    return path;
}

QAction *menuItem(QWidget &window, const QString &caption)
{
    for (QAction *a : window.findChildren<QAction *>())
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Each round reads the file through the toolkit, then opens it in a new window through "Открыть"
// and draws the window's picture; the best of the rounds are compared.
void BM_OpenLongPanorama(benchmark::State &state)
{
    const bool progressive = state.range(0) != 0;
    const QString file = longPanorama(progressive);
    OpenResult &result = openResults()[progressive ? "progressive" : "baseline"];
    result.fileMb = QFileInfo(file).size() / 1048576.0;
    for (auto _ : state) {
        {
            QImage picture;
            const qint64 before = resetPeak();
            result.read = std::min(result.read, seconds([&] { read_jpeg_file(picture, file); }));
            result.readPeakMb = std::max(result.readPeakMb, (statusKb("VmHWM:") - before) / 1024.0);
        }
        TForm2 window;
        window.resize(1100, 700);
        window.show();
        QApplication::processEvents();
        window.askOpenName = [&] { return file; };
        bool drawn = false;
        window.ScrollBox1->onPaintOverlay = [&](QPainter &) { drawn = window.LOADED(); };
        QAction *open = menuItem(window, QStringLiteral("Открыть"));
        if (!open) {
            state.SkipWithError("no \"Открыть\" item");
            return;
        }
        const qint64 before = resetPeak();
        const double took = seconds([&] {
            open->trigger();
            window.ScrollBox1->viewport()->repaint();
        });
        result.openPeakMb = std::max(result.openPeakMb, (statusKb("VmHWM:") - before) / 1024.0);
        if (!drawn) {
            state.SkipWithError("the picture was not drawn");
            return;
        }
        result.open = std::min(result.open, took);
    }
    state.counters["read_s"] = result.read;
    state.counters["open_s"] = result.open;
    state.counters["open/read"] = result.open / result.read;
    state.counters["open_peak_MB"] = result.openPeakMb;
}

} // namespace

BENCHMARK(BM_ShiftInPlace)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClickToRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenShiftSave)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_OpenLongPanorama)->ArgName("progressive")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!runBenchmarks(argc, argv))
        return 1;
    if (!openResults().empty()) {
        std::printf("\n\"Открыть\" of a %d x %d JPEG to the first drawn picture, beside the toolkit's read "
                    "(best of the rounds; open/read lower is better, aim 2.00 or below)\n",
                    LongWidth, LongHeight);
        std::printf("%-12s %8s %9s %9s %9s %6s %14s %14s\n", "file", "file_MB", "read_s", "open_s", "open/read",
                    "aim", "read_peak_MB", "open_peak_MB");
        for (const auto &[name, r] : openResults())
            std::printf("%-12s %8.1f %9.3f %9.3f %9.2f %6s %14.0f %14.0f\n", name.c_str(), r.fileMb, r.read, r.open,
                        r.open / r.read, r.open / r.read <= 2.0 ? "met" : "missed", r.readPeakMb, r.openPeakMb);
    }
    return 0;
}
