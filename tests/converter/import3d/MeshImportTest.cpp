// The Mesh command end to end: wexlorn converts the real LightWave models of the third-party
// test data, an independent Python reader decodes every strip of what it wrote and compares it
// with the source polygons and with what the Open Asset Import Library reads from the same
// files; models the import refuses are refused with its message; damaged models are refused
// with the file and place named and never misread, and leave the previous output intact.
#include "../../support/FileBytes.h"
#include "../../support/TestScratch.h"
#include "../../support/RunCommand.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using mgtest::CommandResult;
using mgtest::ReadFileBytes;
using mgtest::WriteFileBytes;

namespace {

const std::string Models = MG_TESTDATA_DIR "/lightwave/lwo2";
const std::string Oracle = MG_TESTS_DIR "/converter/import3d/mesh_oracle.py";

std::string Scratch() { return mgtest::NewScratchFolder("mesh_"); }

std::vector<std::string> ModelNames()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(Models.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lwo") == 0)
                names.push_back(name.substr(0, name.size() - 4));
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The surfaces named "Default" that most of the models carry are refused by the import; the
// same model with that surface renamed (same length, so every chunk size holds) goes through.
std::string RenameDefault(std::string bytes)
{
    const std::string from("Default\0", 8), to("Surface\0", 8);
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 8))
        bytes.replace(at, 8, to);
    return bytes;
}

std::string BigEndian(uint32_t value) { return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)}; }

uint32_t BigEndianAt(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k)
        value = value << 8 | uint8_t(bytes[at + k]);
    return value;
}

// An object's colour maps given per polygon corner ("VMAD" chunks of type "RGB " or "RGBA"): left
// out, or given another map's name; the rest of the file as it was, its sizes made right.
std::string WithCornerColourMaps(const std::string& bytes, const char* renamed)
{
    std::string kept = bytes.substr(0, 12);
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = BigEndianAt(bytes, at + 4);
        const size_t next = std::min(bytes.size(), at + 8 + size + (size & 1));
        const std::string chunk = bytes.substr(at, next - at);
        at = next;
        const bool colours = chunk.compare(8, 4, "RGB ") == 0 || chunk.compare(8, 4, "RGBA") == 0;
        if (chunk.compare(0, 4, "VMAD") != 0 || !colours) {
            kept += chunk;
            continue;
        }
        if (!renamed)
            continue;
        // Type and dimension, the name (zero-ended, padded to an even length), the entries.
        const size_t nameEnd = chunk.find('\0', 14) + 1;
        const size_t entries = nameEnd + (nameEnd - 14) % 2;
        std::string name = std::string(renamed) + '\0';
        name.resize(name.size() + name.size() % 2, '\0');
        const std::string data = chunk.substr(8, 6) + name + chunk.substr(entries, 8 + size - entries);
        kept += "VMAD" + BigEndian(uint32_t(data.size())) + data + std::string(data.size() % 2, '\0');
    }
    return kept.substr(0, 4) + BigEndian(uint32_t(kept.size() - 8)) + kept.substr(8);
}

std::string LabelOf(const std::string& name)
{
    std::string label = "m_" + name;
    for (char& c : label)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return label;
}

class MeshImport : public testing::Test {
protected:
    void SetUp() override
    {
        struct stat info;
        if (stat(Models.c_str(), &info) != 0)
            GTEST_SKIP() << "no third-party models at " << Models;
    }

    // Converts one model (given as its bytes) in a folder of its own.
    CommandResult Convert(const std::string& folder, const std::string& name, const std::string& bytes)
    {
        mkdir(folder.c_str(), 0755);
        WriteFileBytes(folder + "/" + name + ".lwo", bytes);
        WriteFileBytes(folder + "/a.rhu", "NoCompression\nMesh " + LabelOf(name) + " " + name + ".lwo\n");
        return mgtest::RunCommand("cd '" + folder + "' && timeout 120 " MG_BINARY_DIR "/bin/wexlorn 2>&1");
    }

    std::string Folder = Scratch();
};

// What the import makes of each model, as written and with its "Default" surface renamed.
const char* ExpectedRefusal(const std::string& model, bool renamed)
{
    static const std::map<std::string, const char*> asWritten = {
        {"boxuv", nullptr},
        {"uvtest", nullptr},
        {"Subdivision", "RHU only understands FACE polygons."},
        {"concave_polygon", "Cannot find parent surface...\ntest_Smoothing parented to test"},
    };
    static const std::map<std::string, const char*> withRenamed = {
        {"Subdivision", "RHU only understands FACE polygons."},
        {"concave_polygon", "Cannot find parent surface..."},
        // Every layer has a name of its own, so none is level of detail 0: the message names them.
        {"hierarchy", "Expected to find layer data (LOD_0) for some geometry!\nMESH: m_hierarchy\nThe model's "
                      "layers are named CHILDOFROOT0, CHILDOFROOT1, GRANDCHILDOFROOT0, ROOTOFHIERARCHY (compared in "
                      "upper case); a mesh is drawn from its layers named LOD_0, LOD_1, ... (LOD_0 the most "
                      "detailed), and an unnamed first layer counts as LOD_0: rename the layer that holds the model "
                      "to LOD_0, or clear its name, in the modeller.\n"},
        {"hierarchy_smoothed", "Expected to find layer data (LOD_0) for some geometry!\nMESH: m_hierarchy_smoothed\n"
                               "The model's layers are named CHILDOFROOT0, CHILDOFROOT1, GRANDCHILDOFROOT0"},
    };
    const auto& table = renamed ? withRenamed : asWritten;
    const auto found = table.find(model);
    if (found != table.end())
        return found->second;
    return renamed ? nullptr : "Surface named \"Default\" is a bad thing";
}

TEST_F(MeshImport, RealModelsAgreeWithTheSourceAndWithAssimpOrAreRefusedWithTheirMessage)
{
    const std::vector<std::string> names = ModelNames();
    ASSERT_GE(names.size(), 30u);
    int converted = 0;
    for (const std::string& name : names) {
        for (bool renamed : {false, true}) {
            SCOPED_TRACE(name + (renamed ? " (Default renamed)" : ""));
            std::string bytes = ReadFileBytes(Models + "/" + name + ".lwo");
            if (renamed)
                bytes = RenameDefault(bytes);
            const std::string folder = Folder + "/" + name + (renamed ? "_r" : "");
            const CommandResult run = Convert(folder, name, bytes);
            if (const char* refusal = ExpectedRefusal(name, renamed)) {
                EXPECT_EQ(run.exitCode, 3) << run.output;
                EXPECT_NE(run.output.find(refusal), std::string::npos) << run.output;
                continue;
            }
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const CommandResult check =
                mgtest::RunCommand(MG_PYTHON " " + Oracle + " '" + folder + "/a.zel' " + LabelOf(name) + " '" + folder +
                                   "/" + name + ".lwo' --assimp 2>&1");
            EXPECT_EQ(check.exitCode, 0) << check.output;
            EXPECT_NE(check.output.find("\"assimp\""), std::string::npos) << check.output;
            ++converted;
        }
    }
    EXPECT_GE(converted, 25);
}

// Vertex colours of real models (a map of each type, colours per point, a surface naming its map
// after the map's type as modelling tools write it): converted with colour vertices, every
// written corner holds the colour the independent reader works out from the file, and many are
// not white. A mesh made after "ColorVerts=Off" has plain vertices again. Colours given per
// polygon corner are passed over: the model converts to the same bytes as without them, so no
// corner gets a vertex of its own for them, with colour vertices or without. A surface that names
// a map the object does not have is warned about, naming file and surface.
TEST_F(MeshImport, VertexColoursOfRealModelsReachTheColourVertices)
{
    const std::string folder = Folder + "/colours";
    mkdir(folder.c_str(), 0755);
    for (const char* name : {"UglyVertexColors", "box_2vc_1unused"})
        WriteFileBytes(folder + "/" + name + ".lwo", RenameDefault(ReadFileBytes(Models + "/" + name + ".lwo")));
    WriteFileBytes(folder + "/a.rhu", "NoCompression\nMeshformat ColorVerts\nMesh Ugly UglyVertexColors.lwo\n"
                                      "Mesh Box box_2vc_1unused.lwo\nMeshformat ColorVerts=Off\n"
                                      "Mesh Plain box_2vc_1unused.lwo\n");
    CommandResult run = mgtest::RunCommand("cd '" + folder + "' && timeout 120 " MG_BINARY_DIR "/bin/wexlorn 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("vertex colours"), std::string::npos) << run.output;
    // The engine draws no colour vertices, so turning them on is warned about where it happens.
    EXPECT_NE(run.output.find("a.rhu(2) : warning : meshes converted after this line get colour vertices"),
              std::string::npos)
        << run.output;
    auto colours = [&](const char* label, const char* model) {
        return mgtest::RunCommand(MG_PYTHON " " + Oracle + " '" + folder + "/a.zel' " + label + " '" + folder + "/" +
                                  model + ".lwo' --colours 2>&1");
    };
    for (const auto& mesh : {std::make_pair("Ugly", "UglyVertexColors"), std::make_pair("Box", "box_2vc_1unused")}) {
        SCOPED_TRACE(mesh.first);
        const CommandResult check = colours(mesh.first, mesh.second);
        ASSERT_EQ(check.exitCode, 0) << check.output;
        const size_t at = check.output.find("\"coloured_corners\": ");
        ASSERT_NE(at, std::string::npos) << check.output;
        EXPECT_GT(atoi(check.output.c_str() + at + 20), 1000) << check.output;
    }
    const CommandResult plain = colours("Plain", "box_2vc_1unused");
    EXPECT_NE(plain.output.find("32-byte vertices, not colour vertices"), std::string::npos) << plain.output;

    // Colours given per polygon corner for the map the box's surface takes, other than its
    // points': the box converts as without them, with colour vertices and without.
    const std::string box = ReadFileBytes(folder + "/box_2vc_1unused.lwo");
    const std::string cornered = WithCornerColourMaps(box, "Vertex Color 0");
    const std::string cornerless = WithCornerColourMaps(box, nullptr);
    ASSERT_GT(cornered.size(), cornerless.size());
    const std::string boxScript = "NoCompression\nMeshformat ColorVerts\nMesh Box box.lwo\n"
                                  "Meshformat ColorVerts=Off\nMesh Plain box.lwo\n";
    std::string written[2];
    for (int with = 0; with < 2; ++with) {
        const std::string here = Folder + (with ? "/corners" : "/no_corners");
        mkdir(here.c_str(), 0755);
        WriteFileBytes(here + "/box.lwo", with ? cornered : cornerless);
        WriteFileBytes(here + "/a.rhu", boxScript);
        run = mgtest::RunCommand("cd '" + here + "' && timeout 120 " MG_BINARY_DIR "/bin/wexlorn 2>&1");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        written[with] = ReadFileBytes(here + "/a.zel");
    }
    EXPECT_TRUE(written[0] == written[1]) << "colours given per polygon corner changed the box: " << written[0].size()
                                          << " bytes without them, " << written[1].size() << " with them";

    // The same surface naming a map the object lacks (one letter changed, sizes kept).
    std::string bytes = ReadFileBytes(folder + "/box_2vc_1unused.lwo");
    const std::string named("RGB Vertex Color 0");
    ASSERT_NE(bytes.find(named), std::string::npos);
    bytes.replace(bytes.find(named), named.size(), "RGB Vertex Color 9");
    WriteFileBytes(folder + "/box_2vc_1unused.lwo", bytes);
    run = mgtest::RunCommand("cd '" + folder + "' && timeout 120 " MG_BINARY_DIR "/bin/wexlorn 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("a.rhu(4) : warning : box_2vc_1unused.lwo: surface Surface takes its vertex colours "
                              "from the map \"Vertex Color 9\", which the object does not have; the surface is left "
                              "without vertex colours\n"),
              std::string::npos)
        << run.output;
    const CommandResult white = colours("Box", "box_2vc_1unused");
    EXPECT_EQ(white.exitCode, 0) << white.output;
    EXPECT_NE(white.output.find("\"coloured_corners\": 0}"), std::string::npos) << white.output;
}

// Image clips are found beside the object when their own path leads nowhere and become
// textures written with the mesh (the 512 x 512 image in the default 16 bits, or in the format
// of a Texture statement of the same label made before, which the mesh then uses); a clip that
// cannot be found is reported with the object that names it, and the conversion goes on.
TEST_F(MeshImport, ImageClipsAreLookedUpBesideTheObjectAndMissingOnesReported)
{
    const std::string folder = Folder + "/clips";
    mkdir(folder.c_str(), 0755);
    WriteFileBytes(folder + "/boxuv.png", ReadFileBytes(Models + "/boxuv.png"));
    CommandResult run = Convert(folder, "boxuv", ReadFileBytes(Models + "/boxuv.lwo"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("not found"), std::string::npos) << run.output;
    const size_t image = 512 * 512;
    size_t written = ReadFileBytes(folder + "/a.zel").size();
    EXPECT_GT(written, 2 * image);
    EXPECT_LT(written, 3 * image);

    WriteFileBytes(folder + "/a.rhu", "NoCompression\nPIXELFORMAT NOALPHA=XXXXXXXXrrrrrrrrGGGGGGGGbbbbbbbb\n"
                                      "Texture boxuv_png boxuv.png\nMesh m_boxuv boxuv.lwo\n");
    run = mgtest::RunCommand("cd '" + folder + "' && timeout 120 " MG_BINARY_DIR "/bin/wexlorn 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    written = ReadFileBytes(folder + "/a.zel").size();
    EXPECT_GT(written, 4 * image);
    EXPECT_LT(written, 5 * image);

    const std::string bare = Folder + "/noclip";
    run = Convert(bare, "box_2uv_1unused", RenameDefault(ReadFileBytes(Models + "/box_2uv_1unused.lwo")));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Warned about at the Mesh statement, on the error stream, and counted.
    EXPECT_NE(run.output.find("a.rhu(2) : warning : box_2uv_1unused.lwo: image clip any_texture not found (looked "
                              "for any_texture)\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("wexlorn: 1 warning\n"), std::string::npos) << run.output;
    run = mgtest::RunCommand("cd '" + bare + "' && timeout 120 " MG_BINARY_DIR "/bin/wexlorn 2>/dev/null");
    EXPECT_EQ(run.output.find("any_texture"), std::string::npos) << run.output;
}

// A real model whose surface block sub-chunks are cut short (by make_lwo.py --shorten): one
// whose fields are only logged (AAST, WRAP, WRPW) is read as far as it goes with a warning
// naming the file and the chunk, and the model converts to the same bytes as the whole one; a
// short one whose value is used (IMAG, the colour image's clip) still refuses the model.
TEST_F(MeshImport, ShortSubChunksAreWarnedAboutUnlessTheirValuesAreUsed)
{
    const std::string whole = Folder + "/whole";
    ASSERT_EQ(Convert(whole, "boxuv", ReadFileBytes(Models + "/boxuv.lwo")).exitCode, 0);
    const std::string expected = ReadFileBytes(whole + "/a.zel");
    const struct {
        const char* chunk;
        int length;
        const char* message; // null: converts with a warning
    } cases[] = {
        {"AAST", 2, nullptr},
        {"WRAP", 2, nullptr},
        {"WRPW", 0, nullptr},
        {"IMAG", 0, "Chunk data ends inside a U2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string folder = Folder + "/short_" + c.chunk;
        mkdir(folder.c_str(), 0755);
        const CommandResult made =
            mgtest::RunCommand(MG_PYTHON " " MG_TESTS_DIR "/converter/import3d/make_lwo.py --shorten '" + Models +
                               "/boxuv.lwo' '" + folder + "/cut.lwo' " + c.chunk + " " + std::to_string(c.length));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const CommandResult run = Convert(folder, "boxuv", ReadFileBytes(folder + "/cut.lwo"));
        if (c.message) {
            EXPECT_EQ(run.exitCode, 3) << run.output;
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("boxuv.lwo"), std::string::npos) << run.output;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("warning: boxuv.lwo: offset"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(std::string("chunk SURF/BLOK/") + c.chunk + ": " + std::to_string(c.length) +
                                  " bytes, fewer than its fields"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(ReadFileBytes(folder + "/a.zel"), expected);
    }
}

// Seeded damage of real models: flipped bytes, chunk and sub-chunk sizes past their parents,
// counts and indexes past their chunks, truncation. Every run either converts or ends with
// exit code 3 and a message naming the file; the output written before stays as it was.
TEST_F(MeshImport, DamagedModelsAreRefusedNamingTheFileAndLeaveThePreviousOutput)
{
    const char* const sources[] = {"boxuv", "uvtest", "UglyVertexColors", "box_2vc_1unused", "transparency"};
    std::mt19937 random(36);
    int refused = 0, runs = 0;
    for (const char* source : sources) {
        const std::string original = RenameDefault(ReadFileBytes(Models + "/" + source + ".lwo"));
        for (int round = 0; round < 16; ++round, ++runs) {
            std::string bytes = original;
            const size_t at = 12 + random() % (bytes.size() - 12);
            switch (round % 4) {
            case 0: // a flipped byte
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
                break;
            case 1: // a large big-endian word: chunk sizes, counts and indexes
                for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
                    bytes[at + i] = static_cast<char>(i < 2 ? 0x7F : random());
                break;
            case 2: // truncation
                bytes.resize(at);
                break;
            default: // a short word set high: sub-chunk sizes, vertex counts, VX indexes
                bytes[at] = static_cast<char>(0xFF);
                if (at + 1 < bytes.size())
                    bytes[at + 1] = static_cast<char>(random());
                break;
            }
            SCOPED_TRACE(std::string(source) + " round " + std::to_string(round));
            const std::string folder = Folder + "/damaged_" + std::to_string(runs);
            mkdir(folder.c_str(), 0755);
            const std::string previous = "previous output";
            WriteFileBytes(folder + "/a.zel", previous);
            const CommandResult run = Convert(folder, source, bytes);
            ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.exitCode << "\n" << run.output;
            if (run.exitCode == 3) {
                ++refused;
                EXPECT_EQ(ReadFileBytes(folder + "/a.zel"), previous);
                const bool named = run.output.find(std::string(source) + ".lwo") != std::string::npos ||
                                   run.output.find("MESH: ") != std::string::npos;
                EXPECT_TRUE(named) << run.output;
            }
        }
    }
    EXPECT_GT(refused, runs / 3);
}

// Models of named layers written by make_lwo.py, each layer a cube of half size 1 at its own x,
// so that the x range of a written vertex buffer tells which layer it came from; the
// independent reader's layout of the mesh records is compared whole.
class MeshLayers : public testing::Test {
protected:
    // extra: one more triangle, so that the layer has more vertices than a plain cube.
    static std::string Layer(int number, const std::string& name, double x, int surface, bool extra = false)
    {
        char text[700];
        snprintf(text, sizeof text,
                 "{\"number\": %d, \"name\": \"%s\", \"points\": [[%g,-1,-1],[%g,-1,-1],[%g,1,-1],[%g,1,-1],"
                 "[%g,-1,1],[%g,-1,1],[%g,1,1],[%g,1,1]], \"polys\": [[0,1,2,3],[4,7,6,5],[0,4,5,1],[1,5,6,2],"
                 "[2,6,7,3],[3,7,4,0]%s], \"surf\": [%d,%d,%d,%d,%d,%d%s]}",
                 number, name.c_str(), x - 1, x + 1, x + 1, x - 1, x - 1, x + 1, x + 1, x - 1, extra ? ",[0,1,2]" : "",
                 surface, surface, surface, surface, surface, surface, extra ? ",0" : "");
        return text;
    }

    std::string Folder = Scratch();
};

TEST_F(MeshLayers, RecordsHoldTheLayersTheLodMapKeepsTheFoldedFramesTheWinningCollisionAndOverrides)
{
    const std::string skin = " Skin flags 0C01 texture none detail none specular 0.00 0.00 0.00\n";
    const struct {
        const char* what;
        std::string model;
        const char* script;
        const char* names;
        std::string layout; // or the refusal's message
        bool refused;
    } cases[] = {
        // LOD_10 sorts after LOD_2; LOD_1 has no distance and goes, the next ones take its number;
        // FRAME_1 becomes LOD_0's second vertex frame, FRAME_3 (no FRAME_2) none; of the two
        // collision layers the lower type (NOCOLLISION, 1) is used.
        {"layers",
         "{\"surfaces\": [\"Skin\", \"SphereBound\"], \"layers\": [" + Layer(0, "LOD_0", 0, 0) + "," +
             Layer(1, "LOD_10", 10, 0) + "," + Layer(2, "lod_2", 20, 0) + "," + Layer(3, "LOD_1", 30, 0) + "," +
             Layer(4, "FRAME_1", 100, 0) + "," + Layer(5, "FRAME_3", 300, 0) + "," + Layer(6, "COLLISION", -50, 1) +
             "," + Layer(7, "NOCOLLISION", 50, 1) + "]}",
         "LodMap { 0, 1000 2, 40 3, 80 }\nMesh Layered m.lwo\n", "Skin",
         "sub 0 lod 1000 buffers 3\n  buffer 1 x -1.00 1.00\n  buffer 2 x 99.00 101.00\n  material 0" + skin +
             "sub 1 lod 40 buffers 2\n  buffer 1 x 19.00 21.00\n  material 0" + skin +
             "sub 2 lod 80 buffers 2\n  buffer 1 x 9.00 11.00\n  material 0" + skin +
             "collision x 50.00 y 0.00 flags 1\n",
         false},
        // The surface named like a Material statement becomes its chain: the first texture of a
        // block is an entry's base, the second its detail map, a Specular block an entry of its
        // own with its flag; the surface's specular value reaches the whole chain.
        {"override",
         "{\"surfaces\": [\"Metal\", \"Wood\"], \"specular\": {\"Metal\": 0.5}, \"layers\": [" + Layer(0, "", 0, 0) +
             "]}",
         "Material Metal { Texture MetalBase base.png Texture MetalDetail detail.png\n"
         "  Specular { Texture SpecMask mask.png Texture SpecMap map.png } }\nMesh Layered m.lwo\n",
         "Metal Metal_01 MetalBase MetalDetail SpecMask SpecMap",
         "sub 0 lod 1e+36 buffers 2\n  buffer 1 x -1.00 1.00\n"
         "  material 0 Metal flags 0C01 texture MetalBase detail MetalDetail specular 0.40 0.40 0.40\n"
         "  material 1 Metal_01 flags 0D01 texture SpecMask detail SpecMap specular 0.50 0.50 0.50\n",
         false},
        {"frame of another size",
         "{\"surfaces\": [\"Skin\"], \"layers\": [" + Layer(0, "LOD_0", 0, 0) + "," +
             Layer(1, "FRAME_1", 100, 0, true) + "]}",
         "Mesh Layered m.lwo\n", "",
         "a.rhu(2) : Error:\nAdding vertex frame FRAME_1 and vertlist sizes were different!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Folder + "/" + c.what;
        mkdir(folder.c_str(), 0755);
        WriteFileBytes(folder + "/m.json", c.model);
        CommandResult run = mgtest::RunCommand(MG_PYTHON " " MG_TESTS_DIR "/converter/import3d/make_lwo.py '" + folder +
                                               "/m.lwo' '" + folder + "/m.json' 2>&1");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        run = mgtest::RunCommand("cd '" + folder +
                                 "' && " MG_PYTHON
                                 " -c \"from PIL import Image\nfor i, n in enumerate(['base', 'detail', 'mask', "
                                 "'map']): Image.new('RGB', (8, 8), (40 * i, 80, 160)).save(n + '.png')\" 2>&1");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        WriteFileBytes(folder + "/a.rhu", std::string("NoCompression\n") + c.script);
        run = mgtest::RunCommand("cd '" + folder + "' && timeout 120 " MG_BINARY_DIR "/bin/wexlorn 2>&1");
        if (c.refused) {
            EXPECT_EQ(run.exitCode, 3) << run.output;
            EXPECT_NE(run.output.find(c.layout), std::string::npos) << run.output;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const CommandResult layout = mgtest::RunCommand(MG_PYTHON " " + Oracle + " --layout '" + folder +
                                                        "/a.zel' Layered " + c.names + " 2>&1");
        ASSERT_EQ(layout.exitCode, 0) << layout.output;
        EXPECT_EQ(layout.output, c.layout);
    }
}

} // namespace
