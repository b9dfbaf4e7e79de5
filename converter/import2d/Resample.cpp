// Separable resampling with a table of reconstruction filters, in 16-bit fixed-point weights.
#include "converter/import2d/CzBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <emmintrin.h>

namespace {

const double Pi = 3.14159265358979323846;
const int One = 16384; // a weight of 1.0

// The interval is half-open, so a sample exactly half a pixel to the left counts and one exactly
// half a pixel to the right does not. Point's support of 0 keeps WeightTable's radius at its floor
// of 0.5 whatever the scale, so it samples about one source pixel even when shrinking, while Box
// widens with the scale.
double BoxFilter(double x) { return x >= -0.5 && x < 0.5 ? 1.0 : 0.0; }
double TriangleFilter(double x)
{
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}
double QuadraticFilter(double x)
{
    x = std::fabs(x);
    if (x < 0.5)
        return 0.75 - x * x;
    if (x < 1.5)
        return (x - 1.5) * (x - 1.5) / 2.0;
    return 0.0;
}
// Peaks at 4/6 and stays positive across its support, so it always blurs; WeightTable normalises
// the weights, so the peak value does not matter.
double CubicFilter(double x)
{
    x = std::fabs(x);
    if (x < 1.0)
        return (3.0 * x * x * x - 6.0 * x * x + 4.0) / 6.0;
    if (x < 2.0)
        return (2.0 - x) * (2.0 - x) * (2.0 - x) / 6.0;
    return 0.0;
}
// Equals 1 at 0 and 0 at every other integer, and dips below zero between 1 and 2 (at 1.5 it is
// -0.0625). Its weights can therefore be negative, and outputs can overshoot, which the final
// clamp to 0..255 absorbs.
double CatromFilter(double x)
{
    x = std::fabs(x);
    if (x < 1.0)
        return (3.0 * x * x * x - 5.0 * x * x + 2.0) / 2.0;
    if (x < 2.0)
        return (-x * x * x + 5.0 * x * x - 8.0 * x + 4.0) / 2.0;
    return 0.0;
}
double GaussianFilter(double x) { return std::exp(-2.0 * x * x) * std::sqrt(2.0 / Pi); }
double SincFilter(double x) { return x == 0.0 ? 1.0 : std::sin(Pi * x) / (Pi * x); }
// j1 is the POSIX Bessel function of the first kind, order one; the 0 case returns the limit,
// since j1(z) tends to z/2 and so j1(Pi*x)/(2x) tends to Pi/4.
double BesselFilter(double x) { return x == 0.0 ? Pi / 4.0 : ::j1(Pi * x) / (2.0 * x); }

struct Filter {
    const char* name;
    double support;
    double (*function)(double);
};

// Entries are picked by index through Resample's colourFilter and alphaFilter; support is the
// half-width in source pixels before any widening for a shrink.
const Filter Filters[] = {
    {"Point", 0.0, BoxFilter},           {"Box", 0.5, BoxFilter},     {"Triangle", 1.0, TriangleFilter},
    {"Quadratic", 1.5, QuadraticFilter}, {"Cubic", 2.0, CubicFilter}, {"Catrom", 2.0, CatromFilter},
    {"Gaussian", 1.25, GaussianFilter},  {"Sinc", 4.0, SincFilter},   {"Bessel", 3.2383, BesselFilter},
};
const int FilterCount = sizeof Filters / sizeof Filters[0];

// An output value is the sum of weights[k] times source pixel first + k.
struct Taps {
    int first = 0;
    std::vector<int> weights;
};

// One entry per output position: where its window starts and its fixed-point weights.
std::vector<Taps> WeightTable(int oldSize, int newSize, const Filter& filter)
{
    // Source pixel i is centred at i + 0.5, and output x maps to source position (x + 0.5) /
    // scale; when shrinking, widen stretches the filter by the size ratio so that every source
    // pixel contributes.
    const double scale = double(newSize) / oldSize;
    const double widen = std::max(1.0, 1.0 / scale);
    const double radius = std::max(0.5, filter.support * widen);
    std::vector<Taps> table(newSize);
    for (int x = 0; x < newSize; ++x) {
        const double centre = (x + 0.5) / scale;
        // The cast truncates toward zero, so with +0.49 the bounds round to about the nearest
        // pixel. Clamping to 0 and oldSize drops taps at the edges, and normalising over the taps
        // left keeps the output's level. Example: shrinking 4 to 2 with Triangle, output 0 has
        // centre 1.0 and radius 2, giving taps 0 to 2 with filter values 0.75, 0.75 and 0.25.
        const int start = std::max(0, static_cast<int>(centre - radius + 0.49));
        const int end = std::min(oldSize, static_cast<int>(centre + radius + 0.49));
        std::vector<double> real;
        double sum = 0;
        for (int i = start; i < end; ++i) {
            real.push_back(filter.function((i + 0.5 - centre) / widen));
            sum += real.back();
        }
        // When every filter value is zero the weights stay zero, the trim below removes them all
        // and the single-tap fallback applies.
        const double normaliser = sum == 0 ? One : One / sum;
        std::vector<int> weights;
        for (double w : real)
            weights.push_back(std::clamp(static_cast<int>(std::floor(w * normaliser + 0.5)), -32768, 32767));
        // Zero weights at either end are dropped so the passes skip them; first and last are
        // source indices, offset by start to index weights.
        int first = start, last = end; // taps [first, last)
        while (first < last && weights[first - start] == 0)
            ++first;
        while (last > first && weights[last - 1 - start] == 0)
            --last;
        Taps& taps = table[x];
        // With no non-zero weight, one tap of weight One at the window's middle pixel, kept inside
        // the image, makes the output a copy of that pixel.
        if (first == last) {
            taps.first = std::clamp((start + std::max(start, end - 1)) / 2, 0, oldSize - 1);
            taps.weights = {One};
            continue;
        }
        taps.first = first;
        taps.weights.assign(weights.begin() + (first - start), weights.begin() + (last - start));
        int total = 0;
        for (int w : taps.weights)
            total += w;
        // The rounding error goes to the tap under the centre, so the weights sum to exactly One
        // and a flat image stays flat. In the example, tap int(1.5) = 1 takes -1, leaving 7022,
        // 7021 and 2341. This step can push a weight past the 16-bit clamp above, which is what
        // SixteenBit checks.
        const int fix = std::clamp(static_cast<int>(centre + 0.5), first, last - 1);
        taps.weights[fix - first] += One - total;
    }
    return table;
}

// Whether every weight fits 16 bits, so that pairs of taps can go through one multiply-add.
bool SixteenBit(const std::vector<Taps>& table)
{
    for (const Taps& taps : table)
        for (int w : taps.weights)
            if (w < -32768 || w > 32767)
                return false;
    return true;
}

// One output pixel of the horizontal pass, two taps at a time: the pair's channels are
// interleaved as 16-bit values and multiplied and added with their two weights in one step.
// Integer sums are exact in any order, so this gives the same values as a tap at a time.
void HorizontalTaps(const CPixel* in, const std::vector<int>& weights, int* out)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    const size_t n = weights.size();
    size_t t = 0;
    for (; t + 2 <= n; t += 2) {
        // The eight bytes are two neighbouring pixels, both within the taps because t + 2 <= n;
        // widening to 16 bits gives R0 G0 B0 A0 R1 G1 B1 A1 before the interleave.
        __m128i pair = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + t)), zero);
        pair = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8)); // R0 R1 G0 G1 B0 B1 A0 A1
        // The low half holds tap t's weight and the high half tap t + 1's, matching the
        // interleave, so each 32-bit lane of the multiply-add is c0 * w0 + c1 * w1; the mask stops
        // a negative weight t from filling the high half.
        const int both = int((unsigned(weights[t + 1]) << 16) | (unsigned(weights[t]) & 0xFFFFu));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(pair, _mm_set1_epi32(both)));
    }
    // An odd last tap is taken alone, with a zero weight for its missing partner.
    if (t < n) {
        int word;
        std::memcpy(&word, in + t, 4);
        __m128i one = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero);
        one = _mm_unpacklo_epi16(one, zero); // R0 0 G0 0 B0 0 A0 0
        sum = _mm_add_epi32(sum, _mm_madd_epi16(one, _mm_set1_epi32(weights[t] & 0xFFFF)));
    }
    // Values of up to 255 times weights summing to 2^14, shifted down by 8, land in units of 1/64,
    // that is 6 fractional bits. The arithmetic shift floors negative sums, just as the scalar
    // path's >> does.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_srai_epi32(sum, 8));
}

// Horizontal pass into values with 6 fractional bits, then the vertical pass rounding from 2^20.
std::vector<CPixel> Scale(const std::vector<CPixel>& source, int oldWidth, int oldHeight, int newWidth, int newHeight,
                          const Filter& filter)
{
    const std::vector<Taps> columns = WeightTable(oldWidth, newWidth, filter);
    const std::vector<Taps> rows = WeightTable(oldHeight, newHeight, filter);
    // Checked once for the whole column table, so every column takes the multiply-add path or none
    // does.
    const bool narrow = SixteenBit(columns);
    // The intermediate image is oldHeight rows of newWidth pixels, four ints each, in units of
    // 1/64.
    std::vector<int> across(size_t(oldHeight) * newWidth * 4);
    for (int y = 0; y < oldHeight; ++y) {
        const CPixel* in = &source[size_t(y) * oldWidth];
        int* out = &across[size_t(y) * newWidth * 4];
        for (int x = 0; x < newWidth; ++x, out += 4) {
            const Taps& taps = columns[x];
            if (narrow) {
                HorizontalTaps(in + taps.first, taps.weights, out);
                continue;
            }
            int sum[4] = {};
            for (size_t t = 0; t < taps.weights.size(); ++t) {
                const CPixel& p = in[taps.first + t];
                const int w = taps.weights[t];
                sum[0] += p.R * w;
                sum[1] += p.G * w;
                sum[2] += p.B * w;
                sum[3] += p.A * w;
            }
            for (int c = 0; c < 4; ++c)
                out[c] = sum[c] >> 8;
        }
    }
    std::vector<CPixel> result(size_t(newWidth) * newHeight);
    for (int y = 0; y < newHeight; ++y) {
        const Taps& taps = rows[y];
        for (int x = 0; x < newWidth; ++x) {
            // Weights of up to 2^14 applied to values in 1/64 units give sums in units of 2^-20,
            // so the sums are kept in 64 bits.
            long long sum[4] = {};
            for (size_t t = 0; t < taps.weights.size(); ++t) {
                const int* p = &across[(size_t(taps.first + t) * newWidth + x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += static_cast<long long>(p[c]) * taps.weights[t];
            }
            unsigned char v[4];
            for (int c = 0; c < 4; ++c)
                v[c] = static_cast<unsigned char>(std::clamp<long long>((sum[c] + (1 << 19)) >> 20, 0, 255));
            result[size_t(y) * newWidth + x] = CPixel(v[0], v[1], v[2], v[3]);
        }
    }
    return result;
}

// The alpha channel alone, with the same arithmetic as Scale's: a separate alpha filter keeps
// only that channel, and the three colour channels of a pass with a wide filter cost three
// quarters of it.
std::vector<unsigned char> ScaleAlpha(const std::vector<CPixel>& source, int oldWidth, int oldHeight, int newWidth,
                                      int newHeight, const Filter& filter)
{
    const std::vector<Taps> columns = WeightTable(oldWidth, newWidth, filter);
    const std::vector<Taps> rows = WeightTable(oldHeight, newHeight, filter);
    std::vector<int> across(size_t(oldHeight) * newWidth);
    for (int y = 0; y < oldHeight; ++y) {
        const CPixel* in = &source[size_t(y) * oldWidth];
        int* out = &across[size_t(y) * newWidth];
        for (int x = 0; x < newWidth; ++x) {
            const Taps& taps = columns[x];
            const CPixel* p = in + taps.first;
            int sum = 0;
            for (size_t t = 0; t < taps.weights.size(); ++t)
                sum += p[t].A * taps.weights[t];
            out[x] = sum >> 8;
        }
    }
    std::vector<unsigned char> result(size_t(newWidth) * newHeight);
    // The vertical pass walks whole intermediate rows tap by tap, reading memory in order, with
    // one running sum per output column that is zeroed for each output row.
    std::vector<long long> sum(newWidth);
    for (int y = 0; y < newHeight; ++y) {
        const Taps& taps = rows[y];
        std::fill(sum.begin(), sum.end(), 0LL);
        for (size_t t = 0; t < taps.weights.size(); ++t) {
            const int* row = &across[size_t(taps.first + int(t)) * newWidth];
            const long long w = taps.weights[t];
            for (int x = 0; x < newWidth; ++x)
                sum[size_t(x)] += row[x] * w;
        }
        for (int x = 0; x < newWidth; ++x)
            result[size_t(y) * newWidth + x] =
                static_cast<unsigned char>(std::clamp<long long>((sum[size_t(x)] + (1 << 19)) >> 20, 0, 255));
    }
    return result;
}

} // namespace

void CzBitmap::Resample(int newWidth, int newHeight, int colourFilter, int alphaFilter)
{
    // A zero or negative target size, or an empty bitmap, leaves everything unchanged.
    if (newWidth < 1 || newHeight < 1 || m_Pixels.empty() || m_Width < 1 || m_Height < 1)
        return;
    // A target of more than 64 × 2^20 pixels is reported through CheckResult, and the bitmap is
    // left as it was.
    if (static_cast<unsigned long long>(newWidth) * newHeight > (64ull << 20)) {
        CheckResult("Resample()", -11);
        return;
    }
    // An out-of-range index picks the first or the last filter rather than failing.
    colourFilter = std::clamp(colourFilter, 0, FilterCount - 1);
    alphaFilter = std::clamp(alphaFilter, 0, FilterCount - 1);
    std::vector<CPixel> result = Scale(m_Pixels, m_Width, m_Height, newWidth, newHeight, Filters[colourFilter]);
    // With equal filters, Scale's own alpha is kept. Otherwise only alpha is redone with its own
    // filter and copied over, both results being newWidth × newHeight in the same order.
    if (alphaFilter != colourFilter) {
        const std::vector<unsigned char> alpha =
            ScaleAlpha(m_Pixels, m_Width, m_Height, newWidth, newHeight, Filters[alphaFilter]);
        for (size_t i = 0; i < result.size(); ++i)
            result[i].A = alpha[i];
    }
    m_Pixels.swap(result);
    m_Width = newWidth;
    m_Height = newHeight;
    // The indexed image and palette are emptied, leaving the resampled pixels as the bitmap's only
    // image data.
    m_IndexImage.clear();
    m_Palette.clear();
}
