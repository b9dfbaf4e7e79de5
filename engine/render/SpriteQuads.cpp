/*
 * Turns sprite lists into screen-space textured quads that are queued as sorted effect entries
 * rather than drawn at once. DrawSpriteList places each record either relative to one projected
 * anchor or at its own projected point, expands it into one or more frame quads and gathers them
 * in a single static buffer. A change of texture or colour, or a nearly full buffer, makes Flush
 * hand the run to SubmitSpriteQuads. That call builds one screen-space draw state for the run and
 * one effect entry per quad, keyed by the caller's sort key and the quad's mean depth.
 * SpriteBatchWords describes the batch's pointer fields for loading through ZelWords.
 */
#include "engine/render/SpriteQuads.h"

#include <cstring>

#include "engine/render/CLightTree.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/CRendTexture.h"
#include "engine/render/PrimBatch.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/ZelRecordWords.h"

namespace {

// The shared quad buffer of sprite lists.
struct SpriteBuffer {
    // Quads in the corner order right-top, left-top, left-bottom, right-bottom, four vertices
    // each.
    VertexPNT Vertices[kSpriteBufferVertices];
    // Vertices filled so far; Flush submits them and sets this back to 0.
    int Count = 0;
    // The texture and colour shared by every quad in the buffer; a change of either forces a flush
    // first.
    CInternalTexture* pTexture = nullptr;
    CVector4 Colour = CVector4(1, 1, 1, 1);
};
SpriteBuffer Buffer;

// Texture and colour are left as they are; the caller sets them for the next run.
void Flush(unsigned renderFlags, unsigned sortKey)
{
    if (Buffer.Count > 0)
        SubmitSpriteQuads(Buffer.Vertices, Buffer.Count, Buffer.pTexture, Buffer.Colour, renderFlags, sortKey);
    Buffer.Count = 0;
}

// Row vector times matrix with m12..m15 as the translation row; w comes from the fourth column, so
// the point (0,0,0) gives (m12, m13, m14, m15).
CVector4 Transform(const CVector& p, const CMatrix& m)
{
    return CVector4(p.x * m.m0 + p.y * m.m4 + p.z * m.m8 + m.m12, p.x * m.m1 + p.y * m.m5 + p.z * m.m9 + m.m13,
                    p.x * m.m2 + p.y * m.m6 + p.z * m.m10 + m.m14, p.x * m.m3 + p.y * m.m7 + p.z * m.m11 + m.m15);
}

// The base colour of a sprite list from the render's material overrides: only entries for
// every material (name key 0) that carry flags take part.
CVector4 BaseColour(const Material* overrides)
{
    // Starts from no emissive, white diffuse and full alpha, which is also the result for a null
    // list.
    CVector emissive(0, 0, 0), diffuse(1, 1, 1);
    float alpha = 1.0f;
    // Walks the array until an entry flagged LAST_OVERRIDE; the list must contain one, since
    // nothing else stops the loop.
    for (const Material* e = overrides; e; ++e) {
        const bool last = e->Flags & Material::LAST_OVERRIDE;
        // An entry with a name, or with LAST_OVERRIDE as its only flag, changes nothing but still
        // ends the walk.
        if (e->Name == 0 && (e->Flags & ~Material::LAST_OVERRIDE) != 0) {
            // Replacements come before multiplications within one entry, so an entry that replaces
            // alpha with 0.5 and also multiplies by it leaves 0.25.
            if (e->Flags & Material::REPLACE_ALPHA)
                alpha = e->Alpha;
            if (e->Flags & Material::REPLACE_EMISSIVE)
                emissive = e->Emissive;
            if (e->Flags & Material::REPLACE_DIFFUSE)
                diffuse = e->Diffuse;
            if (e->Flags & Material::MULTIPLY_ALPHA)
                alpha *= e->Alpha;
            if (e->Flags & Material::MULTIPLY_EMISSIVE)
                emissive = CVector(emissive.x * e->Emissive.x, emissive.y * e->Emissive.y, emissive.z * e->Emissive.z);
            if (e->Flags & Material::MULTIPLY_DIFFUSE)
                diffuse = CVector(diffuse.x * e->Diffuse.x, diffuse.y * e->Diffuse.y, diffuse.z * e->Diffuse.z);
        }
        if (last)
            break;
    }
    // Emissive and diffuse are added, so a component may exceed 1: emissive 0.5 over white diffuse
    // gives 1.5.
    return CVector4(emissive.x + diffuse.x, emissive.y + diffuse.y, emissive.z + diffuse.z, alpha);
}

// Exact float comparison: any difference starts a new run.
bool SameColour(const CVector4& a, const CVector4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Where the records of a list are put and how large.
struct ListPlace {
    // Projected position and depth of a point; OffsetX and OffsetY are added to the frame offsets
    // before ScaleX and ScaleY apply.
    float x, y, depth;
    float OffsetX, OffsetY;
    float ScaleX, ScaleY;
};

} // namespace

// One draw state holds the screen matrices, texture, colour and light set for the whole run, and
// each whole quad gets its own effect entry pointing at that state with a copy of its four
// vertices.
void SubmitSpriteQuads(const VertexPNT* vertices, int vertexCount, CInternalTexture* texture, const CVector4& colour,
                       unsigned renderFlags, unsigned sortKey)
{
    if (vertexCount < 1 || !vertices)
        return;
    CRenderDevice& device = CRenderer::GetDevice();
    DrawState* state = device.NewState();
    if (state) {
        SetScreenMatrices(*state);
        state->ShaderSlot = static_cast<unsigned char>(ShaderSlot(kFamilyBasic, false));
        state->Kind = kDrawUserList;
        state->AlphaRef = 127;
        state->VertexCount = UINT(vertexCount);
        state->IndexCount = UINT(vertexCount / 2);
        state->pTexture = texture ? texture->pTexture : nullptr;
        state->C(18) = colour;
        state->MaterialAlpha = colour.w;
        state->RenderFlags = renderFlags & CRenderer::GetRenderMask();
        state->pLightSet =
            CLightTree::The().FindLightSet(GetCurrentViewport(), CVector(vertices[0].x, vertices[0].y, vertices[0].z));
    }
    // Only whole quads are drawn: a caller's incomplete last quad would read past its array.
    for (int q = 0; q + 4 <= vertexCount; q += 4) {
        EffectEntry* entry = device.AllocEffect(1);
        VertexPNT* strip = static_cast<VertexPNT*>(device.AllocState(4 * sizeof(VertexPNT)));
        // Cleared at once so that an entry which cannot be filled is left with no state.
        if (entry)
            entry->pState = nullptr;
        if (!entry || !strip || !state)
            continue;
        const VertexPNT* v = vertices + q;
        // Reorders the caller's ring of corners 0,1,2,3 into strip order 0,1,3,2, so the two
        // triangles share the edge from corner 1 to corner 3.
        strip[0] = v[0];
        strip[1] = v[1];
        strip[2] = v[3];
        strip[3] = v[2];
        // The mean depth of the four corners orders entries far to near within one sort key.
        float depth = 0;
        for (int i = 0; i < 4; ++i)
            depth += StateDepth(*state, v[i].x, v[i].y, v[i].z);
        *entry = EffectEntry{sortKey, depth / 4, state, strip};
    }
}

// The texture pages and the frames a draw reads, each frame's texture by its index.
const ZelWords::Target kPageTexture = ZelWords::RecordOf<CRendTexture>("CRendTexture");
// Tells ZelWords which SpriteBatch fields are pointers: pTextures holds NumTextures pointers to
// texture records, and pFrames holds NumFrames SpriteFrame records.
const ZelWords::Layout SpriteBatchWords{
    "SpriteBatch",
    sizeof(SpriteBatch),
    {ZEL_WORD(SpriteBatch, pTextures, ZelWords::PointersTo(kPageTexture).Counted(ZEL_MEMBER(SpriteBatch, NumTextures))),
     ZEL_WORD(SpriteBatch, pFrames,
              ZelWords::DataOf(sizeof(SpriteFrame)).Counted(ZEL_MEMBER(SpriteBatch, NumFrames)))}};

// A target for a SpriteBatch-sized block read with that layout.
ZelWords::Target SpriteBatchIn() { return ZelWords::DataOf(sizeof(SpriteBatch)).Of(SpriteBatchWords); }

// Returns 0 in every case.
int DrawSpriteList(unsigned sortKey, const SpriteBatch* batch, const void* records, const CVector* position,
                   const Material* overrides, unsigned callFlags, int stride)
{
    if (!batch || !records || !batch->pFrames)
        return 0;
    const unsigned F = callFlags | batch->Flags;
    float pixelX = 1.0f, pixelY = 1.0f;
    CRenderer::GetDevice().GetScreenPixelScale(pixelX, pixelY);
    float sx = 1.0f, sy = 1.0f, px = 1.0f, py = 1.0f;
    // sx and sy scale the frame offsets, px and py the place: a batch in pixel scale scales both,
    // while a screen-scaled call scales only the offsets.
    if (batch->Flags & SPRITE_BATCH_PIXEL_SCALE) {
        sx = px = pixelX;
        sy = py = pixelY;
    }
    if (callFlags & SPRITE_SCREEN_SCALED) {
        sx = pixelX;
        sy = pixelY;
    }
    // The buffer is shared by every call, so it is reset here and flushed at the end.
    Buffer.Count = 0;
    Buffer.pTexture = nullptr;
    Buffer.Colour = CVector4(1, 1, 1, 1);
    const CVector4 base = BaseColour(overrides);
    // Only the bits 0x31833 of the flags pass and 0x408 is always added; everything outside
    // 0x30000 must also be allowed by the renderer's mask.
    const unsigned renderFlags = ((F & 0x31833) | 0x408) & (CRenderer::GetRenderMask() | 0x30000);

    const int viewport = GetCurrentViewport();
    const ViewportTransform* v = GetViewportTransform(viewport);
    CMatrix T = v->WorldToScreen;
    if (F & SPRITE_WORLD)
        T.Multiply(GetTopMatrix(), v->WorldToScreen);
    // Projects a point; false when it lies outside the depth range.
    auto project = [&](const CVector4& h, ListPlace& at, float scale) {
        // A w of 0 is treated as 1 instead of dividing by zero.
        const float invW = h.w != 0.0f ? 1.0f / h.w : 1.0f;
        const float z = h.z * invW;
        if (z > 1.0f || z < -1.0f)
            return false;
        at.x = h.x * invW;
        at.y = h.y * invW;
        at.depth = z * v->DepthScale + v->DepthOffset;
        at.ScaleX = at.ScaleY = scale;
        // Perspective sprites shrink with distance by 1/w and take the viewport's pixel scale.
        if (F & SPRITE_PERSPECTIVE) {
            at.ScaleX = scale * v->PixelScaleX * invW;
            at.ScaleY = scale * v->PixelScaleY * invW;
        }
        return true;
    };
    ListPlace anchor = {};
    // Without own points every record is placed relative to one anchor: the given position, else
    // the world matrix's origin, else the projected point (0, 0) at depth -1.
    if (!(F & SPRITE_OWN_POINTS)) {
        CVector4 h;
        if (position)
            h = Transform(*position, T);
        else if (F & SPRITE_WORLD)
            h = CVector4(T.m12, T.m13, T.m14, T.m15);
        else
            h = CVector4(0, 0, -1, 1);
        // An anchor outside the depth range drops the whole list.
        if (!project(h, anchor, 1.0f))
            return 0;
    }

    // Records lie stride bytes apart and are copied out with memcpy, so they need no alignment;
    // the list must end with a record flagged SPRITE_RECORD_LAST, as nothing else stops the walk.
    const unsigned char* at = static_cast<const unsigned char*>(records);
    for (;; at += stride) {
        SpriteDrawRecord record;
        std::memcpy(&record, at, sizeof record);
        const bool last = record.Flags & SPRITE_RECORD_LAST;
        ListPlace p = anchor;
        // A skipped record, or one whose frame is past the batch's count, is not drawn, but its
        // LAST flag still ends the list.
        bool draw = !(record.Flags & SPRITE_RECORD_SKIP) && record.Frame < batch->NumFrames;
        if (draw && (F & SPRITE_OWN_POINTS)) {
            // Own points are projected one by one with the record's scale, and a point outside the
            // depth range is dropped on its own.
            draw = project(Transform(CVector(record.x, record.y, record.z), T), p, record.Scale);
            p.OffsetX = p.OffsetY = 0;
        } else if (draw) {
            // Otherwise the record's x and y are offsets from the anchor, in frame units before
            // scaling.
            p.OffsetX = record.x;
            p.OffsetY = record.y;
            p.ScaleX = record.Scale * anchor.ScaleX;
            p.ScaleY = record.Scale * anchor.ScaleY;
        }
        if (draw) {
            CVector4 colour = base;
            if (record.pColour)
                colour = CVector4(colour.x * record.pColour->x, colour.y * record.pColour->y,
                                  colour.z * record.pColour->z, colour.w * record.pColour->w);
            // Maps depth -1..1 to 0..1.
            const float z = p.depth * 0.5f + 0.5f;
            p.x *= px;
            p.y *= py;
            // Frames chain: starting at the record's frame, a frame with bit 0 set also draws the
            // next one, up to the batch's last frame.
            for (int f = record.Frame; f < batch->NumFrames; ++f) {
                const SpriteFrame& frame = batch->pFrames[f];
                CInternalTexture* texture = nullptr;
                // A texture index past the list, or a null entry, draws untextured.
                if (batch->pTextures && frame.TextureIndex < batch->NumTextures)
                    if (const CRendTexture* record = batch->pTextures[frame.TextureIndex])
                        texture = record->GetInternal();
                // Coordinates are stored in 4096ths: 2048 is 0.5.
                const float k = 1.0f / 4096.0f;
                const float lu = frame.LeftCoord * k, ru = frame.RightCoord * k;
                const float tv = frame.TopCoord * k, bv = frame.BottomCoord * k;
                // Offsets are in sixteenths of a pixel: Left -160 with sx 1, no offset, scale 2
                // and x 100 gives (-10 + 0) * 2 + 100 = 80.
                const float left = (frame.Left / 16.0f * sx + p.OffsetX) * p.ScaleX + p.x;
                const float right = (frame.Right / 16.0f * sx + p.OffsetX) * p.ScaleX + p.x;
                const float top = (frame.Top / 16.0f * sy + p.OffsetY) * p.ScaleY + p.y;
                const float bottom = (frame.Bottom / 16.0f * sy + p.OffsetY) * p.ScaleY + p.y;
                // Flushes on a new colour or texture, or once the buffer holds more than
                // kSpriteFlushAbove vertices, so the array must hold kSpriteFlushAbove + 4
                // vertices.
                if (!SameColour(colour, Buffer.Colour) || texture != Buffer.pTexture ||
                    Buffer.Count > kSpriteFlushAbove) {
                    Flush(renderFlags, sortKey);
                    Buffer.pTexture = texture;
                    Buffer.Colour = colour;
                }
                VertexPNT* q = Buffer.Vertices + Buffer.Count;
                // Right-top, left-top, left-bottom, right-bottom; SubmitSpriteQuads turns this
                // ring into a strip.
                q[0] = VertexPNT{right, top, z, 0, 0, 1, ru, tv};
                q[1] = VertexPNT{left, top, z, 0, 0, 1, lu, tv};
                q[2] = VertexPNT{left, bottom, z, 0, 0, 1, lu, bv};
                q[3] = VertexPNT{right, bottom, z, 0, 0, 1, ru, bv};
                Buffer.Count += 4;
                if (!(frame.Flags & 1))
                    break;
            }
        }
        if (last)
            break;
    }
    // Submits the last run.
    Flush(renderFlags, sortKey);
    return 0;
}
