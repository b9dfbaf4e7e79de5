#include "engine/frontend/GPlayback.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/output/ZOutput.h"
#include "engine/devices/GMultiPlay.h"
#include "engine/devices/GSoundSystem.h"
#include "engine/frontend/CRecordedScript.h"
#include "engine/frontend/CineMessages.h"
#include "engine/include/RhuTypes.h"
#include "engine/object/CFillData.h"
#include "engine/object/CGameTimer.h"
#include "engine/shell/CShell.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GPlayback, 0x80808000, PEER_NOT_ACTS_ON_GAME)
ZEL_REGISTER_RECORD(CRecordedScript);

namespace {

// A message's words past its header, by its type: a create message's block to make the object
// from (any parameter block: an embedded one, a template, a layout block or class defaults) and a
// load message's level name. A message too short for its type is refused by its script.
const ZelWords::Layout kCreateWords{
    "CCineCreateMessage",
    uint32_t(sizeof(CRecorderData) + sizeof(CCineCreateMessage)),
    {ZelWords::Word{"pCreateMe", uint32_t(sizeof(CRecorderData)) + ZEL_OFFSET_OF(CCineCreateMessage, pCreateMe),
                    ZelWords::RecordOf<CFillData>("CFillData")}}};
const ZelWords::Layout kLoadLevelWords{
    "CCineLoadLevelMessage",
    uint32_t(sizeof(CRecorderData) + sizeof(CCineLoadLevelMessage)),
    {ZelWords::Word{"pLevelName", uint32_t(sizeof(CRecorderData)) + ZEL_OFFSET_OF(CCineLoadLevelMessage, pLevelName),
                    ZelWords::TextOf()}}};

const ZelWords::Layout* MessageWords(const void* entry)
{
    DWORD id;
    std::memcpy(&id, static_cast<const unsigned char*>(entry) + sizeof(CRecorderData), sizeof id);
    const ZelWords::Layout* words = id == CCineCreateMessage::CMessageId      ? &kCreateWords
                                    : id == CCineLoadLevelMessage::CMessageId ? &kLoadLevelWords
                                                                              : nullptr;
    return words && CZelFile::IsLoadedData(entry, words->Size) ? words : nullptr;
}

// Each entry of the list: a header and at least a message's header.
const ZelWords::Target kEntry = ZelWords::DataOf(uint32_t(sizeof(CRecorderData) + sizeof(CMessage)))
                                    .ChosenBy(MessageWords, {&kCreateWords, &kLoadLevelWords});
const ZelWords::Layout kScriptWords{"CRecordedScript",
                                    sizeof(CRecordedScript),
                                    {ZEL_INLINE(CRecordedScript, Data, ZelWords::PointersTo(kEntry).EndedByNull())}};

} // namespace
ZEL_RECORD_WORDS(CRecordedScript, kScriptWords);

static_assert(sizeof(CRecorderData) == sizeof(rhu::CRecorderData), "CRecorderData differs from the record header");
static_assert(sizeof(CRecordedScript) == sizeof(rhu::CRecordedScript) + 4,
              "CRecordedScript differs from the record header");

DWORD GPlayback::PlaybackClassId;
float GPlayback::LastMessageTime;

namespace {

const unsigned long kWholeList = 0xFFFFFFFF;

// "Cannot load FILE: message N of CRecordedScript LABEL <what>", or "the message list of ...".
[[noreturn]] void RefuseScript(const CRecordedScript* script, unsigned long message, const char* what)
{
    char subject[32] = "the message list";
    if (message != kWholeList)
        std::snprintf(subject, sizeof subject, "message %lu", message);
    char described[160];
    CZelFile::DescribeRecord(script, described, sizeof described);
    const char* file = CZelFile::NameOf(script);
    vbail("Cannot load %s: %s of %s %s", file ? file : "packed data", subject, described, what);
}

// The message's size as its type gives it, read from a copy: a message of a variable-length
// type carries its size after the header, which a shorter message at the segment's end lacks.
int MessageSize(const CMessage* message, unsigned long available)
{
    unsigned char head[sizeof(CVariableLengthMessage)] = {};
    std::memcpy(head, message, available < sizeof head ? available : sizeof head);
    return reinterpret_cast<CMessage*>(head)->GetSize();
}

// A handle offset leads from its field to a word that playback reads and writes: it must lie
// inside the message.
bool HandleInside(const WORD& field, const BYTE* message, int size)
{
    const BYTE* word = reinterpret_cast<const BYTE*>(&field) + field;
    return field == 0 || (word >= message && word + 4 <= message + size);
}

// A script names the record of any parameter block as the object to create: embedded blocks,
// editor templates, layout blocks and class defaults all keep the class, the label and the
// field values where a creation record keeps them.
// Only an address here: what lies there is checked before anything is read through it.
CFillData* CreationTemplate(CEmbeddedFillData* stored) { return reinterpret_cast<CFillData*>(stored); }

// Embedded and layout blocks store a player; class defaults have none and ask for no player's
// handle, as a block that sets none.
int TemplatePlayer(CFillData& record)
{
    if (const CEmbeddedFillData* embedded = dynamic_cast<const CEmbeddedFillData*>(&record))
        return embedded->Player;
    if (const CPresetFillData* preset = dynamic_cast<const CPresetFillData*>(&record))
        return preset->Player;
    return 0;
}

// " Event script CRecordedScript Intro in level.zel, message 2 at 0.2 s: its pCreateMe imports
// Crate, which no loaded file exports": what a create message without a template came from, for
// the fatal error, by the label its import left null where the loader kept it.
std::string NothingToCreate(const CRecordedScript* script, CCineCreateMessage* create)
{
    std::string text;
    for (unsigned long i = 0; script && script->Data[i] != nullptr; ++i) {
        if (script->Data[i]->Message() != create)
            continue;
        char described[160];
        CZelFile::DescribeRecord(script, described, sizeof described);
        const char* file = CZelFile::NameOf(script);
        char place[256];
        std::snprintf(place, sizeof place, " Event script %s%s%s, message %lu at %g s:", described, file ? " in " : "",
                      file ? file : "", i, double(script->Data[i]->TimeStamp));
        text = place;
        break;
    }
    text += text.empty() ? " Its pCreateMe" : " its pCreateMe";
    const unsigned long key = CZelFile::NullImportAt(&create->pCreateMe);
    if (key == 0)
        return text + " is NULL";
    char label[512];
    CZelFile::NameLabel(key, label, sizeof label);
    const HashEntry* entry = CZelFixupManager::GetHashEntry(key);
    if (entry && entry->value) {
        const char* file = CZelFile::NameOf(create);
        return text + " imports " + label + ", which read as null: only files " + (file ? file : "its file") +
               " loads itself export it, and a file's imports are bound before the files it loads are loaded";
    }
    return text + " imports " + label + ", which no loaded file exports";
}

} // namespace

// Playback reads every record of the list, writes each message's recipient and handle words
// and follows the pointers of the cinematic messages, long after the file has loaded. Where the
// list's entries and their words lead, their declarations say; each message is checked here to
// lie whole in its segment, clear of every record, with its handle words inside the message.
void CRecordedScript::CheckStored()
{
    if (CZelFile::IsTemporaryData(this))
        RefuseScript(this, kWholeList, "lies in the temporary segment, which is freed once the file has loaded");
    for (unsigned long i = 0; Data[i] != nullptr; ++i)
        CheckMessage(i);
}

void CRecordedScript::CheckMessage(unsigned long i)
{
    CRecorderData* record = Data[i];
    const BYTE* message = reinterpret_cast<const BYTE*>(record->Message());
    // A header laid over a record would give the record's words (addresses among them, which
    // differ run to run) for the message's type and size: the overlap is the fault to name.
    if (CZelFile::HoldsRecordStart(record, sizeof *record + sizeof(CMessage)))
        RefuseScript(this, i, "overlaps a record");
    const int size = MessageSize(record->Message(), CZelFile::BytesAvailable(message));
    if (size < int(sizeof(CMessage)))
        RefuseScript(this, i, "is shorter than a message header");
    const unsigned long bytes = sizeof *record + (unsigned long)size;
    if (!CZelFile::IsLoadedData(record, bytes))
        RefuseScript(this, i, "runs past the end of its segment");
    if (CZelFile::HoldsRecordStart(record, bytes))
        RefuseScript(this, i, "overlaps a record");
    if (!HandleInside(record->Handle1, message, size) || !HandleInside(record->Handle2, message, size))
        RefuseScript(this, i, "has a handle offset that leads outside the message");
}

CRecordedScript::CRecordedScript()
{
    if (CZelFile::IsLoadedData(this, sizeof *this))
        CheckStored();
}

// Starts once its block is built, after the class defaults and objects listed before it.
void CRecordedScript::BlockBuilt()
{
    if (LoopCount < 0)
        LoopCount = ~LoopCount;
    else
        GPlayback::Playback(this, 0.0f);
}

DWORD GPlayback::PlaybackClass() { return PlaybackClassId != 0 ? PlaybackClassId : ClassId; }

GPlayback* GPlayback::Playback(CRecordedScript* script, float time)
{
    if (script == nullptr)
        return nullptr;
    GPlayback* playback = static_cast<GPlayback*>(GObject::Create(PlaybackClass(), HGOBJECT(0), nullptr));
    if (playback == nullptr)
        return nullptr;
    playback->pScript = script;
    playback->StartTime = time + script->BaseTime;
    playback->LoopsLeft = script->LoopCount;
    playback->pRestart = script->Data;
    playback->pCurrent = script->Data[0];
    playback->pCursor = script->Data[0] != nullptr ? &script->Data[1] : &script->Data[0];
    return playback;
}

// Every match is collected before any is destroyed: a destruction ends a search in progress.
void GPlayback::Stop(CRecordedScript* script)
{
    CZArray<GPlayback*> found;
    Search(nullptr, true, 0xFFFFFFFF, PlaybackClass());
    while (GObject* object = SearchNext()) {
        GPlayback* playback = static_cast<GPlayback*>(object);
        if (playback->Status != STATUS_DESTROYED && (script == nullptr || playback->pScript == script))
            found.Add(playback);
    }
    for (GPlayback* playback : found)
        playback->Destroy();
}

GPlayback* GPlayback::GetPlayback(CRecordedScript* script)
{
    Search(nullptr, true, 0xFFFFFFFF, PlaybackClass());
    while (GObject* object = SearchNext()) {
        GPlayback* playback = static_cast<GPlayback*>(object);
        if (playback->Status != STATUS_DESTROYED && (script == nullptr || playback->pScript == script))
            return playback;
    }
    return nullptr;
}

bool GPlayback::Process()
{
    if (pScript == nullptr) {
        Destroy();
        return false;
    }
    while (pCurrent != nullptr && CGameTimer::GameTime() - StartTime >= pCurrent->TimeStamp) {
        Send(pCurrent);
        pCurrent = *pCursor;
        if (pCurrent != nullptr)
            ++pCursor;
    }
    if (pCurrent != nullptr)
        return false;
    // An empty script has nothing to loop: it ends at once, whatever its count.
    if (LoopsLeft > 0 && pRestart[0] != nullptr) {
        --LoopsLeft;
        StartTime = CGameTimer::GameTime();
        pCurrent = pRestart[0];
        pCursor = &pRestart[1];
    } else {
        Destroy();
    }
    return false;
}

// The word a handle offset points to holds a label the first time; it keeps the handle after,
// so later passes reuse what the first one found.
void GPlayback::ResolveHandle(WORD& field)
{
    if (field == 0)
        return;
    BYTE* word = reinterpret_cast<BYTE*>(&field) + field;
    DWORD label;
    std::memcpy(&label, word, 4);
    GObject* named = Find(label);
    const DWORD handle = named != nullptr ? static_cast<DWORD>(named->GetHandle()) : 0;
    std::memcpy(word, &handle, 4);
    field = 0;
}

void GPlayback::Send(CRecorderData* record)
{
    GObject* receiver = record->TargetZelLabel != 0 ? Find(record->TargetZelLabel) : nullptr;
    if (receiver == nullptr)
        receiver = this;
    LastMessageTime = StartTime + record->TimeStamp;
    CMessage* message = record->Message();
    message->hRecipient = receiver->GetHandle();
    ResolveHandle(record->Handle1);
    ResolveHandle(record->Handle2);
    // Without a multiplayer object the message is delivered here the way it would deliver it.
    if (GMultiPlay::pThe != nullptr)
        GMultiPlay::pThe->SendMessageA(message, nullptr);
    else if (receiver->OnFilterMessage(message))
        receiver->OnReceiveMessage(message);
}

bool GPlayback::OnReceiveMessage(CMessage* message)
{
    switch (message->MessageId) {
    case CCineLoadLevelMessage::CMessageId:
        CShell::SetNextLevel(static_cast<CCineLoadLevelMessage*>(message)->pLevelName);
        return true;
    case CPlaySoundMessage::CMessageId: {
        CPlaySoundMessage* sound = static_cast<CPlaySoundMessage*>(message);
        const bool placed = sound->Pos.x != 0.0f || sound->Pos.y != 0.0f;
        if (GSoundSystem::pThe != nullptr)
            GSoundSystem::pThe->Play(sound->SoundId, placed ? &sound->Pos : nullptr);
        return true;
    }
    case CCineCreateMessage::CMessageId: {
        CCineCreateMessage* create = static_cast<CCineCreateMessage*>(message);
        if (create->pCreateMe == nullptr)
            vbail("Playback doesn't know what to create!%s", NothingToCreate(pScript, create).c_str());
        CFillData* record = CreationTemplate(create->pCreateMe);
        // Only a creation record the kept record rule takes has the fields read below: a label
        // may name any record, or an object the engine published.
        if (!CZelFile::IsSoundRecordPointer(record)) {
            _printf("CINE create message names no creation record!");
            return false;
        }
        GObject* parent = create->hParent != 0 ? GetGobject(create->hParent) : nullptr;
        GObject* made = parent != nullptr
                            ? parent->Create(record->ClassId, record->pData)
                            : GObject::Create(record->ClassId, HGOBJECT(TemplatePlayer(*record)), record->pData);
        if (made != nullptr)
            made->SetLabel(record->LabelId);
        return true;
    }
    default:
        _printf("CINE found bad target!");
        return false;
    }
}
