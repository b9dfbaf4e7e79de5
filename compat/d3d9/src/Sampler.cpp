/*
 * Builds a sampler from a texture and its sampler states, then samples four pixels at a time. The
 * constructor runs first: it fills levels_ from D3DSAMP_MAXMIPLEVEL to the last level, normalises
 * the filters, and sets needsLod_, mipmapped_, linearWrapped_ and linearClamped_, which Sample4
 * reads to choose a path. SampleEach4 calls the scalar Sample once per live lane.
 * SampleLinearClamped4 picks each pixel pair's levels the way Sample does, then calls
 * BilinearClamped4. BilinearClamped4 clamps texel positions and gathers and blends them with the
 * sampling helpers.
 */
#include "Sampler.h"

#include <cstring>

namespace d3d9sw {

namespace {

// Zero also passes. For example, 8 & 7 is 0, so 8 is accepted; 6 & 5 is 4, so 6 is not.
bool PowerOfTwo(int size) { return (size & (size - 1)) == 0; }

// The side up to which the clamped lanes below hold every texel position of a coordinate within
// the sampler's range (+-1e6) in 32-bit integers, and every row's first texel exactly in float.
constexpr int kMostClampedSide = 2048;

D3DTEXTUREFILTERTYPE Filter(DWORD value)
{
    // Anisotropic filtering is served by the linear filter.
    if (value == D3DTEXF_ANISOTROPIC)
        return D3DTEXF_LINEAR;
    // None, point and linear pass through; any other filter falls back to linear.
    return value <= D3DTEXF_LINEAR ? D3DTEXTUREFILTERTYPE(value) : D3DTEXF_LINEAR;
}

} // namespace

Sampler::Sampler(const Texture* texture, const DWORD* states)
{
    // levels_ starts at this level, so it is never empty while the texture has a level. For
    // example, MAXMIPLEVEL 2 on a five-level texture keeps levels 2, 3 and 4, and a lod of 0
    // samples level 2.
    UINT first = std::min<UINT>(states[D3DSAMP_MAXMIPLEVEL], texture->LevelCount() - 1);
    for (UINT i = first; i < texture->LevelCount(); ++i) {
        TextureLevel l = texture->Level(i);
        // Masking stands in for wrap only on power-of-two sides; other sides wrap through the
        // modulo in Address.
        bool wrapU = states[D3DSAMP_ADDRESSU] == D3DTADDRESS_WRAP && PowerOfTwo(int(l.width));
        bool wrapV = states[D3DSAMP_ADDRESSV] == D3DTADDRESS_WRAP && PowerOfTwo(int(l.height));
        int w = int(l.width), h = int(l.height);
        float fw = float(w), fh = float(h);
        levels_.push_back({w, h, fw, fh, l.argb, wrapU, wrapV, {fw, fw, fh, fh}, {w - 1, w - 1, h - 1, h - 1}});
    }
    addressU_ = states[D3DSAMP_ADDRESSU];
    addressV_ = states[D3DSAMP_ADDRESSV];
    clamped_ = addressU_ == D3DTADDRESS_CLAMP && addressV_ == D3DTADDRESS_CLAMP;
    magFilter_ = Filter(states[D3DSAMP_MAGFILTER]);
    minFilter_ = Filter(states[D3DSAMP_MINFILTER]);
    mipFilter_ = Filter(states[D3DSAMP_MIPFILTER]);
    // The bias state holds a float's bits in a DWORD, so it is copied rather than converted.
    std::memcpy(&lodBias_, &states[D3DSAMP_MIPMAPLODBIAS], 4);
    border_ = states[D3DSAMP_BORDERCOLOR];
    // This runs before needsLod_ is set, so a filter of none and a filter of point compare equal.
    if (minFilter_ == D3DTEXF_NONE)
        minFilter_ = D3DTEXF_POINT;
    if (magFilter_ == D3DTEXF_NONE)
        magFilter_ = D3DTEXF_POINT;
    needsLod_ = minFilter_ != magFilter_ || (mipFilter_ != D3DTEXF_NONE && levels_.size() > 1);
    // A linear mip filter is excluded because the wrapped path samples one level per pixel pair
    // and never blends two levels.
    linearWrapped_ = minFilter_ == D3DTEXF_LINEAR && magFilter_ == D3DTEXF_LINEAR && mipFilter_ != D3DTEXF_LINEAR &&
                     std::all_of(levels_.begin(), levels_.end(), [](const Level& l) { return l.wrapU && l.wrapV; });
    // The side limit keeps the clamped path's texel offsets and row starts exact (see
    // kMostClampedSide).
    linearClamped_ = minFilter_ == D3DTEXF_LINEAR && magFilter_ == D3DTEXF_LINEAR && clamped_ &&
                     std::all_of(levels_.begin(), levels_.end(), [](const Level& l) {
                         return l.width <= kMostClampedSide && l.height <= kMostClampedSide;
                     });
    mipmapped_ = needsLod_ && mipFilter_ != D3DTEXF_NONE && levels_.size() > 1;
    lastLevel_ = float(levels_.size() - 1);
}

__m128i Sampler::SampleEach4(__m128 u, __m128 v, __m128 lod, int live) const
{
    alignas(16) float us[4], vs[4], lods[4];
    _mm_store_ps(us, u);
    _mm_store_ps(vs, v);
    // The shuffle makes the lod lanes 0, 0, 2, 2, so each pixel pair shares one level of detail.
    _mm_store_ps(lods, _mm_shuffle_ps(lod, lod, _MM_SHUFFLE(2, 2, 0, 0)));
    // Lanes not set in live stay zero.
    alignas(16) uint32_t out[4] = {};
    for (int l = 0; l < 4; ++l)
        if (live & (1 << l))
            out[l] = Sample(us[l], vs[l], lods[l]);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(out));
}

// Sample's arithmetic for the pixels side by side: the coordinates brought into range as Sample
// brings them (NaN to 0), each pixel pair's levels and their blend weight worked out as Sample
// works them out for that pair's level of detail, then bilinear samples on the lanes, blended
// between the two levels where the pair lies between two.
void Sampler::SampleLinearClamped4(__m128 u, __m128 v, __m128 lod, __m128i& low, __m128i& high) const
{
    const __m128 limit = _mm_set1_ps(1.0e6f), lowest = _mm_set1_ps(-1.0e6f);
    // The ordered compare is false for NaN, so the AND turns NaN into 0. Infinities then clamp to
    // +-1e6, as in Sample.
    auto range = [&](__m128 x) { return _mm_max_ps(_mm_min_ps(_mm_and_ps(x, _mm_cmpord_ps(x, x)), limit), lowest); };
    u = range(u);
    v = range(v);
    alignas(16) float lods[4];
    _mm_store_ps(lods, lod);
    const int last = int(levels_.size()) - 1;
    int lower[2] = {0, 0}, upper[2] = {0, 0};
    uint32_t blend[2] = {0, 0};
    for (int pair = 0; pair < 2; ++pair) {
        const float l = lods[2 * pair] + lodBias_;
        // Each skipped pair keeps level 0 for both samples and a blend of 0, the same base-level
        // case as Sample.
        if (!needsLod_ || !(l > 0.0f) || mipFilter_ == D3DTEXF_NONE || last == 0)
            continue;
        if (mipFilter_ == D3DTEXF_POINT) {
            // For example, l = 1.6 with last = 3 gives int(2.1), which is level 2.
            lower[pair] = upper[pair] = int(std::min(l + 0.5f, float(last)));
            continue;
        }
        const float clamped = std::min(l, float(last));
        lower[pair] = int(clamped);
        upper[pair] = std::min(last, lower[pair] + 1);
        // For example, clamped = 1.25 gives levels 1 and 2 with a weight of Weight(0.25), which is
        // 64.
        blend[pair] = Weight(clamped - float(lower[pair]));
    }
    __m128i near[2];
    BilinearClamped4(levels_[size_t(lower[0])], levels_[size_t(lower[1])], u, v, near);
    if (blend[0] == 0 && blend[1] == 0) {
        // A blend of weight 0 gives the first sample's bits.
        low = near[0];
        high = near[1];
        return;
    }
    __m128i far[2];
    BilinearClamped4(levels_[size_t(upper[0])], levels_[size_t(upper[1])], u, v, far);
    // Pixels 0 and 1 share pair 0's weight, and pixels 2 and 3 share pair 1's.
    low = sampling::LerpLanes(near[0], far[0], _mm_set1_epi16(short(blend[0])));
    high = sampling::LerpLanes(near[1], far[1], _mm_set1_epi16(short(blend[1])));
}

void Sampler::BilinearClamped4(const Level& a, const Level& b, __m128 u, __m128 v, __m128i out[2])
{
    using namespace sampling;
    const __m128 half = _mm_set1_ps(0.5f), scale = _mm_set1_ps(256.0f);
    const __m128 width = _mm_setr_ps(a.fw, a.fw, b.fw, b.fw), height = _mm_setr_ps(a.fh, a.fh, b.fh, b.fh);
    const __m128i lastX = _mm_setr_epi32(a.width - 1, a.width - 1, b.width - 1, b.width - 1);
    const __m128i lastY = _mm_setr_epi32(a.height - 1, a.height - 1, b.height - 1, b.height - 1);
    // Texel centres lie at half-texel offsets. For example, u = 0.5 on width 4 gives fx = 1.5, so
    // x0 = 1 and wx = 128.
    const __m128 fx = _mm_sub_ps(_mm_mul_ps(u, width), half), fy = _mm_sub_ps(_mm_mul_ps(v, height), half);
    const __m128i x0 = Floor4(fx), y0 = Floor4(fy);
    const __m128i wx = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(fx, _mm_cvtepi32_ps(x0)), scale), half));
    const __m128i wy = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(fy, _mm_cvtepi32_ps(y0)), scale), half));
    auto clamp = [](__m128i i, __m128i most) {
        // The arithmetic shift gives all ones for a negative value, and andnot then clears that
        // value.
        i = _mm_andnot_si128(_mm_srai_epi32(i, 31), i); // below 0 to 0
        const __m128i over = _mm_cmpgt_epi32(i, most);
        return _mm_or_si128(_mm_and_si128(over, most), _mm_andnot_si128(over, i));
    };
    const __m128i one = _mm_set1_epi32(1);
    const __m128i left = clamp(x0, lastX), right = clamp(_mm_add_epi32(x0, one), lastX);
    // Both factors are at most 2048, so each product is below 2^24 and exact in float.
    auto rowStart = [&](__m128i row) { return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(row), width)); };
    const __m128i top = rowStart(clamp(y0, lastY)), bottom = rowStart(clamp(_mm_add_epi32(y0, one), lastY));
    const uint32_t* p = a.argb;
    const uint32_t* q = b.argb;
    __m128i upperLeft[2], upperRight[2], lowerLeft[2], lowerRight[2];
    // Pixels 0 and 1 gather from level a and pixels 2 and 3 from level b; each offset is row start
    // plus clamped column.
    GatherLanes(p, q, _mm_add_epi32(top, left), upperLeft);
    GatherLanes(p, q, _mm_add_epi32(top, right), upperRight);
    GatherLanes(p, q, _mm_add_epi32(bottom, left), lowerLeft);
    GatherLanes(p, q, _mm_add_epi32(bottom, right), lowerRight);
    BlendLanes(upperLeft, upperRight, lowerLeft, lowerRight, wx, wy, out[0], out[1]);
}

} // namespace d3d9sw
