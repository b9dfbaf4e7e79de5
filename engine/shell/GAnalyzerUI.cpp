/*
 * Holds an on-off switch for analyzer data collection and a game object that shows "Data
 * collection on" only while it is on. The controller sets pThe when built, and the free functions
 * read and flip it whether or not one exists. GAnalyzerUI builds its text render once, starting
 * unlinked, and each Process links or unlinks it to follow the switch.
 */
#include "engine/shell/GAnalyzerUI.h"

#include "core/names/CCRC32.h"
#include "engine/devices/GInputDevice.h"
#include "engine/render/CRendResource.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GAnalyzerUI, 0xA0800100, PEER_NOT_ACTS_ON_GAME)

CAnalyzerController* CAnalyzerController::pThe;

CAnalyzerController::CAnalyzerController() : Collecting(false) { pThe = this; }

CAnalyzerController::~CAnalyzerController()
{
    if (pThe == this)
        pThe = nullptr;
}

bool CAnalyzerController::Toggle()
{
    Collecting = !Collecting;
    return Collecting;
}

bool AnalyzerIsCollecting() { return CAnalyzerController::pThe && CAnalyzerController::pThe->IsCollecting(); }

void AnalyzerToggle()
{
    if (CAnalyzerController::pThe)
        CAnalyzerController::pThe->Toggle();
}

// The note stands at (10, 10) of the overlay viewport and is drawn only while collecting.
GAnalyzerUI::GAnalyzerUI()
{
    // An instance made for editable evaluation registers no input and builds no render.
    if (EditableEvaluation)
        return;
    if (GInputDevice::pThe)
        GInputDevice::pThe->Register(GetHandle(), CCRC32::GetCRC("ToggleAnalyzer"), 255,
                                     static_cast<GInputDevice::InputHandler>(&GAnalyzerUI::ToggleAnalyzer));
    const unsigned long fontKey = CCRC32::GetCRC("TheFont");
    CRendResource* font = CZelFile::KeptRecord<CRendResource>(fontKey);
    if (!font)
        CZelFixupManager::SetLabel(fontKey, "TheFont");
    Render.Attach(font, 0);
    Render.AttachText("Data collection on\n");
    Position = CVector(10, 10, 0);
    Render.Attach(&Position, nullptr, nullptr, nullptr);
    Render.SetSelectable(HGOBJECT(0));
    // The note's flag word is 0x8000, which holds none of the option bits: even the default
    // option goes off.
    Render.SetFlags(0x8000, CRender::FLAG_OPTIONS);
    Render.SetViewport(7);
    // Unlinked until the first Process finds collection on.
    Render.Unlink();
}

bool GAnalyzerUI::Process()
{
    // With no controller the link is left as it stands.
    if (CAnalyzerController::pThe)
        Render.SetLink(CAnalyzerController::pThe->IsCollecting());
    return false;
}
