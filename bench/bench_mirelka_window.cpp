// Mirelka's whole-picture steps on a 24 MP photo (6000 x 4000, 72 MB):
//  - desaturation with 100 tones in the worst case (no pixel near any tone, so every pixel
//    measures the last tone and is greyed), on one thread and on every core, beside a memcpy of
//    the 72 MB as the floor; aim: under 300 ms on 8 cores;
//  - a history save of the state beside a plain write of the same bytes into the same folder;
//  - one brush dab at fit zoom with the repaint it causes, offscreen.
//   build/bench/bench_mirelka_window
#include "desaturation.h"
#include "main_window.h"
#include "memcpy_reference.h"
#include "picture_box.h"
#include "tool_panel.h"
#include "undo_history.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>

using namespace mirelka;

namespace {

constexpr int W = 6000, H = 4000;

// Greens and browns with a gradient and some texture, like a meadow.
const QImage &photo()
{
    static const QImage picture = [] {
        QImage p(W, H, QImage::Format_BGR888);
        for (int y = 0; y < H; ++y) {
            uchar *row = p.scanLine(y);
            for (int x = 0; x < W; ++x) {
                const int t = (x * 7 + y * 3 + ((x * y) >> 6)) & 63;
                row[3 * x] = uchar(20 + t);
                row[3 * x + 1] = uchar(80 + (y * 120) / H + t);
                row[3 * x + 2] = uchar(40 + (x * 90) / W);
            }
        }
        return p;
    }();
    return picture;
}

// 100 magenta tones, none within reach of the photo at range 30.
RCOLORS farTones()
{
    RCOLORS colors;
    for (int i = 0; i < HueSet::MaxTones; ++i)
        colors.addTone(0, 250 - i % 6, i % 10, 250 - (i / 10) % 6);
    return colors;
}

void BM_Desaturate(benchmark::State &state)
{
    const int threads = int(state.range(0)) == 0 ? int(std::thread::hardware_concurrency()) : int(state.range(0));
    const RCOLORS colors = farTones();
    QImage result = photo().copy();
    const DesaturationSettings d{0, 100, 20, 30};
    double total = 0;
    for (auto _ : state) {
        total += seconds([&] { desaturate(colors, d, photo(), result, threads); });
        benchmark::DoNotOptimize(result.constBits());
    }
    const double ms = total * 1000 / double(state.iterations());
    const double floor = memcpySeconds(size_t(W) * H * 3) * 1000;
    state.counters["threads"] = threads;
    state.counters["cores"] = std::thread::hardware_concurrency();
    state.counters["ms"] = ms;
    state.counters["memcpy_ms"] = floor;
    state.counters["x_memcpy"] = ms / floor;
}

void BM_HistorySave(benchmark::State &state)
{
    QTemporaryDir dir;
    UNDO undo;
    undo.init(dir.path(), false);
    undo.open();
    const QByteArray plain(qsizetype(W) * H * 3, 'x');
    double saveTotal = 0, writeTotal = 0;
    for (auto _ : state) {
        saveTotal += seconds([&] { undo.save(photo()); });
        writeTotal += seconds([&] {
            QFile f(dir.filePath("plain.bin"));
            if (f.open(QIODevice::WriteOnly))
                f.write(plain);
        });
        state.PauseTiming();
        undo.close();
        undo.open();
        QFile::remove(dir.filePath("plain.bin"));
        state.ResumeTiming();
    }
    state.counters["save_ms"] = saveTotal * 1000 / double(state.iterations());
    state.counters["write_ms"] = writeTotal * 1000 / double(state.iterations());
    state.counters["x_write"] = saveTotal / writeTotal;
}

// One dab of the brush (radius 20) while the button is held, with the paint it asks for.
void BM_DabAndRepaint(benchmark::State &state)
{
    QTemporaryDir dir;
    TForm1 form1(dir.path());
    auto *form3 = new TForm3(&form1);
    form1.resize(1200, 800);
    form1.show();
    form1.source = photo();
    form1.result = photo().copy();
    form1.LOADED = true;
    form1.PageControl1->setCurrentIndex(1);
    form1.N19Click();
    QApplication::processEvents();
    form3->setPage(0);
    PictureBox *image = form1.Image2;
    const QRect shown = image->displayRect();
    QPoint at = shown.center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), image->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &press);
    QApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        at = shown.center() + QPoint((step++ % 200) - 100, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), image->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(image, &move);
        QApplication::processEvents();
    }
    state.counters["fit_percent"] = 100.0 * shown.width() / W;
}

} // namespace

BENCHMARK(BM_Desaturate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HistorySave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DabAndRepaint)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
