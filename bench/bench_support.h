#pragma once
// What the benchmark programs share: running them, collecting each run's time for the table
// a program prints at the end, timing, peak memory, a scratch folder and generated pictures.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

// ---- Running ----

// Reads the benchmark flags, runs the chosen benchmarks through reporter (the console when
// null) and ends; false when an argument is not a benchmark flag (reported, nothing run).
inline bool runBenchmarks(int &argc, char **argv, benchmark::BenchmarkReporter *reporter = nullptr)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return true;
}

// False when a --benchmark_filter is given that does not name part: the measurements a program
// makes after the benchmarks, outside them, run unless the filter picks other benchmarks only.
inline bool filterKeeps(int argc, char **argv, const char *part)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--benchmark_filter=")) && !arg.contains(QLatin1String(part)))
            return false;
    }
    return true;
}

// The console output, keeping each run's mean real time per iteration for the ratios printed
// at the end. For benchmarks registered with ->UseRealTime()->Iterations(iterations).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(int iterations) : m_suffix("/iterations:" + std::to_string(iterations) + "/real_time") {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (!run.error_occurred && run.iterations > 0)
                m_seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of the benchmark called name; -1 when it did not run or failed.
    double get(const std::string &name) const
    {
        const auto it = m_seconds.find(name + m_suffix);
        return it == m_seconds.end() ? -1 : it->second;
    }

private:
    std::string m_suffix;
    std::map<std::string, double> m_seconds;
};

// Registers fn the way RatioReporter finds it: real time in ms over a fixed iteration count.
#define RATIO_BENCHMARK(fn, iterations) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations)

// ---- Timing ----

// Wall time of one call of fn, in seconds.
inline double seconds(const std::function<void()> &fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The smallest of runs results of fn (each a time in seconds).
inline double bestOf(int runs, const std::function<double()> &fn)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, fn());
    return best;
}

// The best time of each named measurement in ms, for the table at the end.
inline std::map<std::string, double> &bestMs()
{
    static std::map<std::string, double> m;
    return m;
}

// Keeps best (seconds) as name's time unless an earlier run of it was faster, and shows it as
// the run's "best_ms" counter.
inline void recordBest(benchmark::State &state, const std::string &name, double best)
{
    state.counters["best_ms"] = best * 1e3;
    auto [it, fresh] = bestMs().emplace(name, best * 1e3);
    if (!fresh)
        it->second = std::min(it->second, best * 1e3);
}

// ---- Memory ----

// A size in kB from /proc/self/status ("VmRSS:" resident now, "VmHWM:" its peak); 0 when it
// cannot be read.
inline qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').front().toLongLong();
    return 0;
}

// Lowers the peak ("VmHWM:") to the present resident size and returns that size in kB.
inline qint64 resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    return statusKb("VmRSS:");
}

// ---- Files and pictures ----

// A folder for the program's generated inputs and outputs, removed when the program ends.
inline QTemporaryDir &workFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// Pictures need Qt Gui, which the benchmarks of Qt Core alone (the video decoder's) go without.
#ifdef QT_GUI_LIB
#include <QImage>

// A 24-bit picture of repeating diagonal ramps; seed shifts them, so that layers differ.
inline QImage rampPicture(int width, int height, int seed)
{
    QImage img(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < width * 3; ++x)
            p[x] = uchar((x + y * 7 + seed) * 13 / 5);
    }
    return img;
}
#endif
