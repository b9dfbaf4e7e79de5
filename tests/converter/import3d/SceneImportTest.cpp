// Skeletons and hierarchy animations end to end: wexlorn converts a hand-written LightWave
// scene (a root null, a body with three objects under it, an attach point and trigger, event
// and movement nulls), and an independent Python reader of the same scene and of the packed
// file checks masks, nodes, attach points, keys, packed rotations, triggers and fades. The real
// scenes of the third-party data that are of a newer version are refused, as are damaged
// scenes, with the file and line named and the previous output left as it was.
#include "../../support/FileBytes.h"
#include "../../support/TestScratch.h"
#include "../../support/RunCommand.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using mgtest::CommandResult;
using mgtest::ReadFileBytes;
using mgtest::WriteFileBytes;

namespace {

const std::string Scenes = MG_TESTDATA_DIR "/lightwave/lws";
const std::string SceneOracle = MG_TESTS_DIR "/converter/import3d/scene_oracle.py";
const std::string MakeLwo = MG_TESTS_DIR "/converter/import3d/make_lwo.py";

std::string Scratch() { return mgtest::NewScratchFolder("skel_"); }

// keys: "value time span" per key, each given tension, continuity and bias 0.
std::string Motion(const std::map<int, std::vector<std::string>>& channels, int post = 1)
{
    std::string text = "ObjectMotion\nNumChannels 9\n";
    for (int c = 0; c < 9; ++c) {
        const auto found = channels.find(c);
        const std::vector<std::string> keys =
            found == channels.end() ? std::vector<std::string>{"0 0 0"} : found->second;
        text += "Channel " + std::to_string(c) + "\n{ Envelope\n  " + std::to_string(keys.size()) + "\n";
        for (const std::string& key : keys)
            text += "  Key " + key + " 0 0 0 0 0 0\n";
        text += "  Behaviors 1 " + std::to_string(c == 0 ? post : 1) + "\n}\n";
    }
    return text;
}

std::string Object(const std::string& kind, const std::string& name, int parent,
                   const std::map<int, std::vector<std::string>>& channels, const std::string& extra = "")
{
    std::string text = kind == "null" ? "AddNullObject " + name + "\n" : "LoadObjectLayer 1 " + name + "\n";
    text += "ShowObject 7 -1 0.3 0.8 0.9\n";
    if (parent >= 0) {
        char item[16];
        snprintf(item, sizeof item, "%08X", 0x10000000 | parent);
        text += std::string("ParentItem ") + item + "\n";
    }
    return text + extra + Motion(channels) + "ShadowOptions 7\n\n";
}

// Object 0 is the root; 1 the body under it; the rest hang on the body, one attach point on
// the first "a". The body turns about its heading (TCB), the first "a" pitches (linear), the
// second banks in steps, "c" holds a constant heading.
std::string HandScene(const std::string& rootName = "root_3_9", int rootPost = 1)
{
    std::string text = "LWSC\n3\n\nFirstFrame 0\nLastFrame 12\nFrameStep 1\nFramesPerSecond 10\n\n";
    text += "AddNullObject " + rootName + "\n" + Motion({{0, {"0 0 0", "3 1.2 3"}}, {2, {"1 0 0"}}}, rootPost) +
            "ShadowOptions 7\n\n";
    text += Object("load", "Art/Guy/body2.lwo", 0, {{3, {"0 0 0", "0.5 0.6 0", "0.2 1.2 0"}}}, "ObjectDissolve 0.25\n");
    text += Object("load", "c.lwo", 1, {{0, {"2 0 0"}}, {3, {"0.3 0 0"}}});
    text += Object("load", "a.lwo", 1, {{2, {"1.5 0 0"}}, {4, {"0 0 0", "0.7 1.2 3"}}});
    text += Object("load", "a.lwo", 1, {{1, {"-1 0 0"}}, {5, {"0.1 0 0", "0.4 0.5 4"}}});
    text += Object("null", "attach_hand", 3, {{0, {"0.5 0 0"}}});
    text += Object("null", "trigger_SOUND_LOOP_4", 1, {});
    text += Object("null", "event_Boom", 1, {});
    text += Object("null", "movetrigger_Go_6", 1, {});
    text +=
        "AddLight\nLightName Light\nLightMotion\nNumChannels 9\nChannel 0\n{ Envelope\n  1\n  Key 0 0 0 0 0 0 0 0 0\n"
        "  Behaviors 1 1\n}\nShadowOptions 7\n";
    text += "AddCamera\nCameraName Camera\nCameraMotion\nNumChannels 1\nChannel 0\n{ Envelope\n  1\n"
            "  Key 0 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\nZoomFactor 3.2\n";
    return text;
}

class SceneImport : public testing::Test {
protected:
    void SetUp() override
    {
        mkdir((Folder + "/Art").c_str(), 0755);
        mkdir((Folder + "/Art/Guy").c_str(), 0755);
        Cube("Art/Guy/body2.lwo", 2.0);
        Cube("a.lwo", 1.0);
        Cube("c.lwo", 1.0);
    }

    // A cube of the given half size about its origin.
    void Cube(const std::string& name, double h)
    {
        char spec[600];
        snprintf(spec, sizeof spec,
                 "{\"surfaces\": [\"Skin\"], \"layers\": [{\"points\": [[-%g,-%g,-%g],[%g,-%g,-%g],[%g,%g,-%g],"
                 "[-%g,%g,-%g],[-%g,-%g,%g],[%g,-%g,%g],[%g,%g,%g],[-%g,%g,%g]], \"polys\": [[0,1,2,3],[4,7,6,5],"
                 "[0,4,5,1],[1,5,6,2],[2,6,7,3],[3,7,4,0]], \"surf\": [0,0,0,0,0,0]}]}",
                 h, h, h, h, h, h, h, h, h, h, h, h, h, h, h, h, h, h, h, h, h, h, h, h);
        WriteFileBytes(Folder + "/cube.json", spec);
        const CommandResult made = mgtest::RunCommand(MG_PYTHON " " + MakeLwo + " '" + Folder + "/" + name + "' '" +
                                                      Folder + "/cube.json' 2>&1");
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    CommandResult Convert(const std::string& script)
    {
        WriteFileBytes(Folder + "/a.rhu", "NoCompression\n" + script);
        return mgtest::RunCommand("cd '" + Folder + "' && timeout 120 " MG_BINARY_DIR "/bin/wexlorn 2>&1");
    }

    CommandResult Check(const std::string& skeleton, const std::string& animation, const std::string& scene,
                        const std::string& extra = "")
    {
        return mgtest::RunCommand(MG_PYTHON " " + SceneOracle + " check '" + Folder + "/a.zel' " + skeleton + " " +
                                  animation + " '" + Folder + "/" + scene + "' SOUND_LOOP=8 " + extra + " 2>&1");
    }

    std::string Folder = Scratch();
};

TEST_F(SceneImport, HandWrittenSceneGivesTheSkeletonAndAnimationTheReferenceComputes)
{
    WriteFileBytes(Folder + "/guy.lws", HandScene());
    CommandResult run = Convert("Skeleton Guy guy.lws\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    CommandResult check = Check("Guy", "guy_lws", "guy.lws");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("skeleton 8 nodes, 4 channels, 13 keys, 4 triggers"), std::string::npos)
        << check.output;

    // A repeating root loops the animation; no fade frames in the root's name use the scene's.
    WriteFileBytes(Folder + "/loop.lws", HandScene("Root", 2));
    run = Convert("Skeleton Guy loop.lws NoAnim\nAnimation Loop loop.lws Guy\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    check = Check("Guy", "Loop", "loop.lws", "NOANIM=1");
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// A super skeleton keeps the scene's tree and masks without meshes (none is read: their files
// are gone) or node offsets; an animation made for it keys the same channels as one made for
// a skeleton with meshes.
TEST_F(SceneImport, SuperSkeletonKeepsTheTreeWithoutMeshesAndAnimationsKeyItsChannels)
{
    WriteFileBytes(Folder + "/guy.lws", HandScene());
    for (const char* mesh : {"Art/Guy/body2.lwo", "a.lwo", "c.lwo"})
        ASSERT_EQ(unlink((Folder + "/" + mesh).c_str()), 0) << mesh;
    const CommandResult run = Convert("SuperSkeleton Proto guy.lws\nAnimation Walk guy.lws Proto\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const CommandResult check = Check("Proto", "Walk", "guy.lws", "NOANIM=1 SUPER=1");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("skeleton 8 nodes, 4 channels, 13 keys, 4 triggers"), std::string::npos)
        << check.output;
}

// The names the converter gives a scene's object files (a_lwo for a.lwo) and a model's image clips
// (boxuv_png) are labels too: a label of the script of another kind than the part, defined before
// the scene or model or after it, and a statement of the part's kind after the part was made, is
// an error at its line naming the label, what it labels and the part, and nothing is written. The
// skeleton labelled like its own part would be its node's resource; a texture so labelled would be
// the node's mesh, a mesh so labelled a model's image. A second skeleton of the same scene shares
// the part and converts.
TEST_F(SceneImport, ALabelThatIsTheNameOfAPartIsAnErrorNamingBoth)
{
    WriteFileBytes(Folder + "/guy.lws", HandScene());
    WriteFileBytes(Folder + "/sheet.tga",
                   std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x20\x08", 18) + std::string(256, '\x7f'));
    for (const char* model : {"boxuv.lwo", "boxuv.png"})
        WriteFileBytes(Folder + "/" + model, ReadFileBytes(MG_TESTDATA_DIR "/lightwave/lwo2/" + std::string(model)));
    const std::string part = "is the name the converter gives the object file a.lwo of scene guy.lws";
    const std::string clip = "the image clip boxuv.png of model boxuv.lwo";
    const struct {
        const char* script;
        std::string message;
    } cases[] = {
        {"Skeleton a_lwo guy.lws\n", "a.rhu(2) : error : a_lwo names the CdbSkeleton made at "},
        {"Texture a_lwo sheet.tga\nSkeleton Guy guy.lws\n", "a.rhu(3) : error : a_lwo names the CdbTexture made at "},
        {"Skeleton Guy guy.lws\nTexture a_lwo sheet.tga\n",
         "a.rhu(3) : Database element named a_lwo already exists - all database elements must be uniquely labelled: "
         "it " +
             part},
        {"Mesh boxuv_png c.lwo\nMesh Box boxuv.lwo\n", "a.rhu(3) : error : boxuv_png names the ClwMesh made at "},
        {"Skeleton Guy guy.lws\nMesh a_lwo c.lwo\n",
         "a.rhu(3) : Database element named a_lwo already exists - all database elements must be uniquely labelled: "
         "it " +
             part},
        {"Mesh Box boxuv.lwo\nTexture boxuv_png sheet.tga\n",
         "a.rhu(3) : Database element named boxuv_png already exists - all database elements must be uniquely "
         "labelled: it is the name the converter gives " +
             clip},
    };
    for (const auto& c : cases) {
        unlink((Folder + "/a.zel").c_str());
        const CommandResult run = Convert(c.script);
        EXPECT_EQ(run.exitCode, 3) << c.script << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.script << run.output;
        // Where the label was defined, and the part.
        if (c.message.find("error :") != std::string::npos) {
            const std::string named =
                c.message.find("boxuv") != std::string::npos ? "is the name the converter gives " + clip : part;
            EXPECT_NE(run.output.find("a.rhu(2) and " + named), std::string::npos) << c.script << run.output;
        }
        EXPECT_FALSE(std::ifstream(Folder + "/a.zel").good()) << c.script;
    }

    // A scene's object file and a model's image clip that the converter names alike are of two
    // kinds: no label of the script is at fault, so the files are to be renamed.
    std::string scene = HandScene();
    for (size_t at = scene.find(" a.lwo"); at != std::string::npos; at = scene.find(" a.lwo", at + 1))
        scene.replace(at, 6, " Art/a.lwo");
    WriteFileBytes(Folder + "/other.lws", scene);
    mkdir((Folder + "/Art").c_str(), 0755);
    Cube("Art/a.lwo", 0.5);
    WriteFileBytes(Folder + "/Art_a.lwo", ReadFileBytes(MG_TESTDATA_DIR "/lightwave/lwo2/boxuv.png"));
    WriteFileBytes(Folder + "/clip.json", "{\"surfaces\": [\"Wood\"], \"clips\": [\"Art_a.lwo\"], \"images\": "
                                          "{\"Wood\": 1}, \"layers\": [{\"points\": [[0,0,0],[1,0,0],[1,1,0],"
                                          "[0,1,0]], \"polys\": [[0,1,2,3]], \"surf\": [0], \"uv\": [[0,0],[1,0],[1,1],"
                                          "[0,1]]}]}");
    const CommandResult made =
        mgtest::RunCommand(MG_PYTHON " " + MakeLwo + " '" + Folder + "/clip.lwo' '" + Folder + "/clip.json' 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    unlink((Folder + "/a.zel").c_str());
    const CommandResult kinds = Convert("Skeleton Other other.lws\nMesh Clip clip.lwo\n");
    EXPECT_EQ(kinds.exitCode, 3) << kinds.output;
    EXPECT_NE(kinds.output.find("a.rhu(3) : error : art_a_lwo is the name the converter gives the object file "),
              std::string::npos)
        << kinds.output;
    EXPECT_NE(kinds.output.find(", which cannot be one element; rename one of the files"), std::string::npos)
        << kinds.output;
    EXPECT_FALSE(std::ifstream(Folder + "/a.zel").good());

    const CommandResult run = Convert("Skeleton Guy guy.lws\nSkeleton Two guy.lws NoAnim\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const CommandResult check = Check("Guy", "guy_lws", "guy.lws");
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// Parts the converter names alike share the element made first, as a scene's loaded objects and
// a model's image clips always have: two models in different folders, each with its image beside
// it, or two clips naming one image in two spellings, share one texture; two scenes whose object
// files have one name, in different folders, share one mesh. Where the parts are different files
// the second part's line says so, once for each file, naming both; one file in two spellings
// draws no word. A script's statement of the part's kind and label, made first, is the part
// whatever file it loads, and draws no word either: it sets what every part of the name uses,
// also where the part's own file is missing, and a Mesh statement so stands in for a scene's
// object file.
TEST_F(SceneImport, PartsTheConverterNamesAlikeShareTheElementMadeFirst)
{
    WriteFileBytes(Folder + "/guy.lws", HandScene());
    // Scenes whose object files give one name: Art/a.lwo and Art_a.lwo are both art_a_lwo.
    for (const char* scene : {"other", "third"}) {
        std::string text = HandScene();
        const std::string object = std::string(scene) == "other" ? " Art/a.lwo" : " Art_a.lwo";
        for (size_t at = text.find(" a.lwo"); at != std::string::npos; at = text.find(" a.lwo", at + 1))
            text.replace(at, 6, object);
        WriteFileBytes(Folder + "/" + scene + ".lws", text);
    }
    Cube("Art/a.lwo", 0.5);
    Cube("Art_a.lwo", 0.7);
    for (const char* folder : {"models", "models/a", "models/b", "models/c", "Images"})
        mkdir((Folder + "/" + folder).c_str(), 0755);
    for (const char* folder : {"models/a/", "models/b/"})
        for (const char* file : {"boxuv.lwo", "boxuv.png"})
            WriteFileBytes(Folder + "/" + folder + file,
                           ReadFileBytes(MG_TESTDATA_DIR "/lightwave/lwo2/" + std::string(file)));
    // A model whose image is not beside it.
    WriteFileBytes(Folder + "/models/c/boxuv.lwo", ReadFileBytes(MG_TESTDATA_DIR "/lightwave/lwo2/boxuv.lwo"));
    WriteFileBytes(Folder + "/Images/wood.png", ReadFileBytes(MG_TESTDATA_DIR "/lightwave/lwo2/boxuv.png"));
    // Two models whose clips name one image, in two spellings.
    for (const char* model : {"one", "two"}) {
        const std::string clip = std::string(model) == "one" ? "Images/wood.png" : "images\\\\wood.png";
        WriteFileBytes(Folder + "/" + model + ".json",
                       "{\"surfaces\": [\"Wood\"], \"clips\": [\"" + clip +
                           "\"], \"images\": {\"Wood\": 1}, \"layers\": [{\"points\": [[0,0,0],[1,0,0],[1,1,0],"
                           "[0,1,0]], \"polys\": [[0,1,2,3]], \"surf\": [0], \"uv\": [[0,0],[1,0],[1,1],[0,1]]}]}");
        const CommandResult made = mgtest::RunCommand(MG_PYTHON " " + MakeLwo + " '" + Folder + "/" + model +
                                                      ".lwo' '" + Folder + "/" + model + ".json' 2>&1");
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    const std::string clips = "boxuv_png is the name the converter gives the image clip models/a/boxuv.png of model "
                              "models/a/boxuv.lwo and the image clip models/b/boxuv.png of model models/b/boxuv.lwo, "
                              "two different files: both use the one made of models/a/boxuv.png; a Texture statement "
                              "labelled boxuv_png before them sets what both use\n";
    const std::string objects = "art_a_lwo is the name the converter gives the object file Art/a.lwo of scene "
                                "other.lws and the object file Art_a.lwo of scene third.lws, two different files: both "
                                "use the one made of Art/a.lwo; a Mesh statement labelled art_a_lwo before them sets "
                                "what both use\n";
    const struct {
        const char* script;
        std::string warning; // the one warning of the run, or none
    } cases[] = {
        {"Mesh m_a models/a/boxuv.lwo\nMesh m_b models/b/boxuv.lwo\nMesh m_b2 Models\\B\\boxuv.lwo\n",
         "a.rhu(3) : warning : " + clips},
        {"Texture boxuv_png ./models/a/boxuv.png\nMesh m_a models/a/boxuv.lwo\nMesh m_b models/b/boxuv.lwo\n", ""},
        {"Texture boxuv_png models\\a\\..\\a\\BOXUV.png\nMesh m_a models/a/boxuv.lwo\n", ""},
        {"Texture boxuv_png Images/wood.png\nMesh m_a models/a/boxuv.lwo\nMesh m_c models/c/boxuv.lwo\n", ""},
        {"Mesh One one.lwo\nMesh Two two.lwo\n", ""},
        {"Texture images_wood_png images\\wood.png\nMesh One one.lwo\nMesh Two two.lwo\n", ""},
        {"Mesh a_lwo c.lwo\nSkeleton Guy guy.lws\n", ""},
        {"Mesh a_lwo A.lwo\nMesh art_a_lwo Art\\a.lwo\nSkeleton Guy guy.lws\nSkeleton Other other.lws\nSkeleton "
         "Third third.lws\n",
         ""},
        {"Skeleton Guy guy.lws\nSkeleton Other other.lws\nSkeleton Third third.lws\n",
         "a.rhu(4) : warning : " + objects},
    };
    for (const auto& c : cases) {
        unlink((Folder + "/a.zel").c_str());
        const CommandResult run = Convert(c.script);
        EXPECT_EQ(run.exitCode, 0) << c.script << run.output;
        int warnings = 0;
        for (size_t at = run.output.find(": warning :"); at != std::string::npos;
             at = run.output.find(": warning :", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, c.warning.empty() ? 0 : 1) << c.script << run.output;
        EXPECT_NE(run.output.find(c.warning), std::string::npos) << c.script << run.output;
        EXPECT_EQ(run.output.find("error"), std::string::npos) << c.script << run.output;
        struct stat written;
        EXPECT_EQ(stat((Folder + "/a.zel").c_str(), &written), 0) << c.script;
    }
    // The skeleton of the last script whose meshes its own scene made.
    CommandResult check = Check("Guy", "guy_lws", "guy.lws");
    EXPECT_EQ(check.exitCode, 0) << check.output;

    // The stand-in is what the scene's nodes show: the object file itself is never read.
    ASSERT_EQ(rename((Folder + "/a.lwo").c_str(), (Folder + "/gone.lwo").c_str()), 0);
    const CommandResult run = Convert("Mesh a_lwo c.lwo\nSkeleton Guy guy.lws\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    check = Check("Guy", "guy_lws", "guy.lws", "STANDIN=a.lwo");
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(SceneImport, NewerAndOlderRealScenesAreRefusedWithTheirVersion)
{
    struct stat info;
    if (stat(Scenes.c_str(), &info) != 0)
        GTEST_SKIP() << "no third-party scenes at " << Scenes;
    int refused = 0;
    if (DIR* dir = opendir(Scenes.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lws") != 0 || name == "move_x_oldformat_6.lws")
                continue;
            SCOPED_TRACE(name);
            const std::string bytes = ReadFileBytes(Scenes + "/" + name);
            const std::string version = bytes.substr(5, 1);
            WriteFileBytes(Folder + "/s.lws", bytes);
            const CommandResult run = Convert("SuperSkeleton S s.lws\n");
            EXPECT_EQ(run.exitCode, 3) << run.output;
            EXPECT_NE(run.output.find("Incorrect Lightwave Scene File version!\nFile is v" + version +
                                      " and we expect v3\ns.lws(2)"),
                      std::string::npos)
                << run.output;
            ++refused;
        }
        closedir(dir);
    }
    EXPECT_EQ(refused, 13);
    // The version 3 scene reads; it has no root object for a skeleton.
    WriteFileBytes(Folder + "/s.lws", ReadFileBytes(Scenes + "/move_x_oldformat_6.lws"));
    const CommandResult run = Convert("SuperSkeleton S s.lws\n");
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("Error: s.lws : No root object specified."), std::string::npos) << run.output;
}

TEST_F(SceneImport, DamagedScenesAreRefusedNamingTheFileAndLeaveThePreviousOutput)
{
    const std::string good = HandScene();
    WriteFileBytes(Folder + "/guy.lws", good);
    ASSERT_EQ(Convert("Skeleton Guy guy.lws\n").exitCode, 0);
    const std::string before = ReadFileBytes(Folder + "/a.zel");

    auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    std::string many = "LWSC\n3\nLastFrame 2\nAddNullObject root\n" + Motion({}) + "ShadowOptions 7\n";
    many += Object("load", "a.lwo", 0, {});
    for (int i = 0; i < 32; ++i)
        many += Object("load", "c.lwo", 1, {});
    // The object that a ring of parents comes back to is named, with its ParentItem's line.
    const std::string ownParent =
        "a.rhu(2) : Error: guy.lws : Object __body2 is its own parent.\nguy.lws(" +
        std::to_string(1 + std::count(good.begin(), good.begin() + good.find("ParentItem 10000000"), '\n')) + ")\n";
    const struct {
        const char* what;
        std::string scene;
        std::string message;
    } cases[] = {
        {"cut in an envelope", good.substr(0, good.find("Key 3 1.2") + 6), "Unexpected end of file"},
        {"a word for a number", replace("Key 3 1.2 3", "Key three 1.2 3"),
         "Expected a number for a key value, found \"three\".\nguy.lws(16)"},
        {"ten channels", replace("NumChannels 9", "NumChannels 10"),
         "Expected Motion Path to always contain precicely 9 channels of data.\nguy.lws(11)"},
        {"parented to a light", replace("ParentItem 10000000", "ParentItem 20000000"),
         "RHU doesn't understand objects parented to a light."},
        {"no root", replace("AddNullObject root_3_9", "AddNullObject base"), "No root object specified."},
        {"two objects under the root",
         replace("ParentItem 10000001\nObjectMotion", "ParentItem 10000000\nObjectMotion"),
         "Root object has invalid # of child objects.\nExpected 1 but got 2."},
        {"its own parent", replace("ParentItem 10000000", "ParentItem 10000001"), ownParent},
        // A null is an attach point of the skeleton: neither it nor the meshes below it have a
        // channel.
        {"a null under the root", replace("LoadObjectLayer 1 Art/Guy/body2.lwo", "AddNullObject body2"),
         "a.rhu(2) : Mask values bad in index calc - \nthis is a tool error you need to tell Velk about right away\n"
         "Object __body2__c moves in the animation but has no channel in the skeleton"},
        {"keys out of order", replace("Key 0.2 1.2 0", "Key 0.2 0.3 0"), "Key times must grow from key to key"},
        {"channel past the motion", replace("Channel 8", "Channel 9"), "Channel 9 is outside"},
        {"a very long word for a number",
         replace("LoadObjectLayer 1 c.lwo", "LoadObjectLayer " + std::string(100000, '7') + " c.lwo"),
         "Expected a whole number for the layer number"},
        {"not a scene", "FORM\n", "does not start with LWSC"},
        {"33 animated objects", many, "Skeleton Node Mask bit overflow - cannot have more than 32 channels of anim"},
        {"a mesh that is missing", replace("c.lwo", "gone.lwo"), "gone.lwo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(Folder + "/guy.lws", c.scene);
        const CommandResult run = Convert("Skeleton Guy guy.lws\n");
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(ReadFileBytes(Folder + "/a.zel"), before);
    }
    const CommandResult missing = Convert("Skeleton Guy nowhere.lws\n");
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.output.find("Couldn't open file, 'nowhere.lws'."), std::string::npos) << missing.output;
}

// Every object's name starts with its parent's, so a chain's names grow with the square of its
// depth. A chain at the depth limit converts within a bounded heap; a deeper one (20,000 nulls
// took gigabytes) is refused, naming the scene and the line, without first taking that memory.
TEST_F(SceneImport, DeepChainsConvertInBoundedMemoryOrAreRefusedNamingTheLine)
{
    auto chain = [&](int nulls, int* refusedLine) {
        std::string text = "LWSC\n3\nLastFrame 2\nAddNullObject root\n" + Motion({}) + "ShadowOptions 7\n";
        text += Object("load", "a.lwo", 0, {});
        for (int i = 0; i < nulls; ++i) {
            // Object 0 is the root at depth 1, so null i is at depth i + 3.
            if (i + 3 == 257)
                *refusedLine = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 2;
            text += Object("null", "link" + std::to_string(i), i + 1, {{0, {"0.1 0 0"}}});
        }
        return text;
    };
    // The sanitizer's own bookkeeping does not fit in the data limit: there the bound is left to
    // the normal build's run, and the refusal is still checked.
#ifdef __SANITIZE_ADDRESS__
    const std::string limit;
#else
    const std::string limit = "ulimit -d 524288 && ";
#endif
    auto bounded = [&]() {
        WriteFileBytes(Folder + "/a.rhu", "NoCompression\nSkeleton Chain chain.lws\n");
        return mgtest::RunCommand("cd '" + Folder + "' && " + limit + "timeout 300 " MG_BINARY_DIR "/bin/wexlorn 2>&1");
    };
    int line = 0;
    WriteFileBytes(Folder + "/chain.lws", chain(254, &line));
    CommandResult run = bounded();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_GT(ReadFileBytes(Folder + "/a.zel").size(), 254u * 16u); // an attach point record per null

    WriteFileBytes(Folder + "/chain.lws", chain(20000, &line));
    run = bounded();
    EXPECT_EQ(run.exitCode, 3) << run.output;
    const std::string message =
        "link254 is nested 257 deep; a scene's objects nest at most 256 deep.\nchain.lws(" + std::to_string(line) + ")";
    EXPECT_NE(run.output.find(message), std::string::npos) << run.output.substr(0, 2000);
    struct stat status;
    EXPECT_NE(stat((Folder + "/a.zel.temp").c_str(), &status), 0);
}

} // namespace
