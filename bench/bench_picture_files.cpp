// Loading and saving a 24-megapixel photo-like picture in each format, beside the reference
// tools in the same run: cjpeg/djpeg at the same quality and settings, ImageMagick's convert
// for PNG at the same zlib level with adaptive filtering. A tool that is not installed is
// skipped. JPEG loading is also measured beside libjpeg-turbo decoding into a picture of its
// own (the floor for any loader that keeps the picture). The ratios (ours / reference, below 1
// means we are faster) are printed at the end; with --benchmark_repetitions=N they are taken
// from the medians.

#include "picture_files.h"
#include "picture_fixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kJpegQuality = 90;
constexpr int kIterations = 5;
// ImageMagick's PNG "quality": tens are the zlib level, units 5 the adaptive filter, as ours.
const char *const kConvertPngQuality = "65";

QTemporaryDir &work()
{
    static QTemporaryDir dir;
    return dir;
}

QString file(const char *name)
{
    return work().filePath(QLatin1String(name));
}

const QImage &picture()
{
    static const QImage img = fixtures::photo_like(kWidth, kHeight);
    return img;
}

// The picture as a binary PPM, the input cjpeg and convert read.
const QString &ppm()
{
    static const QString path = [] {
        const QString p = file("input.ppm");
        QByteArray bytes = QByteArray("P6\n") + QByteArray::number(kWidth) + " " + QByteArray::number(kHeight) + "\n255\n";
        const qsizetype header = bytes.size();
        bytes.resize(header + qsizetype(kWidth) * kHeight * 3);
        char *out = bytes.data() + header;
        for (int y = 0; y < kHeight; ++y) {
            const uchar *row = picture().constScanLine(y);
            for (int x = 0; x < kWidth; ++x, row += 3, out += 3) {
                out[0] = char(row[2]);
                out[1] = char(row[1]);
                out[2] = char(row[0]);
            }
        }
        fixtures::save_bytes(p, bytes);
        return p;
    }();
    return path;
}

void save(benchmark::State &state, const char *name, bool alpha)
{
    const QImage &img = picture();
    for (auto _ : state)
        save_bitmap(img, file(name), alpha, kJpegQuality);
}

void load(benchmark::State &state, const char *name)
{
    save_bitmap(picture(), file(name), false, kJpegQuality);
    QImage img;
    for (auto _ : state) {
        read_bitmap(img, file(name));
        benchmark::DoNotOptimize(img.constBits());
    }
}

void tool(benchmark::State &state, const char *program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(QLatin1String(program));
    if (path.isEmpty()) {
        state.SkipWithError((std::string(program) + " is not installed").c_str());
        return;
    }
    for (auto _ : state) {
        QProcess p;
        p.start(path, arguments);
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError((std::string(program) + " failed").c_str());
            return;
        }
    }
}

void BM_SaveJpeg(benchmark::State &s) { save(s, "ours.jpg", false); }
void BM_LoadJpeg(benchmark::State &s) { load(s, "ours.jpg"); }
void BM_Cjpeg(benchmark::State &s)
{
    tool(s, "cjpeg", {"-quality", QString::number(kJpegQuality), "-outfile", file("cjpeg.jpg"), ppm()});
}
void BM_Djpeg(benchmark::State &s)
{
    save_bitmap(picture(), file("ref.jpg"), false, kJpegQuality);
    tool(s, "djpeg", {"-ppm", "-outfile", "/dev/null", file("ref.jpg")});
}
// libjpeg-turbo alone, as a loader that keeps the picture uses it: the file read whole, then
// decoded straight into the rows of a picture allocated with malloc. Fresh memory each time
// is the fair floor (every loader pays the kernel for the picture's new pages; djpeg, which
// streams its rows to the output, never does); memory allocated and touched once before the
// first iteration shows the decoding alone.
struct FloorError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

bool decode_floor_rows(jpeg_decompress_struct &cinfo, const std::vector<unsigned char> &in, unsigned char *&out,
                       std::vector<unsigned char> *touched)
{
    auto *error = reinterpret_cast<FloorError *>(cinfo.err);
    if (setjmp(error->jump))
        return false;
    jpeg_mem_src(&cinfo, in.data(), static_cast<unsigned long>(in.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const size_t stride = (size_t(cinfo.output_width) * 3 + 3) & ~size_t(3);
    const size_t bytes = stride * cinfo.output_height;
    if (touched) {
        if (touched->size() != bytes)
            touched->assign(bytes, 0);
        out = touched->data();
    } else {
        out = static_cast<unsigned char *>(std::malloc(bytes));
        if (!out)
            return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = out + stride * (cinfo.output_scanline + i);
        jpeg_read_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

void decode_floor(benchmark::State &state, bool freshMemory)
{
    save_bitmap(picture(), file("ref.jpg"), false, kJpegQuality);
    const QByteArray name = QFile::encodeName(file("ref.jpg"));
    std::vector<unsigned char> touched;
    for (auto _ : state) {
        std::vector<unsigned char> in;
        if (FILE *f = std::fopen(name.constData(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            in.resize(size_t(std::ftell(f)));
            std::fseek(f, 0, SEEK_SET);
            const size_t got = std::fread(in.data(), 1, in.size(), f);
            std::fclose(f);
            in.resize(got);
        }
        jpeg_decompress_struct cinfo{};
        FloorError error;
        cinfo.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<FloorError *>(c->err)->jump, 1); };
        jpeg_create_decompress(&cinfo);
        unsigned char *out = nullptr;
        const bool ok = decode_floor_rows(cinfo, in, out, freshMemory ? nullptr : &touched);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(out);
        if (freshMemory)
            std::free(out);
        if (!ok) {
            state.SkipWithError("libjpeg-turbo failed");
            return;
        }
    }
}

void BM_DecodeFloor(benchmark::State &s) { decode_floor(s, true); }
void BM_DecodeTouched(benchmark::State &s) { decode_floor(s, false); }
void BM_SavePng(benchmark::State &s) { save(s, "ours.png", false); }
void BM_LoadPng(benchmark::State &s) { load(s, "ours.png"); }
void BM_ConvertSavePng(benchmark::State &s)
{
    tool(s, "convert", {ppm(), "-quality", kConvertPngQuality, file("convert.png")});
}
void BM_ConvertLoadPng(benchmark::State &s)
{
    save_bitmap(picture(), file("ref.png"), false, kJpegQuality);
    tool(s, "convert", {file("ref.png"), "null:"});
}
void BM_SaveGif(benchmark::State &s) { save(s, "ours.gif", false); }
void BM_LoadGif(benchmark::State &s) { load(s, "ours.gif"); }
void BM_SaveBmp(benchmark::State &s) { save(s, "ours.bmp", false); }
void BM_LoadBmp(benchmark::State &s) { load(s, "ours.bmp"); }

// Keeps each benchmark's mean real time per iteration, by benchmark name; where repetitions
// were asked for, the median of the repetitions.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            if (run.run_type == Run::RT_Iteration)
                seconds[run.run_name.str()] = run.real_accumulated_time / double(run.iterations);
            else if (run.aggregate_name == "median")
                seconds[run.run_name.str()] = run.real_accumulated_time / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

#define PICTURE_BENCHMARK(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations)
PICTURE_BENCHMARK(BM_SaveJpeg);
PICTURE_BENCHMARK(BM_Cjpeg);
PICTURE_BENCHMARK(BM_LoadJpeg);
PICTURE_BENCHMARK(BM_Djpeg);
PICTURE_BENCHMARK(BM_DecodeFloor);
PICTURE_BENCHMARK(BM_DecodeTouched);
PICTURE_BENCHMARK(BM_SavePng);
PICTURE_BENCHMARK(BM_ConvertSavePng);
PICTURE_BENCHMARK(BM_LoadPng);
PICTURE_BENCHMARK(BM_ConvertLoadPng);
PICTURE_BENCHMARK(BM_SaveGif);
PICTURE_BENCHMARK(BM_LoadGif);
PICTURE_BENCHMARK(BM_SaveBmp);
PICTURE_BENCHMARK(BM_LoadBmp);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char *, const char *> pairs[] = {{"BM_SaveJpeg", "BM_Cjpeg"},
                                                           {"BM_LoadJpeg", "BM_Djpeg"},
                                                           {"BM_LoadJpeg", "BM_DecodeFloor"},
                                                           {"BM_DecodeFloor", "BM_Djpeg"},
                                                           {"BM_DecodeTouched", "BM_Djpeg"},
                                                           {"BM_SavePng", "BM_ConvertSavePng"},
                                                           {"BM_LoadPng", "BM_ConvertLoadPng"}};
    std::printf("\nRatios, ours / reference (below 1: ours is faster), %d x %d pixels:\n", kWidth, kHeight);
    for (const auto &[ours, theirs] : pairs) {
        const auto a = reporter.seconds.find(std::string(ours) + "/iterations:" + std::to_string(kIterations) + "/real_time");
        const auto b = reporter.seconds.find(std::string(theirs) + "/iterations:" + std::to_string(kIterations) + "/real_time");
        if (a == reporter.seconds.end() || b == reporter.seconds.end())
            std::printf("  %-16s / %-18s  not measured\n", ours + 3, theirs + 3);
        else
            std::printf("  %-16s / %-18s  %.2f\n", ours + 3, theirs + 3, a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}
