/*
 * Lays out and draws text with a sheet of glyph sprites. A render's font workspace holds the text
 * set through AttachText. LaidOut gathers what the layout reads into a GlyphKey and calls Layout
 * again only when the key or the text has changed, keeping the records in the workspace. Render
 * draws those records as one sprite list. The metric getters return pixels, scaled by the device's
 * screen pixel scale and rounded when the batch has the pixel-scale flag.
 */
#include "engine/render/CzFont.h"

#include <cstring>
#include <new>

#include "engine/include/RhuTypes.h"
#include "engine/render/CRender.h"
#include "engine/render/CRenderer.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"

// CzFont must keep exactly the size of the record type it matches, so adding a field fails this
// assert.
static_assert(sizeof(CzFont) == sizeof(rhu::CzFont), "CzFont differs from the record header");
static_assert(sizeof(CBaseFont) == sizeof(rhu::CBaseFont), "CBaseFont differs from the record header");

ZEL_REGISTER_RECORD(CzFont);

namespace {
const ZelWords::Layout kFontWords{"CzFont", sizeof(CzFont), {ZEL_INLINE(CzFont, SpriteData, SpriteBatchIn())}};
}
ZEL_RECORD_WORDS(CzFont, kFontWords);

namespace {

// A table entry of kNoGlyph marks a code with no glyph. Layout then treats that code as a control
// code, a space or nothing.
const unsigned char kNoGlyph = 0xFF;

void PixelScale(float& x, float& y) { CRenderer::GetDevice().GetScreenPixelScale(x, y); }

// Rounds with halves going down: 7 at scale 1.5 is 10.5, plus 0.4999 is 10.9999, giving 10; 7 at
// scale 2 gives 14.
int Scaled(float value, float scale) { return int(value * scale + 0.4999f); }

// Characters whose glyph sets the height of the next line feed.
bool IsTall(unsigned char c) { return c == 123 || c == 125 || (c >= 169 && c <= 180); }

} // namespace

void CRendFontWorkspace::AttachText(const char* text)
{
    if (!text)
        text = "";
    // Only the text's own bytes are copied: menus hand over their texts every frame.
    const size_t length = strnlen(text, kTextRoom - 1);
    // Returns early when the stored text already equals the new one, so the cached glyphs stay
    // valid. The terminator check stops a longer stored text with the same start from matching.
    if (std::memcmp(Text, text, length) == 0 && Text[length] == '\0')
        return;
    std::memcpy(Text, text, length);
    Text[length] = '\0';
    // Any other text invalidates the glyphs, so LaidOut lays it out again.
    bGlyphsValid = false;
}

CRendWorkspace* CzFont::OnAttach(CRender*) { return new (std::nothrow) CRendFontWorkspace; }

int CzFont::GetCharWidth(char c)
{
    const unsigned char code = static_cast<unsigned char>(c);
    if (code == 32)
        return GetSpaceSize();
    // Codes without a glyph, and frames past the sheet, have width 0.
    const unsigned char frame = ASCII2Frame[code];
    if (frame == kNoGlyph || frame >= SpriteData.NumFrames)
        return 0;
    // Frame Right over 16 plus Kerning, the same advance Layout uses: Right 160 with Kerning 1
    // gives 11.
    const float width = SpriteData.pFrames[frame].Right / 16.0f + float(Kerning);
    if (!(SpriteData.Flags & SPRITE_BATCH_PIXEL_SCALE))
        return int(width);
    float x, y;
    PixelScale(x, y);
    return Scaled(width, x);
}

int CzFont::GetLineHeight()
{
    if (!(SpriteData.Flags & SPRITE_BATCH_PIXEL_SCALE))
        return int(Leading);
    float x, y;
    PixelScale(x, y);
    return Scaled(float(Leading), y);
}

int CzFont::GetKerning()
{
    if (!(SpriteData.Flags & SPRITE_BATCH_PIXEL_SCALE))
        return int(Kerning);
    float x, y;
    PixelScale(x, y);
    return Scaled(float(Kerning), x);
}

int CzFont::GetSpaceSize()
{
    if (!(SpriteData.Flags & SPRITE_BATCH_PIXEL_SCALE))
        return int(SpaceSize);
    float x, y;
    PixelScale(x, y);
    return Scaled(float(SpaceSize), x);
}

void CzFont::GetCharWidthRange(int* min, int* max)
{
    *min = *max = GetSpaceSize();
    // Widths of 0 never lower min, so min stays at most the space size.
    for (int c = 0; c < 256; ++c) {
        const int width = GetCharWidth(static_cast<char>(c));
        if (width > *max)
            *max = width;
        if (width != 0 && width < *min)
            *min = width;
    }
}

int CzFont::Layout(CRender* render, const char* text, SpriteDrawRecord* records, int room)
{
    float x = 0, y = 0;
    // Starts from the render's offset, adding its position only when the batch has
    // SPRITE_ADD_POSITION.
    if (const CVector* offset = render->GetOffset()) {
        x = offset->x;
        y = offset->y;
    }
    if (render->GetPos() && (SpriteData.Flags & SPRITE_ADD_POSITION)) {
        x += render->GetPos()->x;
        y += render->GetPos()->y;
    }
    const float lineStart = x;
    float sx = 1.0f, sy = 1.0f;
    if (SpriteData.Flags & SPRITE_BATCH_PIXEL_SCALE)
        PixelScale(sx, sy);
    // h is the height the next line feed moves down by; tall characters replace it.
    float h = float(Leading) * sy;
    const CVector* rotation = render->GetRot();
    // A non-zero rotation y makes the text run along y: y grows for a positive value and shrinks
    // for a negative one, while x stays put.
    const bool vertical = rotation && rotation->y != 0.0f;
    int count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p;
        const unsigned char frame = ASCII2Frame[c];
        if (frame != kNoGlyph) {
            // A frame past the sheet is skipped, with no record and no advance.
            if (frame >= SpriteData.NumFrames)
                continue;
            // Past the room a glyph gets no record but still advances, so the recorded glyphs keep
            // their places.
            if (count < room)
                records[count++] = SpriteDrawRecord{frame, 0, x, y, 0, 1.0f, render->GetColour()};
            const SpriteFrame& glyph = SpriteData.pFrames[frame];
            const float advance = glyph.Right / 16.0f + float(Kerning);
            if (vertical)
                y += rotation->y > 0.0f ? advance * sy : -advance * sy;
            else
                x += advance * sx;
            // A tall character sets the next line feed's height to its glyph's Bottom over 16,
            // scaled.
            if (IsTall(c))
                h = glyph.Bottom / 16.0f * sy;
            continue;
        }
        if (c == 7 || c == 8 || c == 11) {
            // Three decimal digits follow; a text that ends among them ends there.
            if (!p[1] || !p[2] || !p[3])
                break;
            // For example '0', '4', '2' give n = 42. Code 7 then sets x to 42 past the line start,
            // 8 to 42 before it, and 11 sets y to 42.
            const int n = 100 * (p[1] - '0') + 10 * (p[2] - '0') + (p[3] - '0');
            p += 3;
            if (c == 7)
                x = lineStart + float(n);
            else if (c == 8)
                x = lineStart - float(n);
            else
                y = float(n);
        } else if (c == 10) {
            // A line feed returns to the line start, moves down by h and resets h to the scaled
            // leading.
            x = lineStart;
            y += h;
            h = float(Leading) * sy;
        } else if (c == 32) {
            x += float(SpaceSize) * sx;
        }
    }
    // The last record carries SPRITE_RECORD_LAST to end the list.
    if (count > 0)
        records[count - 1].Flags |= SPRITE_RECORD_LAST;
    return count;
}

int CzFont::LaidOut(CRender* render, const SpriteDrawRecord*& records)
{
    // Renders without a font workspace, or with an empty text, draw nothing.
    CRendFontWorkspace* workspace = dynamic_cast<CRendFontWorkspace*>(render->GetWorkspace());
    if (!workspace || !workspace->GetText()[0])
        return 0;
    // The key collects every input Layout reads besides the text; the colour is compared by
    // pointer.
    CRendFontWorkspace::GlyphKey key = {0, 0, 1.0f, 1.0f, 0, render->GetColour()};
    if (const CVector* offset = render->GetOffset()) {
        key.x = offset->x;
        key.y = offset->y;
    }
    if (render->GetPos() && (SpriteData.Flags & SPRITE_ADD_POSITION)) {
        key.x += render->GetPos()->x;
        key.y += render->GetPos()->y;
    }
    if (SpriteData.Flags & SPRITE_BATCH_PIXEL_SCALE)
        PixelScale(key.scaleX, key.scaleY);
    if (const CVector* rotation = render->GetRot())
        key.turn = rotation->y;
    // AttachText clears bGlyphsValid when the text changes, and a changed key covers moves,
    // scaling, turns and colour.
    if (!workspace->bGlyphsValid || !(workspace->GlyphsKey == key)) {
        // Laid out into a static buffer of kFontRecordRoom records and then copied into the
        // workspace, so at most that many glyphs are kept.
        static SpriteDrawRecord scratch[kFontRecordRoom];
        const int count = Layout(render, workspace->GetText(), scratch, kFontRecordRoom);
        workspace->Glyphs.assign(scratch, scratch + count);
        workspace->GlyphsKey = key;
        workspace->bGlyphsValid = true;
    }
    // The pointer points into the workspace's vector and changes when the next relayout reassigns
    // it.
    records = workspace->Glyphs.data();
    return int(workspace->Glyphs.size());
}

void CzFont::Render(CRender* render)
{
    const SpriteDrawRecord* records = nullptr;
    const int count = LaidOut(render, records);
    if (count == 0)
        return;
    // With SPRITE_ADD_POSITION the layout already added the position to every glyph, so the list
    // gets none; otherwise it gets the render's position.
    const CVector* position = render->GetPos();
    if (position && (SpriteData.Flags & SPRITE_ADD_POSITION))
        position = nullptr;
    // The glyphs are already placed in screen pixels: the list draws them without the batch's
    // own scale bits, which come back as they were.
    const unsigned long flags = SpriteData.Flags;
    SpriteData.Flags &= ~0x7UL;
    DrawSpriteList(render->GetMergedPriority(), &SpriteData, records, position, render->GetMaterialList(),
                   (flags & SPRITE_BATCH_PIXEL_SCALE) ? unsigned(SPRITE_SCREEN_SCALED) : 0u, sizeof(SpriteDrawRecord));
    // Restored after the draw so the metric getters and the next layout still see the batch's
    // scale flag.
    SpriteData.Flags = flags;
}
