// Writes Draveth's sound.wav, the short chime played when a drawing is finished: two rising
// tones with a soft decay, 16-bit mono PCM at 22050 Hz. Run by the build: make_sound <file>.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Appends the lowest bytes of value, least significant first, as WAV headers and samples are
// stored: put(out, 16, 2) adds 0x10, then 0x00.
void put(std::vector<unsigned char> &out, uint32_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out.push_back(static_cast<unsigned char>(value >> (8 * k)));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sound <file.wav>\n");
        return 2;
    }
    const int rate = 22050;
    const double pi = 3.14159265358979323846;
    std::vector<int16_t> samples;
    const double tones[2] = {880.0, 1318.5};
    for (int t = 0; t < 2; ++t) {
        // 22050 * 18 / 100 = 3969 samples, about 0.18 s, for each tone: 7938 samples and 15876
        // data bytes in all.
        const int n = rate * 18 / 100;
        for (int i = 0; i < n; ++i) {
            const double s = double(i) / rate;
            // The attack rises over the first 110.25 samples (5 ms); s starts again at 0 for each
            // tone, so the second tone decays on its own.
            const double attack = std::fmin(1.0, i / (rate * 0.005));
            const double envelope = attack * std::exp(-s * 14.0);
            samples.push_back(static_cast<int16_t>(12000.0 * envelope * std::sin(2 * pi * tones[t] * s)));
        }
    }
    std::vector<unsigned char> out;
    const uint32_t data = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows its own 8 bytes: WAVE (4), the fmt chunk (24) and the data
    // header (8) make the 36.
    put(out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(out, 16, 4);
    put(out, 1, 2); // PCM
    put(out, 1, 2); // mono
    put(out, rate, 4);
    put(out, rate * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(out, data, 4);
    for (int16_t s : samples)
        put(out, uint16_t(s), 2);
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
