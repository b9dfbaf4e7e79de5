#include "engine/frontend/GMenuTextPage.h"

#include "engine/render/CzFont.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GMenuTextPage, 0x90008000, PEER_NOT_ACTS_ON_GAME)

GMenuTextPage::GMenuTextPage()
{
    if (EditableEvaluation != 0)
        return;
    if (TextFormat == 0)
        TextFormat = 3;
    ReformatText(&LineCount);
    TextHeight = pFont ? float(pFont->GetLineHeight() * LineCount) : 0.0f;
}
