/*
 * Plays sounds through a fixed pool of voices. Play looks up a definition by id and applies its
 * one-at-a-time and pause rules. It then takes a free voice, or steals the lowest-priority voice
 * the new sound does not outrank. Each start returns a status that packs the voice's slot and
 * generation; Status, Stop, Update, Volume and Frequency take that status back, and StatusToVoice
 * refuses it once the slot has been restarted. Once a frame, Process counts down loop timeouts,
 * frees voices whose sample ended, then calls PlatformUpdate.
 */
#include "engine/devices/GSoundSystem.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/names/CRandom.h"
#include "core/output/ZOutput.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/GPosRot.h"
#include "engine/render/Camera.h"
#include "engine/shell/CShell.h"
#include "engine/zel/CZelFile.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GSoundSystem, 0x40800002, PEER_NOT_ENGINE_WIDE)

namespace {

// The ids of this level that found no sound, each said once: a sound point asks again every few
// frames.
std::vector<DWORD> UnknownSoundsSaid;

// A level converted against a master file that has since lost the sound plays silence where it
// names it; the host says so once per id and level.
void SayUnknownSound(DWORD id)
{
    if (std::find(UnknownSoundsSaid.begin(), UnknownSoundsSaid.end(), id) != UnknownSoundsSaid.end())
        return;
    UnknownSoundsSaid.push_back(id);
    char label[512];
    CZelFile::NameLabel(id, label, sizeof label);
    const char* level = CShell::GetCurrentLevel();
    char message[kOutputBufferSize - 2];
    // snprintf cuts long names short, and an empty level name reads as "The level".
    std::snprintf(message, sizeof message, "%s asks for sound %s, which no loaded file holds: it plays nothing",
                  *level ? level : "The level", label);
    _puts(message);
}

} // namespace

GSoundSystem* GSoundSystem::pThe;
float GSoundSystem::CurVolume[kCategories] = {1.0f, 1.0f, 1.0f};
CVoice GSoundSystem::Voices[kVoices];

GSoundSystem::GSoundSystem()
{
    // With EditableEvaluation nonzero, pThe, the voices and DirectSound stay untouched.
    if (EditableEvaluation != 0)
        return;
    pThe = this;
    UnknownSoundsSaid.clear();
    CSoundSample::StartDirectSound();
    for (int slot = 0; slot < kVoices; ++slot) {
        CVoice& voice = Voices[slot];
        voice = CVoice();
        voice.Frequency = 1.0f;
        // Each voice's status carries its own slot and a generation starting at 1; StartVoice
        // raises the generation so that StatusToVoice can reject a status from an earlier start.
        voice.Status = DWORD(slot) << SOUND_SLOT_SHIFT | 1u << SOUND_GENERATION_SHIFT;
    }
}

GSoundSystem::~GSoundSystem()
{
    // Only the instance that is pThe stops every voice and runs PlatformUpdate once more; any
    // other instance leaves the voices alone.
    if (pThe != this)
        return;
    Stop();
    PlatformUpdate();
    pThe = nullptr;
}

SoundStatus GSoundSystem::Play(DWORD id, const CVector* position)
{
    // Id 0 means no sound and is not reported; an unknown nonzero id is reported once and also
    // gives SOUND_NO_DEFINITION.
    CSoundDefinition* definition = id ? CSoundDefinition::Find(id) : nullptr;
    if (!definition && id)
        SayUnknownSound(id);
    return definition ? Play(definition, HGOBJECT(0), position) : SOUND_NO_DEFINITION;
}

SoundStatus GSoundSystem::Play(DWORD id, HGOBJECT object)
{
    CSoundDefinition* definition = id ? CSoundDefinition::Find(id) : nullptr;
    if (!definition && id)
        SayUnknownSound(id);
    return definition ? Play(definition, object, nullptr) : SOUND_NO_DEFINITION;
}

SoundStatus GSoundSystem::Play(CSoundDefinition* definition, HGOBJECT object, const CVector* position)
{
    // A SOUND_ONLYONEIGNORE definition already in use, or any sound without SOUND_PLAYPAUSED while
    // the timer is paused, is refused before any voice is touched.
    if ((definition->Flags & SOUND_ONLYONEIGNORE) && definition->UseCount != 0)
        return NotPlaying;
    if (CGameTimer::IsPaused() && !(definition->Flags & SOUND_PLAYPAUSED))
        return NotPlaying;
    // Restarts in the first voice found playing the definition, which changes its generation; if
    // no such voice is found, the search for a free voice follows.
    if ((definition->Flags & SOUND_ONLYONERESTART) && definition->UseCount != 0) {
        for (CVoice& voice : Voices) {
            if (voice.IsPlaying() && voice.pDefinition == definition) {
                StopVoice(voice);
                return StartVoice(voice, definition, object, position);
            }
        }
    }
    for (CVoice& voice : Voices)
        if (!voice.IsPlaying())
            return StartVoice(voice, definition, object, position);
    // All busy: the quietest claim that does not outrank the new sound gives way, the lowest
    // slot among equals.
    CVoice* victim = nullptr;
    // Example: a new sound of priority 5 against voices of priority 3, 7 and 3 takes slot 0; if
    // every voice outranks it, NotPlaying is returned and nothing stops.
    for (CVoice& voice : Voices) {
        float priority = voice.pDefinition ? voice.pDefinition->Priority : -1.0e30f;
        if (priority <= definition->Priority && (!victim || priority < victim->pDefinition->Priority))
            victim = &voice;
    }
    if (!victim)
        return NotPlaying;
    StopVoice(*victim);
    return StartVoice(*victim, definition, object, position);
}

SoundStatus GSoundSystem::StartVoice(CVoice& voice, CSoundDefinition* definition, HGOBJECT object,
                                     const CVector* position)
{
    voice.hObject = object;
    voice.pDefinition = definition;
    voice.Timeout = 0.0f;
    ComputeVoice(voice, 1.0f, position);
    // An inaudible start, or a definition without samples, frees the voice without touching
    // UseCount or the generation, so the returned status has no playing bit.
    if (voice.Volume < kAudible || definition->SampleCount == 0) {
        voice.pDefinition = nullptr;
        voice.Timeout = 0.0f;
        return voice.Status;
    }
    voice.Status &= ~(SOUND_STATUS_LOOPING | SOUND_STATUS_UPDATE);
    if (definition->Flags & SOUND_LOOP)
        voice.Status |= SOUND_STATUS_LOOPING;
    voice.Frequency = (definition->Flags & SOUND_NATURALIZE) ? 0.85f + GlobalRandom.Rand(0.3f) : 1.0f;
    // Samples are taken in turn: with SampleCount 3 and PreviousRandom 2, this start plays sample
    // 0 and the next one plays sample 1.
    definition->PreviousRandom = BYTE((definition->PreviousRandom + 1) % definition->SampleCount);
    // A stored definition's samples are sample records: its file was refused otherwise.
    CSoundSample* sample = definition->pSampleData[definition->PreviousRandom];
    // The sample Start returns is the one kept and later updated and stopped; a null result frees
    // the voice.
    CSoundSample* playing = sample ? sample->Start(&voice) : nullptr;
    if (!playing) {
        voice.pDefinition = nullptr;
        voice.Timeout = 0.0f;
        return voice.Status;
    }
    voice.pSample = playing;
    ++definition->UseCount;
    const DWORD generation = (voice.Generation() + 1) & SOUND_GENERATION_MASK;
    voice.Status = (voice.Status & ~(SOUND_GENERATION_MASK << SOUND_GENERATION_SHIFT)) |
                   generation << SOUND_GENERATION_SHIFT | SOUND_STATUS_PLAYING;
    return voice.Status;
}

// Volume from the scale, the definition and its category; pan and attenuation from where the
// sound sits in the view of viewport 0: the further from the view's centre line (relative to
// the distance times the fade factor), the quieter and the more to one side.
void GSoundSystem::ComputeVoice(CVoice& voice, float scale, const CVector* position)
{
    CSoundDefinition* definition = voice.pDefinition;
    voice.Scale = scale;
    voice.Pan = 0.0f;
    // The base volume is scale times the definition's volume times its category's CurVolume;
    // without a position or a GPosRot object, the sound stays centred at that volume.
    voice.Volume = scale * definition->Volume * CurVolume[definition->Category()];
    if (!position && voice.hObject != HGOBJECT(0)) {
        GObject* object = GObject::GetGobject(voice.hObject);
        if (object && object->IsDerivedFromClassId(GPosRot::ClassId))
            position = &static_cast<GPosRot*>(object)->GetPos();
    }
    if (position) {
        const CVector4 view = World2View(0, *position);
        if (view.w < 0.0f || view.z < 0.0f) {
            voice.Pan = 0.0f;
            voice.Volume = 0.0f;
        } else {
            // Example: FadeMultiplier 0.5, w 10, x 8, y 0 gives x 0.4, pan 0.16 and volume times
            // 0.84; when x²+y² reaches 1, the factor is zero or negative.
            const float g = view.w > 0.0f ? definition->FadeMultiplier / view.w : 0.0f;
            const float x = g * view.x, y = g * view.y;
            float pan = x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
            voice.Pan = pan * (pan < 0.0f ? -pan : pan);
            voice.Volume *= 1.0f - (x * x + y * y);
            voice.Projected = CVector(x, y, view.z);
        }
    }
    // Every recompute resets a loop's timeout, so the loop keeps playing only while something
    // keeps recomputing it; otherwise KeepAlive stops it.
    if ((definition->Flags & SOUND_LOOP) && !(definition->Flags & SOUND_STREAM))
        voice.Timeout = kLoopTimeout;
    voice.Status |= SOUND_STATUS_UPDATE;
}

void GSoundSystem::StopVoice(CVoice& voice)
{
    if (voice.pSample)
        voice.pSample->Stop(&voice);
    ReleaseVoice(voice);
}

// The voice is free again; its sample has stopped or finished.
void GSoundSystem::ReleaseVoice(CVoice& voice)
{
    voice.Status &= ~SOUND_STATUS_PLAYING;
    if (voice.pDefinition && voice.pDefinition->UseCount > 0)
        --voice.pDefinition->UseCount;
    voice.pDefinition = nullptr;
    voice.pSample = nullptr;
    voice.Timeout = 0.0f;
}

bool GSoundSystem::KeepAlive(CVoice& voice)
{
    // A zero Timeout means no limit; otherwise it is counted down in pause frame time, and
    // reaching zero stops the voice.
    if (voice.Timeout != 0.0f) {
        voice.Timeout -= CGameTimer::PauseFrameTime();
        if (voice.Timeout <= 0.0f) {
            OutputDebugStringA("Loop sound timeout\n");
            StopVoice(voice);
            return false;
        }
    }
    // A voice with no sample, or whose sample's Update reports that it ended, is freed without a
    // Stop call.
    if (!voice.pSample || !voice.pSample->Update(&voice)) {
        ReleaseVoice(voice);
        return false;
    }
    return true;
}

bool GSoundSystem::Process()
{
    for (CVoice& voice : Voices)
        if (voice.IsPlaying())
            KeepAlive(voice);
    PlatformUpdate();
    return false;
}

CVoice* GSoundSystem::StatusToVoice(SoundStatus& status)
{
    // A slot out of range or a stale generation clears the caller's playing bit and gives null;
    // otherwise the caller's status is refreshed from the voice, which may already have stopped.
    const DWORD slot = (status >> SOUND_SLOT_SHIFT) & SOUND_SLOT_MASK;
    CVoice* voice = slot < DWORD(kVoices) ? &Voices[slot] : nullptr;
    if (!voice || ((status >> SOUND_GENERATION_SHIFT) & SOUND_GENERATION_MASK) != voice->Generation()) {
        status &= ~SOUND_STATUS_PLAYING;
        return nullptr;
    }
    status = voice->Status;
    return voice;
}

bool GSoundSystem::Status(SoundStatus& status)
{
    StatusToVoice(status);
    return (status & SOUND_STATUS_PLAYING) != 0;
}

bool GSoundSystem::Stop(SoundStatus& status)
{
    CVoice* voice = StatusToVoice(status);
    if (!voice || !voice->IsPlaying())
        return false;
    StopVoice(*voice);
    return true;
}

void GSoundSystem::Stop()
{
    for (CVoice& voice : Voices)
        if (voice.IsPlaying())
            StopVoice(voice);
}

bool GSoundSystem::Update(SoundStatus& status, const CVector* position, DWORD id)
{
    CVoice* voice = StatusToVoice(status);
    if (voice && voice->IsPlaying()) {
        // A playing voice is recomputed at the new position, and it stops if it is paused for this
        // sound or has become inaudible.
        const bool paused = CGameTimer::IsPaused() && !(voice->pDefinition->Flags & SOUND_PLAYPAUSED);
        if (!paused) {
            ComputeVoice(*voice, 1.0f, position);
            if (voice->Volume >= kAudible) {
                status = voice->Status;
                return true;
            }
        }
        StopVoice(*voice);
        status = voice->Status;
        return false;
    }
    // When no voice is playing for the status, a nonzero id starts the sound afresh at position
    // and replaces the caller's status.
    if (id == 0)
        return false;
    status = Play(id, position);
    return (status & SOUND_STATUS_PLAYING) != 0;
}

float GSoundSystem::Volume(SoundStatus& status, float scale)
{
    CVoice* voice = StatusToVoice(status);
    if (!voice || !voice->IsPlaying())
        return 0.0f;
    ComputeVoice(*voice, scale, nullptr);
    if (voice->Volume < kAudible) {
        StopVoice(*voice);
        return 0.0f;
    }
    return voice->Volume;
}

float GSoundSystem::Volume(int category, float volume)
{
    if (category < 0 || category >= kCategories)
        return 0.0f;
    // -1 only queries the volume. A change recomputes each voice still alive, using its kept
    // scale, and stops the ones now inaudible.
    if (volume == -1.0f || volume == CurVolume[category])
        return CurVolume[category];
    CurVolume[category] = volume;
    for (CVoice& voice : Voices) {
        if (!voice.IsPlaying() || !KeepAlive(voice))
            continue;
        ComputeVoice(voice, voice.Scale, nullptr);
        if (voice.Volume < kAudible)
            StopVoice(voice);
    }
    return volume;
}

void GSoundSystem::Frequency(SoundStatus& status, float factor)
{
    CVoice* voice = StatusToVoice(status);
    if (!voice || !voice->IsPlaying() || voice->Frequency == factor)
        return;
    voice->Frequency = factor;
    voice->Status |= SOUND_STATUS_UPDATE;
}

// Streams keep playing through a pause with a mark; sounds made to play while paused keep
// playing; every other sound stops.
void GSoundSystem::Pause(bool pause)
{
    for (CVoice& voice : Voices) {
        voice.Status |= SOUND_STATUS_UPDATE;
        // Every voice is flagged for update; unpausing clears the paused mark but does not restart
        // sounds that the pause stopped.
        if (!pause) {
            voice.Status &= ~SOUND_STATUS_PAUSED;
            continue;
        }
        if (!voice.IsPlaying())
            continue;
        if (voice.pDefinition->Flags & SOUND_STREAM)
            voice.Status |= SOUND_STATUS_PAUSED;
        else if (!(voice.pDefinition->Flags & SOUND_PLAYPAUSED))
            StopVoice(voice);
    }
}
