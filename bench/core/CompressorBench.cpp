// Our level-3 word compressor against zlib level 6 and LZ4 on three kinds of data, small and
// multi-megabyte: a packed-data-like binary, a text and a WAV. Each codec compresses and
// decompresses several times, alternating with the others in the same run; the table gives each
// one's throughput (slowest, median, fastest), ours as a multiple of the peers', and the
// compression ratios. zlib has an entropy stage and ours has none, so LZ4's decoder is the
// like-for-like peer for decoding speed.
// Ours takes its compressed input through a read callback, which copies it in 16 KB pieces into
// the decoder's buffer; zlib and LZ4 decode it where it lies. LZ4 is measured both ways: as is,
// and reading its block through the same callback first (lz4-read), which is what a reader of
// files pays for either format. A timed sample decodes a small input as many times as make 4 MB,
// so that the clock's own cost does not count; it is timed as the thread's processor time, so that
// other processes taking the core in between do not count either.
// A multiple is the median of the ratios of samples taken side by side (a run's compressions, a
// round's decodings), so that the load of a shared machine, which drifts from round to round,
// falls out of it; the range and quartiles of the ratios against LZ4 show how far one sample can
// be trusted. Decoding takes several rounds a run (a fraction of the time compressing takes),
// the codecs' order turned by one each round, so that none always follows the same one (zlib's
// decoding leaves other data in the caches than LZ4's does).
//   build/bin/core_compressor_bench [repetitions]
#include "core/compress/CKzqCompressor.h"

#include "BenchStats.h"

#include <lz4.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

template <class T> void Append(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Records as a level file holds them: vertex grids of floats, handles, name keys, flags and
// zero padding, of the given size.
std::string PackedData(size_t size)
{
    std::string out;
    for (unsigned record = 0; out.size() < size; ++record) {
        Append(out, 0x80000000u | (record * 2654435761u >> 8));
        Append(out, record << 16 | 1);
        for (int v = 0; v < 24; ++v) {
            Append(out, static_cast<float>(record % 17) * 2.0f + v * 0.25f);
            Append(out, std::sin(static_cast<float>(v + record)) * 40.0f);
            Append(out, 0.0f);
            Append(out, static_cast<unsigned short>(v * 3));
            Append(out, static_cast<unsigned short>(0xFFFF));
        }
        out.append(12, '\0');
    }
    return out;
}

// The scene files of the test data, each once: plain text.
std::string Text()
{
    std::string text;
    for (const char* name : {"move_x.lws", "move_x_oldformat_56.lws", "move_x_oldformat_6.lws",
                             "move_x_post_constant.lws", "move_x_post_linear.lws", "move_x_post_offset_repeat.lws"})
        text += ReadFile(std::string(MG_TESTDATA_DIR) + "/lightwave/lws/" + name);
    return text;
}

std::string Wav() { return ReadFile(std::string(MG_TESTDATA_DIR) + "/wav/Front_Center.wav"); }

// Multi-megabyte inputs: the scene texts again and again with their digits drawn afresh on every
// copy, and the WAV's samples with a little noise added on every copy, so that no copy repeats
// an earlier one and the inputs compress as such files do.
unsigned NextRandom(unsigned& seed)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

std::string BigText()
{
    const std::string text = Text();
    std::string out;
    unsigned seed = 1;
    while (!text.empty() && out.size() < (4u << 20)) {
        std::string copy = text;
        for (char& c : copy)
            if (c >= '0' && c <= '9')
                c = static_cast<char>('0' + NextRandom(seed) % 10);
        out += copy;
    }
    return out;
}

std::string BigWav()
{
    const std::string wav = Wav();
    std::string out;
    unsigned seed = 1;
    while (!wav.empty() && out.size() < (4u << 20)) {
        std::string copy = wav;
        for (size_t i = 44; i < copy.size(); i += 2)
            copy[i] = static_cast<char>(copy[i] ^ (NextRandom(seed) & 3));
        out += copy;
    }
    return out;
}

struct Input {
    const char* name;
    std::string data;
};

std::vector<Input>& Inputs()
{
    static std::vector<Input> inputs = [] {
        std::vector<Input> list = {{"packed", PackedData(512 * 1024)}, {"text", Text()},       {"wav", Wav()},
                                   {"packed-8M", PackedData(8 << 20)}, {"text-4M", BigText()}, {"wav-4M", BigWav()}};
        for (Input& input : list)
            input.data.resize(input.data.size() & ~size_t(1));
        return list;
    }();
    return inputs;
}

int Collect(void* user, void* buffer, int count)
{
    static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return count;
}

std::string KzqCompress(const std::string& data)
{
    std::string out;
    CKzqCompressor compressor;
    compressor.Compress(Collect, &out, 3);
    compressor.Write(data.data(), static_cast<int>(data.size()));
    compressor.Compress(nullptr, nullptr, 0);
    return out;
}

// The read callback's piece, which is what our decoder asks for at a time.
const int kPieceBytes = 16384;

struct Source {
    const std::string* bytes;
    size_t at;
};

int Supply(void* user, void* buffer, int count)
{
    Source* source = static_cast<Source*>(user);
    size_t take = std::min(source->bytes->size() - source->at, static_cast<size_t>(count));
    std::memcpy(buffer, source->bytes->data() + source->at, take);
    source->at += take;
    return static_cast<int>(take);
}

void KzqDecompress(const std::string& stream, std::string& out)
{
    Source source = {&stream, 0};
    CKzqCompressor decompressor;
    decompressor.Decompress(Supply, &source);
    decompressor.Read(&out[0], static_cast<int>(out.size()));
    decompressor.Decompress(nullptr, nullptr);
}

std::string ZlibCompress(const std::string& data)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
    out.resize(size);
    return out;
}

void ZlibInflate(const std::string& stream, std::string& out)
{
    uLongf size = out.size();
    uncompress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(stream.data()), stream.size());
}

std::string Lz4Compress(const std::string& data)
{
    std::string out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(data.size()))), '\0');
    const int size =
        LZ4_compress_default(data.data(), &out[0], static_cast<int>(data.size()), static_cast<int>(out.size()));
    out.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return out;
}

void Lz4Decompress(const std::string& stream, std::string& out)
{
    LZ4_decompress_safe(stream.data(), &out[0], static_cast<int>(stream.size()), static_cast<int>(out.size()));
}

// The block's input buffer, held by the caller as the output is (a reader of LZ4 blocks keeps
// one) and sized before the timing.
std::string lz4Input;

// As ours must: the compressed block comes through the read callback, then is decoded.
void Lz4ReadDecompress(const std::string& stream, std::string& out)
{
    Source source = {&stream, 0};
    size_t held = 0;
    for (int got; (got = Supply(&source, &lz4Input[held], kPieceBytes)) > 0;)
        held += static_cast<size_t>(got);
    LZ4_decompress_safe(lz4Input.data(), &out[0], static_cast<int>(held), static_cast<int>(out.size()));
}

struct Codec {
    const char* name;
    std::string (*compress)(const std::string&);
    void (*decompress)(const std::string&, std::string&);
};

const Codec kCodecs[] = {{"kzq3", KzqCompress, KzqDecompress},
                         {"zlib6", ZlibCompress, ZlibInflate},
                         {"lz4", Lz4Compress, Lz4Decompress},
                         {"lz4-read", Lz4Compress, Lz4ReadDecompress}};
const int kCodecCount = 4;
const int kLz4 = 2;

const int kDecodeRounds = 9;

// One operation's samples for every codec, taken in rounds, the codecs' samples of a round side
// by side.
struct Samples {
    BenchTimes times[kCodecCount];
    // Ours as a multiple of each codec's speed, one a round.
    std::vector<double> ratios[kCodecCount];

    void AddRound(const double (&seconds)[kCodecCount])
    {
        for (int c = 0; c < kCodecCount; ++c) {
            times[c].Add(seconds[c]);
            ratios[c].push_back(seconds[c] / seconds[0]);
        }
    }
};

void PrintRow(const Input& input, const char* operation, const Samples& samples)
{
    const double mb = input.data.size() / 1e6;
    printf("%-10s %-10s", input.name, operation);
    for (const BenchTimes& t : samples.times)
        printf(" %7.1f %7.1f %7.1f", mb / t.Max(), mb / t.Median(), mb / t.Min());
    for (int c = 1; c < kCodecCount; ++c)
        printf(" %8.2f", Quantile(samples.ratios[c], 0.5));
    const std::vector<double>& lz4 = samples.ratios[kLz4];
    printf("  %4.2f-%4.2f %4.2f-%4.2f %3zu\n", Quantile(lz4, 0), Quantile(lz4, 1), Quantile(lz4, 0.25),
           Quantile(lz4, 0.75), lz4.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? atoi(argv[1]) : 5;
    if (repetitions < 1) {
        fprintf(stderr, "usage: core_compressor_bench [repetitions]\n");
        return 1;
    }
    printf("%d runs per input, the codecs alternating, and %d rounds of decoding a run. MB/s as slowest, median\n"
           "and fastest; the vs columns are ours as a multiple of each peer's speed, the median of the ratios of\n"
           "samples taken side by side, and the range and quartiles of those against lz4 (n of them). lz4\n"
           "decodes its block where it lies, lz4-read first reads it through the callback ours reads through.\n\n",
           repetitions, kDecodeRounds);
    printf("%-10s %-10s %23s %23s %23s %23s %8s %8s %8s  %-9s %-9s %3s\n", "input", "operation", "kzq3 MB/s",
           "zlib6 MB/s", "lz4 MB/s", "lz4-read MB/s", "vs zlib", "vs lz4", "vs read", "lz4 range", "quartiles", "n");
    std::vector<std::string> ratios;
    for (const Input& input : Inputs()) {
        std::string streams[kCodecCount];
        Samples compress, decompress;
        std::string out(input.data.size(), '\0');
        const int decodes = std::max(1, int((4u << 20) / input.data.size()));
        for (int run = 0; run < repetitions; ++run) {
            double seconds[kCodecCount];
            for (int c = 0; c < kCodecCount; ++c) {
                seconds[c] = ThreadTimeOnce([&] { streams[c] = kCodecs[c].compress(input.data); });
                lz4Input.resize(std::max(lz4Input.size(), streams[c].size()));
            }
            compress.AddRound(seconds);
            for (int round = 0; round < kDecodeRounds; ++round) {
                for (int turn = 0; turn < kCodecCount; ++turn) {
                    const int c = (run * kDecodeRounds + round + turn) % kCodecCount;
                    out.assign(input.data.size(), '\0');
                    seconds[c] = ThreadTimeOnce([&] {
                                     for (int i = 0; i < decodes; ++i)
                                         kCodecs[c].decompress(streams[c], out);
                                 }) /
                                 decodes;
                    if (out != input.data) {
                        fprintf(stderr, "core_compressor_bench: %s decoded %s wrongly\n", kCodecs[c].name, input.name);
                        return 1;
                    }
                }
                decompress.AddRound(seconds);
            }
        }
        PrintRow(input, "compress", compress);
        PrintRow(input, "decompress", decompress);
        char line[160];
        snprintf(line, sizeof line, "%-10s %10zu %8.2f %8.2f %8.2f", input.name, input.data.size(),
                 double(input.data.size()) / streams[0].size(), double(input.data.size()) / streams[1].size(),
                 double(input.data.size()) / streams[2].size());
        ratios.push_back(line);
    }
    printf("\n%-10s %10s %8s %8s %8s\n", "input", "bytes", "kzq3 x:1", "zlib x:1", "lz4 x:1");
    for (const std::string& line : ratios)
        printf("%s\n", line.c_str());
    return 0;
}
