/*
 * Draws the sprite batch held in SpriteData as a logo, on the logo layer alone, for a few frames,
 * then turns that layer off again. The record's word layout declares SpriteData as an inline
 * sprite batch, so the loader prepares the batch where it lies inside the record.
 */
#include "engine/render/CLogo.h"

#include "engine/include/RhuTypes.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"

static_assert(sizeof(CLogo) == sizeof(rhu::CLogo), "CLogo differs from the record header");

ZEL_REGISTER_RECORD(CLogo);

namespace {
const ZelWords::Layout kLogoWords{"CLogo", sizeof(CLogo), {ZEL_INLINE(CLogo, SpriteData, SpriteBatchIn())}};
}
ZEL_RECORD_WORDS(CLogo, kLogoWords);

void CLogo::Show()
{
    CRenderer* renderer = CRenderer::pThe;
    CRenderDevice& device = CRenderer::GetDevice();
    // With fewer layers configured there is no layer 4 to draw into.
    if (!renderer || !device.GetDevice() || !device.GetLayer(kLogoLayer))
        return;
    // A single draw record flagged as the last one, so one call draws the whole batch. It is
    // static, so it is built once.
    static const SpriteDrawRecord record = {0, SPRITE_RECORD_LAST, 0, 0, 0, 1.0f, nullptr};
    // The layer is on only for these frames, so later frames do not keep drawing the logo.
    renderer->EnableLayer(kLogoLayer, 1);
    for (int i = 0; i < 4; ++i) {
        device.BeginFrame();
        device.BeginLayer(kLogoLayer);
        SelectViewport(kLogoLayer);
        DrawSpriteList(0, &SpriteData, &record, nullptr, nullptr, 0, sizeof record);
        // A frame is presented only when both the layer and the frame end with zero.
        if (device.EndLayer() == 0 && device.EndFrame() == 0)
            device.PresentToWindow(0);
    }
    renderer->EnableLayer(kLogoLayer, 0);
}
