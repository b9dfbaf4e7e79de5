/*
 * Shows one line of on-screen text for a set time. The first instance constructed becomes pThe,
 * and AddRenderMessage creates one when none exists before passing it the text. Show copies the
 * text and links the render; Process subtracts frame time each frame and unlinks once TimeLeft
 * falls below zero, after which a negative TimeLeft means nothing is showing.
 */
#include "engine/render/GPCXRenderMessage.h"

#include <cstring>

#include "core/names/CCRC32.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/CRendResource.h"
#include "engine/zel/CZelFile.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GPCXRenderMessage, 0x4808000, PEER_NOT_ENGINE_WIDE)

GPCXRenderMessage* GPCXRenderMessage::pThe;

GPCXRenderMessage::GPCXRenderMessage()
{
    if (EditableEvaluation)
        return;
    if (!pThe)
        pThe = this;
    TimeLeft = -1.0f;
    Text[0] = '\0';
    Position = CVector(0, 50, 0);
    Rotation = CVector(0, 0, 0);
    if (CRendResource* font = CZelFile::KeptRecord<CRendResource>(CCRC32::GetCRC("TheFont")))
        Render.Attach(font, 0);
    Render.Attach(&Position, &Rotation, nullptr, nullptr);
    Render.SetPriority(kPriority);
    Render.SetViewport(kViewport);
}

GPCXRenderMessage::~GPCXRenderMessage()
{
    if (pThe == this)
        pThe = nullptr;
    Render.DetachResource();
    Render.Unlink();
}

bool GPCXRenderMessage::Process()
{
    if (TimeLeft < 0.0f)
        return false;
    TimeLeft -= CGameTimer::FrameTime();
    if (TimeLeft < 0.0f)
        Render.Unlink();
    return false;
}

void GPCXRenderMessage::Show(const char* text, float seconds)
{
    // A null text shows as empty; longer text is cut to kTextRoom - 1 characters.
    std::strncpy(Text, text ? text : "", kTextRoom - 1);
    Text[kTextRoom - 1] = '\0';
    TimeLeft = seconds;
    Render.AttachText(Text);
    if (!Render.IsLinked())
        Render.Link();
}

void AddRenderMessage(const char* text, float seconds)
{
    if (!GPCXRenderMessage::pThe && !GObject::Create(GPCXRenderMessage::ClassId, HGOBJECT(0), nullptr))
        return;
    if (GPCXRenderMessage::pThe)
        GPCXRenderMessage::pThe->Show(text, seconds);
}
