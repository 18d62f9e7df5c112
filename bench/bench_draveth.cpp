// Draveth's drawing filter and folder watchers.
//  - The filter on a 24-megapixel photo (6000 x 4000), all four directions, gradient pencil and
//    gradient background, kept at its size and fitted to 640 x 480, on one thread and on all
//    cores (row bands), in megapixels per second beside a memcpy of the same bytes.
//  - Thumbnails of a folder of 200 real JPEG photos (the wallpapers of Debian's
//    mate-backgrounds and plasma-workspace-wallpapers, copied under distinct names) by the
//    watcher's five workers, beside djpeg in five processes at once, both at full size and at
//    1/8 (-scale 1/8, what the workers' reduced decoding does); and the decoding alone, whole
//    and reduced, on five threads.
//  - The window thread's cost of one rescan of a 5000-file folder that did not change, beside
//    `ls -l` of the same folder.

#include "bench_support.h"
#include "drawing_filter.h"
#include "memcpy_reference.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "spy_images.h"
#include "thumbnail_updater.h"
#include "wallpaper_photos.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace draveth;

namespace {

constexpr int kW = 6000, kH = 4000, kWorkers = ThumbnailUpdater::PerWatcher;

const QImage &photo()
{
    static const QImage p = fixtures::photo_like(kW, kH);
    return p;
}

DrawingSettings heavySettings(Resampling method)
{
    DrawingSettings s;
    s.method = method;
    s.directions = {true, true, true, true};
    s.pencil = PencilType::Gradient;
    s.pencilGradient1 = 0x000000;
    s.pencilGradient2 = 0x4080FF;
    s.norm = 200;
    s.background = BackgroundType::Gradient;
    s.corners = {0xFFFFFF, 0xFFEEDD, 0xDDEEFF, 0xEEEEEE};
    return s;
}

void filter(benchmark::State &state, Resampling method)
{
    const int threads = int(state.range(0));
    const DrawingSettings s = heavySettings(method);
    double total = 0;
    for (auto _ : state) {
        total += seconds([&] {
            DrawingResult r = makeDrawing(photo(), s, threads);
            benchmark::DoNotOptimize(r.picture.constBits());
        });
    }
    state.counters["MP/s"] = benchmark::Counter(double(kW) * kH / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    // Against one memcpy of the photo's bytes, the bound for any pass that reads them all:
    // 1.00 would be as fast as copying the photo once.
    state.counters["vs_memcpy"] = memcpySeconds(size_t(kW) * kH * 3) / (total / double(state.iterations()));
}

void BM_FilterKeepSize(benchmark::State &state)
{
    filter(state, Resampling::Keep);
}
void BM_FilterFit640x480(benchmark::State &state)
{
    filter(state, Resampling::Fit);
}
BENCHMARK(BM_FilterKeepSize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterFit640x480)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Folders ----

double thumbnailsSeconds(const QString &dir, int count)
{
    SpyImages si;
    si.SetDirectory(dir);
    QObject window;
    int stored = 0;
    std::vector<std::unique_ptr<ThumbnailUpdater>> workers;
    for (int k = 0; k < kWorkers; ++k) {
        workers.push_back(std::make_unique<PhotoUpdater>(si));
        QObject::connect(workers.back().get(), &ThumbnailUpdater::Update, &window,
                         [&](const Thumbnail &t) { stored += si.StoreThumbnail(t); }, Qt::QueuedConnection);
        workers.back()->start();
    }
    QElapsedTimer clock;
    clock.start();
    si.Reload();
    while (stored < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return clock.nsecsElapsed() / 1e9;
}

// The largest decoded picture of the last decodeSeconds run, in bytes.
std::atomic<qint64> largestDecode{0};

// Each file read on one of five threads, whole or for a 150 x 150 box.
double decodeSeconds(const QStringList &files, bool reduced)
{
    std::atomic<int> next{0};
    largestDecode = 0;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> pool;
    for (int k = 0; k < kWorkers; ++k)
        pool.emplace_back([&] {
            for (int i; (i = next.fetch_add(1)) < files.size();) {
                QImage img;
                QSize full;
                if (reduced)
                    read_bitmap_for_box(img, files[i], 150, 150, full);
                else
                    read_bitmap(img, files[i]);
                for (qint64 seen = largestDecode; img.sizeInBytes() > seen;)
                    if (largestDecode.compare_exchange_weak(seen, img.sizeInBytes()))
                        break;
            }
        });
    for (std::thread &t : pool)
        t.join();
    return clock.nsecsElapsed() / 1e9;
}

// djpeg over the files in five processes at a time; -1 when djpeg is missing.
double djpegSeconds(const QStringList &files, bool scaled)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> running;
    int next = 0;
    while (next < files.size() || !running.empty()) {
        while (int(running.size()) < kWorkers && next < files.size()) {
            auto p = std::make_unique<QProcess>();
            QStringList args;
            if (scaled)
                args << "-scale" << "1/8";
            args << "-outfile" << "/dev/null" << files[next++];
            p->start("djpeg", args);
            if (!p->waitForStarted())
                return -1;
            running.push_back(std::move(p));
        }
        running.front()->waitForFinished(-1);
        running.erase(running.begin());
    }
    return clock.nsecsElapsed() / 1e9;
}

void folders()
{
    QTemporaryDir tmp;
    const QString photos = tmp.filePath("photos");
    QDir().mkpath(photos);
    QStringList copies;
    if (!fillPhotoFolder(photos, copies)) {
        std::printf("\nThumbnails: the wallpaper packages are not installed; skipped.\n");
    } else {
        const double ours = bestOf(3, [&] { return thumbnailsSeconds(photos, copies.size()); });
        const double whole = bestOf(3, [&] { return decodeSeconds(copies, false); });
        const qint64 wholeBytes = largestDecode;
        const double reduced = bestOf(3, [&] { return decodeSeconds(copies, true); });
        const qint64 reducedBytes = largestDecode;
        const double djFull = bestOf(3, [&] { return djpegSeconds(copies, false); });
        const double djEighth = bestOf(3, [&] { return djpegSeconds(copies, true); });
        const double n = copies.size();
        std::printf("\nThumbnails of %d real JPEG photos, five at a time (per second):\n", int(n));
        std::printf("  watcher, five workers (reduced decoding)   %7.1f\n", n / ours);
        std::printf("  decoding alone, reduced for 150 x 150      %7.1f\n", n / reduced);
        std::printf("  decoding alone, whole                      %7.1f\n", n / whole);
        std::printf("  largest decoded picture: whole %.1f MB, reduced %.2f MB (five at once per watcher)\n",
                    wholeBytes / 1e6, reducedBytes / 1e6);
        if (djEighth > 0) {
            std::printf("  djpeg -scale 1/8, five processes           %7.1f\n", n / djEighth);
            std::printf("  djpeg whole, five processes                %7.1f\n", n / djFull);
            std::printf("  watcher / djpeg -scale 1/8: %.2f of its rate\n", djEighth / ours);
        } else {
            std::printf("  djpeg not installed (libjpeg-turbo-progs)\n");
        }
    }

    const QString many = tmp.filePath("many");
    QDir().mkpath(many);
    for (int i = 0; i < 5000; ++i) {
        QFile f(many + QStringLiteral("/f%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
    }
    SpyImages si;
    si.SetDirectory(many);
    QElapsedTimer clock;
    clock.start();
    si.Reload();
    const double first = clock.nsecsElapsed() / 1e9;
    const double rescan = bestOf(10, [&] {
        QElapsedTimer c;
        c.start();
        si.Reload();
        return c.nsecsElapsed() / 1e9;
    });
    const double ls = bestOf(10, [&] {
        QElapsedTimer c;
        c.start();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("ls", {"-l", many});
        p.waitForFinished(-1);
        return c.nsecsElapsed() / 1e9;
    });
    std::printf("\nOne rescan of a folder of 5000 files on the window thread:\n");
    std::printf("  unchanged (the once-a-second case)  %6.2f ms\n", rescan * 1e3);
    std::printf("  first (everything new)              %6.2f ms\n", first * 1e3);
    std::printf("  ls -l of the folder                 %6.2f ms\n", ls * 1e3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The folder measurements run unless a filter names only the kernels.
    const bool withFolders = filterKeeps(argc, argv, "Folders");
    if (!runBenchmarks(argc, argv))
        return 1;
    if (withFolders)
        folders();
    return 0;
}
