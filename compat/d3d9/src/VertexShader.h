#pragma once
// A vertex shader decoded from its tokens into a flat program that runs one vertex at a time
// over a register file of float4 values.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "ComObject.h"

namespace d3d9sw {

// Register file layout: inputs, temporaries, outputs, then the constants.
namespace reg {
constexpr int kInputs = 0;
constexpr int kTemps = 16;
constexpr int kPosition = 28;
constexpr int kFog = 29;
constexpr int kPointSize = 30;
constexpr int kColours = 31;   // oD0, oD1
constexpr int kTexCoords = 33; // oT0..oT7
constexpr int kConsts = 41;
constexpr int kConstCount = 256;
constexpr int kFileSize = kConsts + kConstCount;
} // namespace reg

struct ShaderInput {
    uint8_t usage, usageIndex, reg;
};

class VertexShader : public ComObject<IDirect3DVertexShader9> {
public:
    // Null when the tokens are not a well-formed vs_1_1 program of this device.
    static VertexShader* Create(IDirect3DDevice9* device, const DWORD* tokens);

    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;

    const std::vector<ShaderInput>& Inputs() const { return inputs_; }
    bool WritesFog() const { return writesFog_; }
    // Bit i set when oTi is written.
    uint32_t TexCoordOutputs() const { return texCoordOutputs_; }
    // A register's value before the program runs: inputs (0, 0, 0, 1), colour outputs white,
    // fog 1, the rest zero.
    static void Default(int reg, float value[4]);

    // Copies the device constants and the program's own definitions into a register file.
    void LoadConstants(float (*file)[4], const float (*deviceConstants)[4]) const;

private:
    struct Source {
        uint16_t reg;
        uint8_t swizzle[4];
        bool negate;
        bool plain; // the register as it is: no swizzle, no negation
    };
    struct Operation {
        uint16_t opcode;
        uint16_t dest;
        uint8_t mask;
        uint8_t sources;
        Source source[3];
    };

public:
    // Operations as a draw runs them, with the constant registers they read (all of the
    // constants a file must hold) and the registers below the constants whose value one run
    // may hand to the next, which must start from their defaults again before each vertex;
    // each register once.
    struct Program {
        std::vector<Operation> operations;
        std::vector<uint16_t> constantsRead;
        std::vector<uint16_t> reset;
        // What a draw runs once, after loading the constants and before any vertex: operations
        // on constants alone, each into a constant register that the operations then read.
        std::vector<Operation> prologue;
        // Bit r set when the operations read register r (below the constants): inputs not read
        // need no fetching, and other registers not read no value before a run.
        uint64_t registersRead = 0;
    };
    const Program& Whole() const { return whole_; }
    // The program without the operations, and the components, whose results reach none of
    // the output components a draw reads: bit 4 * (r - reg::kPosition) + c of outputs stands
    // for component c of output register r; what it computes from constants alone moves to
    // its prologue. Made once per set of outputs (for the few sets a device's states give), so
    // that a draw pays nothing to find it. A plain move's copy is read from its source instead,
    // and a result that a move only hands to an output is written there at once.
    const Program& For(uint64_t outputs) const;

    // Runs a program's prologue over a file whose constants are loaded.
    static void RunPrologue(const Program& program, float (*file)[4]);
    // Runs a program over a file whose inputs are loaded, after its prologue; outputs start at
    // their defaults.
    static void Run(const Program& program, float (*file)[4]);
    void Run(float (*file)[4]) const { Run(whole_, file); }
    // The same for four vertices at once: file[reg][component] holds the four vertices' values
    // of that component. Each vertex gets the bits Run gives it.
    static void Run4(const Program& program, float (*file)[4][4]);
    void Run4(float (*file)[4][4]) const { Run4(whole_, file); }

private:
    struct Definition {
        int reg;
        float value[4];
    };

    explicit VertexShader(IDirect3DDevice9* device) : device_(device) {}
    bool Decode(const DWORD* tokens);
    bool DecodeRegister(uint32_t token, bool destination, uint16_t& reg) const;
    void Add(uint16_t opcode, uint16_t dest, uint8_t mask, const Source* sources, int count);
    static void Complete(Program& program);
    void Fold(Program& program) const;
    static void Forward(Program& program);
    static void Execute(const std::vector<Operation>& operations, float (*file)[4]);
    Program Reduce(uint64_t outputs) const;
    static bool Evaluate(uint16_t opcode, const float* a, const float* b, const float* c, float r[4]);
    static bool EvaluateLanes(const Operation& op, const __m128* a, const __m128* b, const __m128* c, __m128* r);

    IDirect3DDevice9* device_;
    std::vector<ShaderInput> inputs_;
    std::vector<Definition> definitions_;
    Program whole_;
    // Reduced programs by the outputs they keep; never more than kMostReduced, nor removed,
    // so that a program handed out stays valid as long as the shader.
    static constexpr size_t kMostReduced = 8;
    mutable std::vector<std::pair<uint64_t, std::unique_ptr<Program>>> reduced_;
    bool writesFog_ = false;
    uint32_t texCoordOutputs_ = 0;
};

} // namespace d3d9sw
