// The cinematic recorder and playback across both deliverables: the engine records key frames of
// a moving object, an independent Python reader checks the recording's bytes, wexlorn turns it
// into an event script and converts that, and the engine plays the script back onto the object.
// Recorded scripts with loop counts play their passes timed from the end of the previous one;
// the playback object acts on the messages addressed to it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <mg_dsound.h>
#include <mg_window.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../../support/FileBytes.h"
#include "../../support/RunCommand.h"
#include "ObjectTestSupport.h"
#include "core/names/CCRC32.h"
#include "engine/devices/CSoundDefinition.h"
#include "engine/devices/GSoundSystem.h"
#include "engine/frontend/CRecordedScript.h"
#include "engine/frontend/GPlayback.h"
#include "engine/frontend/GRecorder.h"
#include "engine/object/CoreMessages.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/GPosRot.h"
#include "engine/zel/CZelFile.h"
#include "engine/shell/CShell.h"
#include "engine/zel/CZelFixupManager.h"

namespace {

struct Arrival {
    float Time;
    float X;
};
std::vector<Arrival> Arrivals;

} // namespace

// Notes when each position arrives, to check playback timing.
class TCineMover : public GPosRot {
    DECLARE_GOBJECT(TCineMover, GPosRot)

    bool OnReceiveMessage(CMessage* message) override
    {
        if (message->MessageId == CSetPosMessage::CMessageId)
            Arrivals.push_back({CGameTimer::GameTime(), static_cast<CSetPosMessage*>(message)->Pos.x});
        return GPosRot::OnReceiveMessage(message);
    }
};
IMPLEMENT_GOBJECT(TCineMover, 0x80008000)

namespace {

namespace fs = std::filesystem;

class Cinematics : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // The recorder writes one file beside the data folder; tests of this program run as
        // parallel processes, so each holds the recording lock for its whole run.
        recorderLock =
            open((fs::path(ZEL_FIXTURE_DIR).parent_path() / "recorder.lock").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(recorderLock, 0);
        ASSERT_EQ(flock(recorderLock, LOCK_EX), 0);
        CZelFile::LoadChunkCategories(0x11);
        GObject::InitEditableInfo();
        Arrivals.clear();
        levelFolder = "cine_" + std::to_string(getpid());
        folder = fs::path(ZEL_FIXTURE_DIR) / levelFolder;
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        ObjectTest::TearDown();
        delete file;
        fs::remove_all(folder);
        if (recorderLock >= 0)
            close(recorderLock);
    }

    int recorderLock = -1;

    TCineMover* MakeMover(const char* label)
    {
        TCineMover* mover = static_cast<TCineMover*>(GObject::Create(TCineMover::ClassId, HGOBJECT(0), nullptr));
        mover->SetLabel(CCRC32::GetCRC(label));
        return mover;
    }

    static void Move(GObject* object, float x, float y)
    {
        CSetPosMessage move;
        move.MessageId = CSetPosMessage::CMessageId;
        move.hRecipient = object->GetHandle();
        move.Priority = CMessage::DefaultPriority;
        move.Pos = CVector(x, y, 0.0f);
        object->ReceiveMessage(&move);
    }

    // The game clock stands at `time` for one traversal.
    static void FrameAt(float time)
    {
        CGameTimer::tGameTime = time;
        RunFrame();
    }

    mgtest::CommandResult Convert(const std::string& script)
    {
        mgtest::WriteFileBytes((folder / "play.rhu").string(), script);
        return mgtest::RunCommand("cd '" + folder.string() + "' && '" + MG_WEXLORN + "' '" + folder.string() +
                                  "' 2>&1");
    }

    // Loads the converted script; one that starts by itself starts now.
    CRecordedScript* Load(const char* label)
    {
        file = new CZelFile;
        if (file->Load((levelFolder + "\\play.zel").c_str()) != 0)
            return nullptr;
        return static_cast<CRecordedScript*>(CZelFixupManager::GetAddress(CCRC32::GetCRC(label)));
    }

    std::string levelFolder;
    fs::path folder;
    CZelFile* file = nullptr;
};

TEST_F(Cinematics, RecordedKeyFramesReadByPythonConvertAndPlayBack)
{
    GRecorder* recorder = GRecorder::Create();
    TCineMover* mover = MakeMover("Mover");
    CVeskExtraData::Create("Mover");
    TCineMover* bystander = MakeMover("Bystander");

    CGameTimer::tGameTime = 10.0f;
    GRecorder::Start(true);
    ASSERT_TRUE(GRecorder::IsRecording());
    GRecorder::Start(true); // the first recording keeps running
    GRecorder::SetKeyframeTarget(mover->GetHandle());
    for (int i = 0; i < 4; ++i) {
        CGameTimer::tGameTime = 10.0f + 0.5f * i;
        Move(mover, float(i), float(2 * i));
        Move(bystander, 9.0f, 9.0f); // not the key-frame target: never recorded
        GRecorder::Keyframe();
    }
    GRecorder::Start(false);
    EXPECT_FALSE(GRecorder::IsRecording());
    GRecorder::Start(false); // idle: nothing happens

    const std::string recording = (fs::path(ZEL_FIXTURE_DIR).parent_path() / "recorder.bin").string();
    const mgtest::CommandResult read = mgtest::RunCommand(std::string(MG_PYTHON) + " '" + MG_CINE_DIR +
                                                          "/recorder_reader.py' '" + recording + "' 2>&1");
    ASSERT_EQ(read.exitCode, 0) << read.output;
    std::string expected = "start 10\n";
    char line[160];
    for (int i = 0; i < 4; ++i) {
        // The move the mover received, then the key frame's position and rotation.
        for (int copy = 0; copy < 2; ++copy) {
            snprintf(line, sizeof line, "%g %08lX Mover id 17 size 24 priority 10 %d,%d,0\n", 0.5 * i,
                     CCRC32::GetCRC("Mover"), i, 2 * i);
            expected += line;
        }
        snprintf(line, sizeof line, "%g %08lX Mover id 18 size 24 priority 10 0,0,0\n", 0.5 * i,
                 CCRC32::GetCRC("Mover"));
        expected += line;
    }
    EXPECT_EQ(read.output, expected);

    // wexlorn's event script from the recording, then the script as packed data.
    fs::copy_file(recording, folder / "rec.bin");
    mgtest::CommandResult run = Convert("RecToScript rec.bin moves.txt\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string events = mgtest::ReadFileBytes((folder / "moves.txt").string());
    run = Convert("EventScript Replay 0 0\n" + events);
    ASSERT_EQ(run.exitCode, 0) << run.output << events;

    recorder->Destroy();
    bystander->Destroy();
    Move(mover, -1.0f, -1.0f);
    Arrivals.clear();
    CGameTimer::tGameTime = 0.0f;
    CRecordedScript* script = Load("Replay");
    ASSERT_NE(script, nullptr);
    ASSERT_NE(GPlayback::GetPlayback(script), nullptr);
    for (int frame = 0; frame <= 8; ++frame)
        FrameAt(0.25f * frame);
    ASSERT_EQ(Arrivals.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(Arrivals[i].Time, 0.5f * (i / 2));
        EXPECT_FLOAT_EQ(Arrivals[i].X, float(i / 2));
    }
    EXPECT_FLOAT_EQ(mover->GetPos().y, 6.0f);
    EXPECT_FLOAT_EQ(GPlayback::GetLastMessageTime(), 1.5f);
    FrameAt(2.5f);
    EXPECT_EQ(GPlayback::GetPlayback(script), nullptr);
}

// Without a key-frame target every message a positioned object receives is recorded, once: a
// message its object passes on to its parent is not recorded again under the parent.
TEST_F(Cinematics, EveryMessageAPositionedObjectReceivesIsRecordedOnce)
{
    GRecorder* recorder = GRecorder::Create();
    TCineMover* mover = MakeMover("Mover");
    CVeskExtraData::Create("Mover");
    TCineMover* rider = MakeMover("Rider");
    rider->SetParent(mover);
    CGameTimer::tGameTime = 3.0f;
    GRecorder::Start(true);
    CGameTimer::tGameTime = 3.5f;
    Move(mover, 1.0f, 2.0f);
    Move(rider, 3.0f, 4.0f);
    CMessage unknown; // no handler of its own: the rider passes it to its parent
    unknown.MessageId = 0xFD;
    unknown.hRecipient = rider->GetHandle();
    unknown.Priority = CMessage::DefaultPriority;
    rider->ReceiveMessage(&unknown);
    GRecorder::Start(false);

    const std::string recording = (fs::path(ZEL_FIXTURE_DIR).parent_path() / "recorder.bin").string();
    const mgtest::CommandResult read = mgtest::RunCommand(std::string(MG_PYTHON) + " '" + MG_CINE_DIR +
                                                          "/recorder_reader.py' '" + recording + "' 2>&1");
    ASSERT_EQ(read.exitCode, 0) << read.output;
    char expected[400];
    snprintf(expected, sizeof expected,
             "start 3\n0.5 %08lX Mover id 17 size 24 priority 10 1,2,0\n0.5 %08lX - id 17 size 24 priority 10 3,4,0\n"
             "0.5 %08lX - id 253 size 12 priority 10\n",
             CCRC32::GetCRC("Mover"), CCRC32::GetCRC("Rider"), CCRC32::GetCRC("Rider"));
    EXPECT_EQ(read.output, expected);
    recorder->Destroy();
}

// Edge cases of the file: nothing recorded is the start time alone; an editor label of 64
// characters or more is left empty; a key frame for an object that is gone records nothing.
TEST_F(Cinematics, EmptyRecordingsLongLabelsAndDeadKeyFrameTargets)
{
    GRecorder::Create();
    const std::string longName(64, 'L');
    TCineMover* mover = MakeMover(longName.c_str());
    CVeskExtraData::Create(longName.c_str());
    TCineMover* gone = MakeMover("Gone");
    const HGOBJECT goneHandle = gone->GetHandle();
    gone->Destroy();
    const std::string recording = (fs::path(ZEL_FIXTURE_DIR).parent_path() / "recorder.bin").string();

    CGameTimer::tGameTime = 2.0f;
    GRecorder::Start(true);
    GRecorder::SetKeyframeTarget(goneHandle);
    GRecorder::Keyframe();
    GRecorder::Start(false);
    EXPECT_EQ(mgtest::ReadFileBytes(recording), std::string("\0\0\0\x40", 4));

    GRecorder::Start(true);
    GRecorder::SetKeyframeTarget(mover->GetHandle());
    GRecorder::Keyframe();
    GRecorder::Start(false);
    const std::string bytes = mgtest::ReadFileBytes(recording);
    ASSERT_EQ(bytes.size(), 4u + 2u * (84u + 24u));
    EXPECT_EQ(bytes[4 + 12], '\0');
}

// Two events a second apart, frames a quarter second apart: a pass ends in the frame that sends
// its last event, the next pass is timed from that frame and starts sending in the frame after.
const char* const LoopScript = "EventScript Looper 0 2\n"
                               "Event LoopA 0 CSetPosMessage Looped\n{\n    float Pos.X = 1\n}\n"
                               "Event LoopB 1 CSetPosMessage Looped\n{\n    float Pos.X = 2\n}\n"
                               "EventScript Waiter 0.5 -1\n"
                               "Event WaitA 0 CSetPosMessage Waited\n{\n    float Pos.X = 7\n}\n";

TEST_F(Cinematics, LoopCountsPlayTheirPassesAndNegativeCountsWait)
{
    const mgtest::CommandResult run = Convert(LoopScript);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    MakeMover("Looped");
    TCineMover* waited = MakeMover("Waited");
    CGameTimer::tGameTime = 0.0f;
    CRecordedScript* looper = Load("Looper");
    CRecordedScript* waiter = static_cast<CRecordedScript*>(CZelFixupManager::GetAddress(CCRC32::GetCRC("Waiter")));
    ASSERT_NE(looper, nullptr);
    ASSERT_NE(waiter, nullptr);
    EXPECT_EQ(GPlayback::GetPlayback(waiter), nullptr);
    EXPECT_EQ(waiter->LoopCount, 0);

    for (int frame = 0; frame <= 20; ++frame)
        FrameAt(0.25f * frame);
    const std::vector<std::pair<float, float>> expected = {{0.0f, 1}, {1.0f, 2},  {1.25f, 1},
                                                           {2.0f, 2}, {2.25f, 1}, {3.0f, 2}};
    ASSERT_EQ(Arrivals.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(Arrivals[i].Time, expected[i].first) << i;
        EXPECT_FLOAT_EQ(Arrivals[i].X, expected[i].second) << i;
    }
    EXPECT_EQ(GPlayback::GetPlayback(looper), nullptr);

    // The waiting script plays once when asked, from its base time on.
    Arrivals.clear();
    ASSERT_NE(GPlayback::Playback(waiter, 10.0f), nullptr);
    FrameAt(10.25f);
    EXPECT_TRUE(Arrivals.empty());
    FrameAt(10.5f);
    ASSERT_EQ(Arrivals.size(), 1u);
    EXPECT_FLOAT_EQ(waited->GetPos().x, 7.0f);
    FrameAt(11.0f);
    EXPECT_EQ(GPlayback::GetPlayback(waiter), nullptr);

    // Stop ends only the playbacks of its script.
    GPlayback::Playback(waiter, 20.0f);
    GPlayback::Playback(looper, 20.0f);
    GPlayback::Stop(waiter);
    RunFrame();
    EXPECT_EQ(GPlayback::GetPlayback(waiter), nullptr);
    EXPECT_NE(GPlayback::GetPlayback(looper), nullptr);
}

// A script of messages for the playback object itself, played twice: a create message whose
// parent is named by label (turned into a handle on the first pass, the handle reused on the
// second), a sound, and a level to load. Each pass creates the template's object under the
// parent with the template's label, starts the sound and asks the shell for the level.
const char* const DirectorScript = "EmbeddedParams Spawned TCineMover\n{\n}\n"
                                   "EventScript Director 0 1\n"
                                   "Event Make 0 CCineCreateMessage { CEmbeddedFillData* pCreateMe = Spawned "
                                   "DWORD hParent = Holder }\n"
                                   "Event Chime 0 CPlaySoundMessage { CCRC32 SoundId = %lu }\n"
                                   "Event Next 0 CCineLoadLevelMessage { char* pLevelName = \"second.zel\" }\n";

TEST_F(Cinematics, PlaybackResolvesLabelsAndActsOnItsThreeMessages)
{
    char script[600];
    std::snprintf(script, sizeof script, DirectorScript, CCRC32::GetCRC("DemoChime"));
    const mgtest::CommandResult run = Convert(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    CZelFile sounds;
    ASSERT_EQ(sounds.Load("sounds.zel"), 0);
    ASSERT_TRUE(MgSoundCaptureToFile((folder / "mix.wav").c_str()));
    for (float& volume : GSoundSystem::CurVolume)
        volume = 1.0f;
    GSoundSystem::Create();
    MgResetWindows();
    CShell* shell = new CShell(nullptr, 0, 0);
    TCineMover* holder = MakeMover("Holder");

    CGameTimer::tGameTime = 0.0f;
    CRecordedScript* director = Load("Director");
    ASSERT_NE(director, nullptr);
    for (int pass = 1; pass <= 2; ++pass) {
        FrameAt(0.25f * pass);
        SCOPED_TRACE(pass);
        // The handle word now holds the holder's handle, and both passes made a child of it.
        int children = 0;
        GObject::Search(nullptr, true, 0xFFFFFFFF, TCineMover::ClassId);
        while (GObject* made = GObject::SearchNext())
            children += made->GetParent() == holder && made->GetLabel() == CCRC32::GetCRC("Spawned");
        EXPECT_EQ(children, pass);
        int chimes = 0;
        for (const CVoice& voice : GSoundSystem::Voices)
            chimes += voice.IsPlaying() && voice.pDefinition && voice.pDefinition->Id == CCRC32::GetCRC("DemoChime");
        EXPECT_EQ(chimes, pass);
        EXPECT_STREQ(CShell::GetNextLevel(), "second.zel");
    }
    EXPECT_EQ(GPlayback::GetPlayback(director), nullptr);
    GObject::DestroyObjects();
    delete shell;
    MgSoundCloseCapture();
}

// A create message may name the record of any parameter block: an embedded block, a layout block
// (whose own object the level made as it loaded) or a class's defaults. Each makes an object of
// the block's class with the block's values, label and player; class defaults set no player.
const char* const MakerScript =
    "DefaultParams TCineMover { float Locator.Position.Y = 3.0 }\n"
    "EmbeddedParams Kept TCineMover { player = 1; float Locator.Position.X = 1.0 }\n"
    "LayoutParams Placed TCineMover { player = 2; float Locator.Position.X = 2.0 }\n"
    "EventScript Maker 0 0\n"
    "Event A 0 CCineCreateMessage { CEmbeddedFillData* pCreateMe = Kept }\n"
    "Event B 0 CCineCreateMessage { CEmbeddedFillData* pCreateMe = Placed }\n"
    "Event C 0 CCineCreateMessage { CEmbeddedFillData* pCreateMe = _TCineMover_DefaultParams }\n";

TEST_F(Cinematics, CreateMessagesMakeObjectsFromTheRecordOfEveryKindOfParameterBlock)
{
    const mgtest::CommandResult run = Convert(MakerScript);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    CGameTimer::tGameTime = 0.0f;
    ASSERT_NE(Load("Maker"), nullptr);
    FrameAt(0.25f);
    const struct {
        const char* label;
        int objects;
        WORD player;
        float x;
    } made[] = {{"Kept", 1, 1, 1.0f}, {"Placed", 2, 2, 2.0f}, {"_TCineMover_DefaultParams", 1, 0, 0.0f}};
    for (const auto& block : made) {
        SCOPED_TRACE(block.label);
        int objects = 0;
        GObject::Search(nullptr, true, 0xFFFFFFFF, TCineMover::ClassId);
        while (GObject* object = GObject::SearchNext()) {
            if (object->GetLabel() != CCRC32::GetCRC(block.label))
                continue;
            ++objects;
            EXPECT_EQ(object->GetHandle().Player(), block.player);
            EXPECT_FLOAT_EQ(static_cast<TCineMover*>(object)->GetPos().x, block.x);
            EXPECT_FLOAT_EQ(static_cast<TCineMover*>(object)->GetPos().y, 3.0f);
        }
        EXPECT_EQ(objects, block.objects);
    }
    GObject::DestroyObjects();
}

} // namespace
