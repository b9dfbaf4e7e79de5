// dsound_mix_bench [SECONDS]
// Mixes 32 and then 128 voices of 48 kHz mono noise, each resampled to 44.1 kHz and panned and
// levelled on its own, for SECONDS (default 10) of audio on the virtual clock into a 44.1 kHz
// 16-bit stereo file, against libsamplerate's linear converter doing the same in the same
// process: each voice resampled on its own, its left and right gains applied as it is summed,
// the sum clipped to 16 bits and written, in frames of 1/60 s. Both sides are timed from their
// set-up (buffers, converters) to the closed file, and their two files must hold the same sound.
// Prints both times, their real-time factors and the ratio peer / ours (above 1: ours is faster).
#include <dsound.h>
#include <mg_dsound.h>
#include <mg_win32.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <samplerate.h>
#include <string>
#include <vector>

#include "BenchStats.h"

namespace {

const DWORD kRate = 48000;

std::vector<short> Noise(size_t frames, unsigned seed)
{
    std::vector<short> samples(frames);
    for (short& s : samples) {
        seed = seed * 1103515245u + 12345u;
        s = short(int((seed >> 16) & 0x7FFF) / 8 - 2048);
    }
    return samples;
}

void WriteWavHeader(FILE* f, uint16_t channels, uint32_t rate, size_t frames)
{
    auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(frames * channels * 2);
    std::string header = "RIFF";
    u32(header, 36 + bytes);
    header += "WAVEfmt ";
    u32(header, 16);
    u16(header, 1);
    u16(header, channels);
    u32(header, rate);
    u32(header, rate * channels * 2);
    u16(header, uint16_t(channels * 2));
    u16(header, 16);
    header += "data";
    u32(header, bytes);
    std::fwrite(header.data(), 1, header.size(), f);
}

const DWORD kMixRate = 44100;
const DWORD kFrameRate = 60; // the game renders frames of 1/60 s

// Each voice's pan and volume, in hundredths of a decibel.
LONG PanOf(size_t voice) { return LONG(voice * 2654435761u % 20001) - 10000; }
LONG VolumeOf(size_t voice) { return -LONG(voice % 7) * 100; }

float Attenuation(LONG hundredths) { return float(std::pow(10.0, double(hundredths) / 2000.0)); }

// Seconds our mixer takes to render `seconds` of the voices into a capture file.
double Ours(const std::vector<std::vector<short>>& inputs, double seconds, const std::string& out)
{
    MgUseVirtualClock(MG_PERF_FREQUENCY);
    const double taken = TimeOnce([&] {
        MgSoundCaptureToFile(out.c_str());
        IDirectSound8* sound = nullptr;
        DirectSoundCreate8(nullptr, &sound, nullptr);
        sound->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE);
        std::vector<IDirectSoundBuffer*> buffers;
        WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
        for (size_t i = 0; i < inputs.size(); ++i) {
            DSBUFFERDESC desc = {sizeof desc,
                                 DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY,
                                 DWORD(inputs[i].size() * 2),
                                 0,
                                 &format,
                                 {}};
            IDirectSoundBuffer* buffer = nullptr;
            sound->CreateSoundBuffer(&desc, &buffer, nullptr);
            void *p1, *p2;
            DWORD n1, n2;
            buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
            std::memcpy(p1, inputs[i].data(), n1);
            buffer->Unlock(p1, n1, p2, n2);
            buffer->SetPan(PanOf(i));
            buffer->SetVolume(VolumeOf(i));
            buffer->Play(0, 0, DSBPLAY_LOOPING);
            buffers.push_back(buffer);
        }
        const int frames = int(seconds * kFrameRate);
        for (int i = 0; i < frames; ++i) {
            MgAdvanceVirtualClock(MG_PERF_FREQUENCY / kFrameRate);
            MgSoundRenderNow();
        }
        MgSoundCloseCapture();
        for (IDirectSoundBuffer* buffer : buffers)
            buffer->Release();
        sound->Release();
    });
    MgUseRealClock();
    return taken;
}

// One voice of the peer: its converter, its samples as floats, and where it has read to.
struct PeerVoice {
    SRC_STATE* State;
    std::vector<float> Samples;
    size_t Read;
    float GainLeft, GainRight;
};

// Seconds libsamplerate's linear converter and a plain sum take for the same work.
double Peer(const std::vector<std::vector<short>>& inputs, double seconds, const std::string& out)
{
    return TimeOnce([&] {
        std::vector<PeerVoice> voices(inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            PeerVoice& voice = voices[i];
            int error = 0;
            voice.State = src_new(SRC_LINEAR, 1, &error);
            voice.Samples.resize(inputs[i].size());
            src_short_to_float_array(inputs[i].data(), voice.Samples.data(), int(inputs[i].size()));
            // The converter interpolates from the last sample it was given, which starts as the
            // first sample of its first input: handing it that sample alone lines its output up
            // with the voice's start, as ours plays it.
            SRC_DATA prime = {};
            prime.data_in = voice.Samples.data();
            prime.input_frames = 1;
            prime.src_ratio = double(kMixRate) / kRate;
            src_process(voice.State, &prime);
            voice.Read = 1;
            const LONG pan = PanOf(i);
            const float gain = Attenuation(VolumeOf(i)) * 32768.0f;
            voice.GainLeft = gain * (pan > 0 ? Attenuation(-pan) : 1.0f);
            voice.GainRight = gain * (pan < 0 ? Attenuation(pan) : 1.0f);
        }
        FILE* file = std::fopen(out.c_str(), "wb");
        const size_t total = size_t(seconds * kFrameRate) * (kMixRate / kFrameRate);
        WriteWavHeader(file, 2, kMixRate, total);
        const size_t chunk = kMixRate / kFrameRate;
        std::vector<float> resampled(chunk), sum(2 * chunk);
        std::vector<short> mixed(2 * chunk);
        for (size_t done = 0; done < total; done += chunk) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (PeerVoice& voice : voices) {
                size_t made = 0;
                while (made < chunk) {
                    // The voice loops: at its end it reads from its start again.
                    if (voice.Read == voice.Samples.size())
                        voice.Read = 0;
                    SRC_DATA data = {};
                    data.data_in = voice.Samples.data() + voice.Read;
                    data.input_frames = long(voice.Samples.size() - voice.Read);
                    data.data_out = resampled.data() + made;
                    data.output_frames = long(chunk - made);
                    data.src_ratio = double(kMixRate) / kRate;
                    src_process(voice.State, &data);
                    voice.Read += size_t(data.input_frames_used);
                    made += size_t(data.output_frames_gen);
                }
                for (size_t f = 0; f < chunk; ++f) {
                    sum[2 * f] += resampled[f] * voice.GainLeft;
                    sum[2 * f + 1] += resampled[f] * voice.GainRight;
                }
            }
            for (size_t k = 0; k < sum.size(); ++k) {
                const float v = std::nearbyint(sum[k]);
                mixed[k] = short(v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v);
            }
            std::fwrite(mixed.data(), sizeof(short), mixed.size(), file);
        }
        std::fclose(file);
        for (PeerVoice& voice : voices)
            src_delete(voice.State);
    });
}

// The samples of a 16-bit WAV file as this benchmark and the mixer write it (44-byte header).
std::vector<short> ReadSamples(const std::string& path)
{
    std::vector<short> samples;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return samples;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 44, SEEK_SET);
    samples.resize(size_t(size > 44 ? (size - 44) / 2 : 0));
    samples.resize(std::fread(samples.data(), 2, samples.size(), f));
    std::fclose(f);
    return samples;
}

// The difference between the two mixes as a share of the sound's level: both interpolate
// linearly, so only rounding and the converters' start may differ.
double Difference(const std::vector<short>& a, const std::vector<short>& b)
{
    const size_t common = std::min(a.size(), b.size());
    if (common + 4 < std::max(a.size(), b.size()) || common == 0)
        return 1.0;
    double diff = 0, level = 0;
    for (size_t i = 0; i < common; ++i) {
        diff += double(a[i] - b[i]) * double(a[i] - b[i]);
        level += double(a[i]) * double(a[i]);
    }
    return std::sqrt(diff / (level > 0 ? level : 1));
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    char folder[] = "/tmp/dsound_mix_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = folder;
    std::vector<std::vector<short>> inputs;
    for (int i = 0; i < 128; ++i)
        inputs.push_back(Noise(size_t(seconds * kRate), 17u + unsigned(i)));
    std::printf("mixing %.1f s of audio, 48 kHz mono voices into 44.1 kHz 16-bit stereo (3 runs each, median)\n",
                seconds);
    int status = 0;
    for (int voices : {32, 128}) {
        std::vector<std::vector<short>> some(inputs.begin(), inputs.begin() + voices);
        BenchTimes ours, peer;
        for (int run = 0; run < 3; ++run) {
            ours.Add(Ours(some, seconds, dir + "/ours.wav"));
            peer.Add(Peer(some, seconds, dir + "/peer.wav"));
        }
        const double difference = Difference(ReadSamples(dir + "/ours.wav"), ReadSamples(dir + "/peer.wav"));
        const double o = ours.Median(), p = peer.Median();
        std::printf("%3d voices: ours %.3f s (%.0fx real time, %.2f%% of one core)  libsamplerate %.3f s (%.0fx real "
                    "time)  peer/ours %.2f  mixes differ by %.4f%%\n",
                    voices, o, seconds / o, 100.0 * o / seconds, p, seconds / p, p / o, 100.0 * difference);
        if (difference > 0.001) {
            std::fprintf(stderr, "the two mixes differ\n");
            status = 1;
        }
    }
    std::system(("rm -rf " + dir).c_str());
    return status;
}
