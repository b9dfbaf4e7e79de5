// Fifty smoke systems and a rain system over a level for 600 frames: milliseconds a frame
// (simulation, drawing and presenting the frame, as the renderer's frame does) with the budget
// presets in force against the same scene with budgets no scene reaches.
// The budget's ceiling is what a frame holding the budget's full allowance of particles costs:
// the frame of the rain alone plus, per particle allowed on the scene's channels, what a
// particle costs in the unlimited run. The budgeted run must stay under it.
// Under emulation the full size takes long: "effects_bench FRAMES SYSTEMS" runs a smaller one.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "../../BenchStats.h"
#include "core/names/CRandom.h"
#include "engine/effects/EffectBudgetTables.h"
#include "engine/effects/GEffectBudget.h"
#include "engine/effects/GRainSystem.h"
#include "engine/effects/GSmokeSystem.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/GObject.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"

namespace {

int kSystems = 50;
int kFrames = 600;

rhu::RangeData Range(float min, float max) { return rhu::RangeData{min, max, 1.0f}; }

struct Scene {
    rhu::ParticleDef Puff;
    rhu::EmitterDef Plume;
    std::vector<GSmokeSystem*> Smoke;
    GRainSystem* Rain = nullptr;

    explicit Scene(int systems)
    {
        memset(&Puff, 0, sizeof Puff);
        Puff.MinColor.X = Puff.MinColor.Y = Puff.MinColor.Z = Puff.MinColor.W = 180;
        Puff.MaxColor = Puff.MinColor;
        Puff.Size.X = Puff.Size.Y = Puff.Size.Z = 0.5f;
        Puff.Scale = Range(0.5f, 1.0f);
        Puff.MinDamp.X = Puff.MinDamp.Y = Puff.MinDamp.Z = 0.02f;
        Puff.MaxDamp = Puff.MinDamp;
        Puff.Lifespan = Range(2.0f, 3.0f);
        Puff.Gravity = -0.5f;
        Puff.Flags = 2;
        memset(&Plume, 0, sizeof Plume);
        Plume.ArpetureEx = Range(0.2f, 0.4f);
        Plume.Velocity = Range(1.0f, 2.0f);
        Plume.Period = Range(-1, -1);
        Plume.Count = Range(30, 30);
        Plume.Lifespan = Range(-1, -1);
        Plume.pParticle = &Puff;
        for (int i = 0; i < systems; ++i) {
            GSmokeSystem* smoke = GSmokeSystem::Create();
            smoke->Position = CVector(float(i % 10) * 3.0f, float(i / 10) * 3.0f, 0.0f);
            smoke->pEmitters[0] = &Plume;
            smoke->CullRadius = 5;
            smoke->BudgetChannel = i % 2;
            smoke->PrepareEmitters();
            Smoke.push_back(smoke);
        }
        Rain = GRainSystem::Create();
    }
    ~Scene()
    {
        for (GSmokeSystem* smoke : Smoke)
            smoke->Destroy();
        Rain->Destroy();
        // Gone for good, so the next scene's frames do not carry this one's objects.
        GObject::DestroyObjects();
    }
    // Seconds for all frames; the live particles at the end and on average over the frames.
    double Run(int& particles, double& meanParticles)
    {
        CRenderDevice& device = CRenderer::GetDevice();
        double liveSum = 0;
        const double seconds = TimeOnce([&] {
            for (int frame = 0; frame < kFrames; ++frame) {
                CGameTimer::tFrameTime = 1.0f / 30;
                for (GSmokeSystem* smoke : Smoke)
                    smoke->Process();
                DrawFrame(device);
                liveSum += Live();
            }
        });
        particles = Live();
        meanParticles = liveSum / kFrames;
        return seconds;
    }

private:
    int Live() const
    {
        int live = 0;
        for (GSmokeSystem* smoke : Smoke)
            live += smoke->GetNumParticles();
        return live;
    }
    // As the renderer draws a frame: a layer whose buffers overflowed is drawn again with the
    // grown buffers, and the finished frame is presented, so the device covers every frame's
    // pixels within that frame.
    void DrawFrame(CRenderDevice& device)
    {
        for (;;) {
            device.BeginFrame();
            device.BeginLayer(0);
            SelectViewport(0);
            for (GSmokeSystem* smoke : Smoke)
                smoke->Render();
            Rain->Render();
            const int restart = device.EndLayer();
            if (!restart && device.EndFrame() == 0)
                break;
        }
        device.PresentFrame();
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        kFrames = atoi(argv[1]) > 0 ? atoi(argv[1]) : kFrames;
    if (argc > 2)
        kSystems = atoi(argv[2]) > 0 ? atoi(argv[2]) : kSystems;
    // The object model builds its classes' prototypes first; objects made before it run none
    // of their constructors' set-up.
    GObject::InitEditableInfo();
    GlobalRandom.Seed(1);
    CRenderer* renderer = CRenderer::Create();
    if (renderer == nullptr || renderer->Init(nullptr, 0, 0) != 0) {
        fprintf(stderr, "effects_bench: no render device\n");
        return 1;
    }
    const fRECT full = {0, 0, 1, 1};
    renderer->ConfigureLayers(8);
    renderer->DefineLayer(0, RenderLayer::ENABLED, full, CVector4(0, 0, 0, 0), 1.0f);
    LoadEyeCamera(0, CVector(13.5f, -20.0f, 15.0f), CVector(13.5f, 6.0f, 0.0f));
    CMatrix projection;
    projection.Perspective(60.0f * 3.14159265f / 180.0f, 640.0f / 480.0f, 1.0f, 1000.0f);
    LoadProjection(0, projection);

    // Peer: budgets no scene reaches.
    for (int c = 0; c < BUDGET_CHANNELS; ++c)
        ParticleBudgetTable[c] = 1000000000;
    int unused = 0;
    double noParticles = 0;
    double bare;
    {
        Scene scene(0);
        bare = scene.Run(unused, noParticles);
    }
    int unlimitedParticles = 0;
    double unlimitedMean = 0;
    double unlimited;
    {
        Scene scene(kSystems);
        unlimited = scene.Run(unlimitedParticles, unlimitedMean);
    }
    // Ours: the budget object's default presets.
    GEffectBudget* budget = GEffectBudget::Create();
    budget->SelectPreset(0);
    const int allowance = kSystems > 1 ? ParticleBudgetTable[0] + ParticleBudgetTable[1] : ParticleBudgetTable[0];
    int limitedParticles = 0;
    double limitedMean = 0;
    double limited;
    {
        Scene scene(kSystems);
        limited = scene.Run(limitedParticles, limitedMean);
    }
    const double bareMs = bare * 1000.0 / kFrames, peerMs = unlimited * 1000.0 / kFrames,
                 oursMs = limited * 1000.0 / kFrames;
    const double perParticle = unlimitedMean > 0 ? (peerMs - bareMs) / unlimitedMean : 0;
    const double ceiling = bareMs + perParticle * allowance;
    printf("effects: %d smoke systems and rain, %d frames (32-bit build under emulation: pessimistic)\n", kSystems,
           kFrames);
    printf("  rain alone:                   %.3f ms/frame\n", bareMs);
    printf("  without budget limits (peer): %.3f ms/frame, %.0f particles live on average, %d at the end\n", peerMs,
           unlimitedMean, unlimitedParticles);
    printf("  with budget limits (ours):    %.3f ms/frame, %.0f particles live on average, %d at the end\n", oursMs,
           limitedMean, limitedParticles);
    printf("  budget ceiling (%d particles): %.3f ms/frame, %s\n", allowance, ceiling,
           oursMs <= ceiling ? "kept" : "EXCEEDED");
    printf("  ratio ours/peer: %.3f\n", limited / unlimited);
    budget->Destroy();
    return 0;
}
