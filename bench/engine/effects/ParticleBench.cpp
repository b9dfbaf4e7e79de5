// Usage: engine_particle_bench
// Nanoseconds per particle per frame to simulate one 1/30 s step of a particle system and build
// its quads, for 10,000, 100,000 and 1,000,000 live particles, beside a plain
// structure-of-arrays loop doing the same integration and writing the same quads (the floor;
// PlainFrame says exactly what it does).
// Quads go into one reused buffer of 64, the size the renderer grants per reservation.
#include <stdio.h>

#include <climits>
#include <cmath>
#include <vector>

#include "bench/BenchStats.h"
#include "core/names/CRandom.h"
#include "engine/effects/EffectBudgetTables.h"
#include "engine/effects/GParticleSystem.h"
#include "engine/effects/ParticleDefs.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/PrimBatch.h"

namespace {

const int kQuads = 64;
PrimVertex g_Quads[kQuads * 4];
// Read after the run so the end-of-life test is not optimised away.
int g_Alive;

rhu::ParticleDef Def()
{
    rhu::ParticleDef def = {};
    def.MinColor.X = 200;
    def.MinColor.W = 255;
    def.MaxColor.X = 255;
    def.MaxColor.Y = 100;
    def.Size.X = def.Size.Y = 0.5f;
    def.Scale = rhu::RangeData{1.0f, 2.0f, 1.0f};
    def.MinDamp.X = def.MinDamp.Y = def.MinDamp.Z = 0.01f;
    def.MaxDamp.X = def.MaxDamp.Y = def.MaxDamp.Z = 0.02f;
    def.Gravity = 9.8f;
    def.Lifespan = rhu::RangeData{1000.0f, 1000.0f, 1.0f};
    def.Flags = rhu::PARDEF_ALPHA;
    return def;
}

// The particle system: one Process step, then every particle's quad.
double EngineFrame(GParticleSystem* system)
{
    return TimeOnce([&] {
        system->Process();
        CVector facing(0, 0, 0);
        const int n = system->GetNumParticles();
        for (int i = 0; i < n; ++i) {
            const ParticleStub& p = *system->GetParticle(i);
            GParticleSystem::BuildQuad(p, p.Position, facing, GParticleSystem::CurrentColour(p),
                                       g_Quads + 4 * (i & (kQuads - 1)));
        }
    });
}

// The particles as plain arrays, with the values the system's records hold: colour, scale and
// damping at both ends of the definition, age, lifespan, position and velocity.
struct Soa {
    std::vector<float> px, py, pz, vx, vy, vz, damp0x, damp0y, damp0z, damp1x, damp1y, damp1z, age, inv, scale0, scale1;
    std::vector<float> colour0[4], colour1[4];
    explicit Soa(int n)
        : px(n), py(n), pz(n), vx(n), vy(n), vz(n), damp0x(n, 0.01f), damp0y(n, 0.01f), damp0z(n, 0.01f),
          damp1x(n, 0.02f), damp1y(n, 0.02f), damp1z(n, 0.02f), age(n), inv(n, 0.001f), scale0(n, 1.5f), scale1(n, 1.2f)
    {
        const float start[4] = {200, 0, 0, 255}, end[4] = {255, 100, 0, 255};
        for (int c = 0; c < 4; ++c) {
            colour0[c].assign(n, start[c]);
            colour1[c].assign(n, end[c]);
        }
        for (int i = 0; i < n; ++i) {
            vx[i] = GlobalRandom.Rand(2.0f) - 1.0f;
            vy[i] = GlobalRandom.Rand(2.0f) - 1.0f;
            vz[i] = GlobalRandom.Rand(5.0f);
        }
    }
};

D3DCOLOR Byte(float v) { return D3DCOLOR(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v)); }

// The floor: what the system does for each of these particles, over plain arrays. A step: age,
// the end-of-life test, damping interpolated per axis by age, gravity, motion and the wind's
// push. A quad: colour interpolated per component by age, clamped and packed, scale
// interpolated by age times the definition's size, four corners with their texture corners.
// It leaves out what the system carries for other particles: definition chains, flocking,
// collision, turned and camera-facing particles and the derived systems' hooks.
double PlainFrame(Soa& s, int n)
{
    return TimeOnce([&] {
        const float step = kParticleStep, gravity = 9.8f, wind = 0.0f, windX = 0.0f, windY = 0.0f;
        const float sizeX = 0.5f, sizeY = 0.5f;
        int alive = 0;
        for (int i = 0; i < n; ++i) {
            s.age[i] += step;
            alive += s.age[i] * s.inv[i] < 1.0f;
            const float t = Clamp01(s.age[i] * s.inv[i]);
            s.vx[i] *= 1.0f - Lerp(s.damp0x[i], s.damp1x[i], t);
            s.vy[i] *= 1.0f - Lerp(s.damp0y[i], s.damp1y[i], t);
            s.vz[i] *= 1.0f - Lerp(s.damp0z[i], s.damp1z[i], t);
            s.vz[i] -= gravity / 30.0f;
            s.px[i] += s.vx[i] / 30.0f;
            s.py[i] += s.vy[i] / 30.0f;
            s.pz[i] += s.vz[i] / 30.0f;
            s.px[i] += wind * windX;
            s.py[i] += wind * windY;

            D3DCOLOR packed = 0;
            const int shifts[4] = {16, 8, 0, 24};
            for (int c = 0; c < 4; ++c)
                packed |= Byte(Lerp(s.colour0[c][i], s.colour1[c][i], t)) << shifts[c];
            const float scale = Lerp(s.scale0[i], s.scale1[i], t);
            const float w = scale * sizeX, h = scale * sizeY;
            PrimVertex* v = g_Quads + 4 * (i & (kQuads - 1));
            const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
            for (int c = 0; c < 4; ++c)
                v[c] = PrimVertex{s.px[i] + corners[c][0] * w,
                                  s.py[i] + corners[c][1] * h,
                                  s.pz[i],
                                  0,
                                  0,
                                  0,
                                  packed,
                                  corners[c][2],
                                  corners[c][3]};
        }
        g_Alive = alive;
    });
}

} // namespace

int main()
{
    GlobalRandom.Seed(0xBE7C);
    ParticleBudgetTable[0] = INT_MAX;
    CGameTimer::tFrameTime = kParticleStep;
    rhu::ParticleDef def = Def();
    rhu::EmitterDef emitter = {};
    emitter.ArpetureIn = rhu::RangeData{0.0f, 0.5f, 1.0f};
    emitter.ArpetureEx = rhu::RangeData{0.5f, 1.0f, 1.0f};
    emitter.Velocity = rhu::RangeData{2.0f, 5.0f, 1.0f};
    emitter.Period = rhu::RangeData{1000.0f, 1000.0f, 1.0f};
    emitter.Lifespan = rhu::RangeData{-1.0f, -1.0f, 1.0f};
    emitter.pParticle = &def;

    printf("32-bit build run under emulation: figures are pessimistic; compare the columns.\n");
    printf("%10s %14s %14s %8s\n", "particles", "system ns/p", "plain ns/p", "ratio");
    const int counts[] = {10000, 100000, 1000000};
    const int frames[] = {40, 10, 4};
    for (int k = 0; k < 3; ++k) {
        const int n = counts[k];
        GParticleSystem* system = GParticleSystem::Create();
        system->BoundingBloat = -1.0f;
        system->SetEmitter(&emitter);
        system->Pause(true);
        CMatrix identity;
        identity.SetIdentity();
        system->ForceSpawn(n, identity, identity, 0.0f, 0.0f);
        Soa soa(n);
        BenchTimes ours, plain;
        for (int f = 0; f < frames[k]; ++f) {
            ours.Add(EngineFrame(system));
            plain.Add(PlainFrame(soa, n));
        }
        const double a = ours.Median() * 1e9 / n, b = plain.Median() * 1e9 / n;
        printf("%10d %14.1f %14.1f %8.2f %s\n", system->GetNumParticles(), a, b, a / b, g_Alive == n ? "" : "?");
        system->Destroy();
        GObject::DestroyObjects();
    }
    return 0;
}
