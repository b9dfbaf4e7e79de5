#include "VertexShader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include "ShaderTokens.h"

namespace d3d9sw {

using namespace shader;

namespace {

// The longest program the decoder accepts, in tokens: 128 slots of at most five tokens plus
// declarations and definitions.
constexpr size_t kMaxTokens = 4096;

} // namespace

VertexShader* VertexShader::Create(IDirect3DDevice9* device, const DWORD* tokens)
{
    VertexShader* shader = new VertexShader(device);
    if (!shader->Decode(tokens)) {
        delete shader;
        return nullptr;
    }
    return shader;
}

HRESULT VertexShader::GetDevice(IDirect3DDevice9** ppDevice)
{
    if (!ppDevice || !device_)
        return D3DERR_INVALIDCALL;
    *ppDevice = device_;
    device_->AddRef();
    return D3D_OK;
}

bool VertexShader::DecodeRegister(uint32_t token, bool destination, uint16_t& reg) const
{
    if (!(token & kParameterBit))
        return false;
    uint32_t index = TokenIndex(token);
    switch (TokenType(token)) {
    case kTemp:
        if (index >= uint32_t(kMaxTemps))
            return false;
        reg = uint16_t(reg::kTemps + index);
        return true;
    case kInput:
        if (destination || index >= uint32_t(kMaxInputs))
            return false;
        reg = uint16_t(reg::kInputs + index);
        return true;
    case kConst:
        if (destination || index >= uint32_t(reg::kConstCount))
            return false;
        reg = uint16_t(reg::kConsts + index);
        return true;
    case kRastOut:
        if (!destination || index > 2)
            return false;
        reg = uint16_t(reg::kPosition + index);
        return true;
    case kAttrOut:
        if (!destination || index >= uint32_t(kMaxColourOut))
            return false;
        reg = uint16_t(reg::kColours + index);
        return true;
    case kTexCoordOut:
        if (!destination || index >= uint32_t(kMaxTexCoordOut))
            return false;
        reg = uint16_t(reg::kTexCoords + index);
        return true;
    default:
        return false;
    }
}

void VertexShader::Add(uint16_t opcode, uint16_t dest, uint8_t mask, const Source* sources, int count)
{
    Operation op{};
    op.opcode = opcode;
    op.dest = dest;
    op.mask = mask;
    op.sources = uint8_t(count);
    for (int i = 0; i < count; ++i) {
        op.source[i] = sources[i];
        const uint8_t* w = sources[i].swizzle;
        op.source[i].plain = !sources[i].negate && w[0] == 0 && w[1] == 1 && w[2] == 2 && w[3] == 3;
    }
    whole_.operations.push_back(op);
    if (dest == reg::kFog)
        writesFog_ = true;
    if (dest >= reg::kTexCoords && dest < reg::kTexCoords + kMaxTexCoordOut)
        texCoordOutputs_ |= 1u << (dest - reg::kTexCoords);
}

bool VertexShader::Decode(const DWORD* tokens)
{
    if (!tokens || tokens[0] != kVersion11)
        return false;
    size_t at = 1;
    auto next = [&](uint32_t& token) {
        if (at >= kMaxTokens)
            return false;
        token = tokens[at++];
        return true;
    };
    uint32_t token;
    while (next(token)) {
        uint32_t opcode = token & 0xFFFF;
        if (opcode == kEnd) {
            Complete(whole_);
            return !whole_.operations.empty();
        }
        if (opcode == kComment) {
            at += (token >> 16) & 0x7FFF;
            continue;
        }
        if (opcode == kDcl) {
            uint32_t usage, dest;
            if (!next(usage) || !next(dest) || TokenType(dest) != kInput || TokenIndex(dest) >= uint32_t(kMaxInputs))
                return false;
            inputs_.push_back({uint8_t(usage & 0x1F), uint8_t((usage >> 16) & 0xF), uint8_t(TokenIndex(dest))});
            continue;
        }
        if (opcode == kDef) {
            uint32_t dest;
            Definition def{};
            if (!next(dest) || TokenType(dest) != kConst || TokenIndex(dest) >= uint32_t(reg::kConstCount))
                return false;
            def.reg = reg::kConsts + int(TokenIndex(dest));
            for (float& v : def.value) {
                uint32_t bits;
                if (!next(bits))
                    return false;
                std::memcpy(&v, &bits, 4);
            }
            definitions_.push_back(def);
            continue;
        }
        const OpcodeInfo* info = FindOpcode(opcode);
        if (!info)
            return false;
        if (opcode == kNop)
            continue;
        uint32_t destToken;
        uint16_t dest;
        if (!next(destToken) || !DecodeRegister(destToken, true, dest))
            return false;
        Source sources[3] = {};
        for (int s = 0; s < info->sources; ++s) {
            uint32_t src;
            if (!next(src) || !DecodeRegister(src, false, sources[s].reg))
                return false;
            uint32_t swizzle = TokenSwizzle(src);
            for (int c = 0; c < 4; ++c)
                sources[s].swizzle[c] = uint8_t((swizzle >> (2 * c)) & 3);
            sources[s].negate = (TokenModifier(src) & kNegate) != 0;
        }
        uint8_t mask = uint8_t(TokenMask(destToken));
        // Matrix macros become one dot product per written component.
        int rows = 0, columns = 0;
        switch (opcode) {
        case kM4x4:
            rows = 4;
            columns = 4;
            break;
        case kM4x3:
            rows = 3;
            columns = 4;
            break;
        case kM3x4:
            rows = 4;
            columns = 3;
            break;
        case kM3x3:
            rows = 3;
            columns = 3;
            break;
        case kM3x2:
            rows = 2;
            columns = 3;
            break;
        default:
            break;
        }
        if (rows == 0) {
            Add(uint16_t(opcode), dest, mask, sources, info->sources);
            continue;
        }
        for (int row = 0; row < rows; ++row) {
            Source pair[2] = {sources[0], sources[1]};
            pair[1].reg = uint16_t(pair[1].reg + row);
            if (pair[1].reg >= reg::kFileSize)
                return false;
            Add(columns == 4 ? kDp4 : kDp3, dest, uint8_t(1u << row), pair, 2);
        }
    }
    return false;
}

namespace {

// The components of each source an operation reads to write the components in mask (before
// the swizzle picks them from the register).
uint8_t SourceComponents(uint16_t opcode, uint8_t mask)
{
    switch (opcode) {
    case kMov:
    case kAdd:
    case kSub:
    case kMul:
    case kMad:
    case kMin:
    case kMax:
    case kSlt:
    case kSge:
    case kFrc:
        return mask;
    case kDp3:
        return 0x7;
    case kRcp:
    case kRsq:
    case kExp:
    case kLog:
    case kExpp:
    case kLogp:
        return 0x8;
    default: // dp4, and lit and dst, whose components mix
        return 0xF;
    }
}

} // namespace

// Walks the program backwards with the components still to be read per register: an operation
// keeps the components of its destination that a later one reads (or that are outputs read),
// and those it keeps make its sources' components read. Every operation writes all the
// components it keeps, and the program has no branches, so what is left computes the read
// outputs to the same bits while doing less.
VertexShader::Program VertexShader::Reduce(uint64_t outputs) const
{
    uint8_t live[reg::kConsts] = {};
    for (int r = reg::kPosition; r < reg::kConsts; ++r)
        live[r] = uint8_t((outputs >> (4 * (r - reg::kPosition))) & 0xF);
    std::vector<Operation> kept;
    for (auto op = whole_.operations.rbegin(); op != whole_.operations.rend(); ++op) {
        Operation narrowed = *op;
        narrowed.mask &= live[op->dest];
        if (narrowed.mask == 0)
            continue;
        live[op->dest] &= uint8_t(~narrowed.mask);
        const uint8_t read = SourceComponents(op->opcode, narrowed.mask);
        for (int i = 0; i < op->sources; ++i) {
            const Source& source = op->source[i];
            if (source.reg >= reg::kConsts)
                continue;
            for (int k = 0; k < 4; ++k)
                if (read & (1u << k))
                    live[source.reg] |= uint8_t(1u << source.swizzle[k]);
        }
        kept.push_back(narrowed);
    }
    Program program;
    program.operations.assign(kept.rbegin(), kept.rend());
    Fold(program);
    Forward(program);
    Complete(program);
    return program;
}

namespace {

// Whether any operation from first on reads one of the components of r in mask before writing
// it; a run's last values of a register below the outputs reach nothing.
template <class Operation>
bool ReadLater(const std::vector<Operation>& operations, size_t first, uint16_t r, uint8_t mask)
{
    for (size_t j = first; j < operations.size() && mask; ++j) {
        const Operation& op = operations[j];
        const uint8_t read = SourceComponents(op.opcode, op.mask);
        for (int i = 0; i < op.sources; ++i)
            for (int k = 0; k < 4; ++k)
                if (op.source[i].reg == r && (read & (1u << k)) && (mask & (1u << op.source[i].swizzle[k])))
                    return true;
        if (op.dest == r)
            mask &= uint8_t(~op.mask);
    }
    return false;
}

template <class Source> void SetPlain(Source& s)
{
    const uint8_t* w = s.swizzle;
    s.plain = !s.negate && w[0] == 0 && w[1] == 1 && w[2] == 2 && w[3] == 3;
}

} // namespace

// A move copies bits, swizzled and perhaps negated, and so does reading its source through the
// same swizzle and negation: the operations after a move into a temporary read its source
// instead, up to the first that writes either register, and a move left unread goes. An
// operation whose temporary result the next operation, a plain move, only hands on writes the
// move's destination itself. Every value computed keeps its bits; a run does fewer operations.
void VertexShader::Forward(Program& program)
{
    std::vector<Operation>& ops = program.operations;
    for (size_t i = 0; i < ops.size(); ++i) {
        const Operation move = ops[i];
        const Source from = move.source[0];
        if (move.opcode != kMov || move.dest < reg::kTemps || move.dest >= reg::kPosition || from.reg == move.dest)
            continue;
        for (size_t j = i + 1; j < ops.size(); ++j) {
            Operation& op = ops[j];
            const uint8_t read = SourceComponents(op.opcode, op.mask);
            for (int s = 0; s < op.sources; ++s) {
                Source& source = op.source[s];
                if (source.reg != move.dest)
                    continue;
                bool copied = true;
                for (int k = 0; k < 4; ++k)
                    if ((read & (1u << k)) && !(move.mask & (1u << source.swizzle[k])))
                        copied = false;
                if (!copied)
                    continue;
                Source redirected = from;
                for (int k = 0; k < 4; ++k)
                    redirected.swizzle[k] = from.swizzle[source.swizzle[k]];
                redirected.negate = from.negate != source.negate;
                SetPlain(redirected);
                source = redirected;
            }
            if (op.dest == move.dest || op.dest == from.reg)
                break;
        }
        if (!ReadLater(ops, i + 1, move.dest, move.mask)) {
            ops.erase(ops.begin() + std::ptrdiff_t(i));
            --i;
        }
    }
    for (size_t i = 0; i + 1 < ops.size(); ++i) {
        Operation& op = ops[i];
        const Operation& move = ops[i + 1];
        const Source& from = move.source[0];
        if (move.opcode != kMov || op.dest < reg::kTemps || op.dest >= reg::kPosition || from.reg != op.dest ||
            from.negate || move.mask != op.mask || move.dest == op.dest)
            continue;
        bool straight = true;
        for (int k = 0; k < 4; ++k)
            if ((move.mask & (1u << k)) && from.swizzle[k] != k)
                straight = false;
        if (!straight || ReadLater(ops, i + 2, op.dest, op.mask))
            continue;
        op.dest = move.dest;
        ops.erase(ops.begin() + std::ptrdiff_t(i + 1));
    }
}

// Operations on a draw's constants alone move to the prologue, which a draw runs once: each
// writes a constant register the program never reads, and the operations after it read that
// register for what it wrote. Outputs stay in the program, whose run must write them. A read
// that would mix folded and computed components of one register, or two folded registers,
// leaves the program as it is.
void VertexShader::Fold(Program& program) const
{
    std::vector<uint16_t> spare;
    for (int r = reg::kFileSize - 1; r >= reg::kConsts; --r)
        if (std::find(whole_.constantsRead.begin(), whole_.constantsRead.end(), r) == whole_.constantsRead.end())
            spare.push_back(uint16_t(r));
    // Per component of a register below the constants, the constant register holding its value,
    // or -1 when the register itself does.
    int home[reg::kConsts][4];
    std::fill(&home[0][0], &home[0][0] + reg::kConsts * 4, -1);
    std::vector<Operation> kept, prologue;
    for (Operation op : program.operations) {
        const uint8_t read = SourceComponents(op.opcode, op.mask);
        bool constant = true;
        for (int i = 0; i < op.sources; ++i) {
            Source& source = op.source[i];
            if (source.reg >= reg::kConsts)
                continue;
            const int from = home[source.reg][source.swizzle[__builtin_ctz(read)]];
            for (int k = 0; k < 4; ++k)
                if ((read & (1u << k)) && home[source.reg][source.swizzle[k]] != from)
                    return;
            if (from < 0)
                constant = false;
            else
                source.reg = uint16_t(from);
        }
        if (constant && op.dest < reg::kPosition && !spare.empty()) {
            for (int k = 0; k < 4; ++k)
                if (op.mask & (1u << k))
                    home[op.dest][k] = spare.back();
            op.dest = spare.back();
            spare.pop_back();
            prologue.push_back(op);
            continue;
        }
        for (int k = 0; k < 4; ++k)
            if (op.mask & (1u << k))
                home[op.dest][k] = -1;
        kept.push_back(op);
    }
    program.operations = std::move(kept);
    program.prologue = std::move(prologue);
}

// A register component the program writes and reads before it writes it is the only kind
// whose value one run hands to the next: every operation writes all its components on every
// run, and a component no operation writes keeps its default.
void VertexShader::Complete(Program& program)
{
    uint8_t written[reg::kConsts] = {}, early[reg::kConsts] = {};
    for (const Operation& op : program.operations) {
        const uint8_t read = SourceComponents(op.opcode, op.mask);
        for (int i = 0; i < op.sources; ++i) {
            const Source& source = op.source[i];
            if (source.reg < reg::kConsts)
                program.registersRead |= uint64_t(1) << source.reg;
            if (source.reg >= reg::kConsts) {
                if (std::find(program.constantsRead.begin(), program.constantsRead.end(), source.reg) ==
                    program.constantsRead.end())
                    program.constantsRead.push_back(source.reg);
                continue;
            }
            for (int k = 0; k < 4; ++k)
                if (read & (1u << k))
                    early[source.reg] |= uint8_t((1u << source.swizzle[k]) & ~written[source.reg]);
        }
        written[op.dest] |= op.mask;
    }
    for (int r = 0; r < reg::kConsts; ++r)
        if (early[r] & written[r])
            program.reset.push_back(uint16_t(r));
}

const VertexShader::Program& VertexShader::For(uint64_t outputs) const
{
    for (const auto& entry : reduced_)
        if (entry.first == outputs)
            return *entry.second;
    if (reduced_.size() == kMostReduced)
        return whole_;
    reduced_.emplace_back(outputs, std::make_unique<Program>(Reduce(outputs)));
    return *reduced_.back().second;
}

void VertexShader::Default(int reg, float value[4])
{
    const bool white = reg == reg::kColours || reg == reg::kColours + 1;
    value[0] = white || reg == reg::kFog ? 1.0f : 0.0f;
    value[1] = value[2] = white ? 1.0f : 0.0f;
    value[3] = white || reg < reg::kTemps ? 1.0f : 0.0f;
}

void VertexShader::LoadConstants(float (*file)[4], const float (*deviceConstants)[4]) const
{
    std::memcpy(file[reg::kConsts], deviceConstants, sizeof(float) * 4 * reg::kConstCount);
    for (const Definition& def : definitions_)
        std::memcpy(file[def.reg], def.value, sizeof def.value);
}

namespace {

// A source's four values: the register itself when the source reads it as it is, which most
// do, otherwise a swizzled (and negated) copy in out. Straight-line code: the interpreter runs
// every operation of every vertex, and branches per lane cost more than the copies.
template <class Source> inline const float* Fetch(const float (*file)[4], const Source& s, float out[4])
{
    const float* r = file[s.reg];
    if (s.plain)
        return r;
    out[0] = r[s.swizzle[0]];
    out[1] = r[s.swizzle[1]];
    out[2] = r[s.swizzle[2]];
    out[3] = r[s.swizzle[3]];
    if (s.negate) {
        out[0] = -out[0];
        out[1] = -out[1];
        out[2] = -out[2];
        out[3] = -out[3];
    }
    return out;
}

// A zero gives the largest finite float, not an infinity: shaders normalise with rsq and then
// multiply by the length, and a zero vector must come out as zero (0 * FLT_MAX), not NaN.
float Reciprocal(float x)
{
    if (x == 0.0f)
        return FLT_MAX;
    return x == 1.0f ? 1.0f : 1.0f / x;
}
float ReciprocalSqrt(float x)
{
    x = std::fabs(x);
    if (x == 0.0f)
        return FLT_MAX;
    return x == 1.0f ? 1.0f : 1.0f / std::sqrt(x);
}

} // namespace

// The operations on one vertex's values; false for an opcode the device does not run. Inlined
// into Run, whose every operation of every vertex passes here.
__attribute__((always_inline)) inline bool VertexShader::Evaluate(uint16_t opcode, const float* a, const float* b,
                                                                  const float* c, float r[4])
{
    switch (opcode) {
    case kMov:
        for (int i = 0; i < 4; ++i)
            r[i] = a[i];
        break;
    case kAdd:
        for (int i = 0; i < 4; ++i)
            r[i] = a[i] + b[i];
        break;
    case kSub:
        for (int i = 0; i < 4; ++i)
            r[i] = a[i] - b[i];
        break;
    case kMul:
        for (int i = 0; i < 4; ++i)
            r[i] = a[i] * b[i];
        break;
    case kMad:
        for (int i = 0; i < 4; ++i)
            r[i] = a[i] * b[i] + c[i];
        break;
    case kMin:
        for (int i = 0; i < 4; ++i)
            r[i] = a[i] < b[i] ? a[i] : b[i];
        break;
    case kMax:
        for (int i = 0; i < 4; ++i)
            r[i] = a[i] >= b[i] ? a[i] : b[i];
        break;
    case kSlt:
        for (int i = 0; i < 4; ++i)
            r[i] = a[i] < b[i] ? 1.0f : 0.0f;
        break;
    case kSge:
        for (int i = 0; i < 4; ++i)
            r[i] = a[i] >= b[i] ? 1.0f : 0.0f;
        break;
    case kFrc:
        for (int i = 0; i < 4; ++i)
            r[i] = a[i] - std::floor(a[i]);
        break;
    case kDp3:
        r[0] = r[1] = r[2] = r[3] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        break;
    case kDp4:
        r[0] = r[1] = r[2] = r[3] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        break;
    case kRcp:
        r[0] = r[1] = r[2] = r[3] = Reciprocal(a[3]);
        break;
    case kRsq:
        r[0] = r[1] = r[2] = r[3] = ReciprocalSqrt(a[3]);
        break;
    case kExp:
        r[0] = r[1] = r[2] = r[3] = std::exp2(a[3]);
        break;
    case kLog:
        r[0] = r[1] = r[2] = r[3] = std::log2(std::fabs(a[3]));
        break;
    case kExpp: {
        float whole = std::floor(a[3]);
        r[0] = std::exp2(whole);
        r[1] = a[3] - whole;
        r[2] = std::exp2(a[3]);
        r[3] = 1.0f;
        break;
    }
    case kLogp: {
        float v = std::fabs(a[3]);
        int exponent = 0;
        float mantissa = v > 0.0f ? std::frexp(v, &exponent) * 2.0f : 0.0f;
        r[0] = v > 0.0f ? float(exponent - 1) : -INFINITY;
        r[1] = mantissa;
        r[2] = std::log2(v);
        r[3] = 1.0f;
        break;
    }
    case kLit: {
        float power = std::fmax(-128.0f, std::fmin(128.0f, a[3]));
        r[0] = 1.0f;
        r[1] = std::fmax(a[0], 0.0f);
        r[2] = a[0] > 0.0f ? std::pow(std::fmax(a[1], 0.0f), power) : 0.0f;
        r[3] = 1.0f;
        break;
    }
    case kDst:
        r[0] = 1.0f;
        r[1] = a[1] * b[1];
        r[2] = a[2];
        r[3] = b[3];
        break;
    default:
        return false;
    }
    return true;
}

void VertexShader::Run(const Program& program, float (*file)[4]) { Execute(program.operations, file); }

void VertexShader::RunPrologue(const Program& program, float (*file)[4]) { Execute(program.prologue, file); }

void VertexShader::Execute(const std::vector<Operation>& operations, float (*file)[4])
{
    for (const Operation& op : operations) {
        float sa[4], sb[4], sc[4], r[4];
        const float* a = Fetch(file, op.source[0], sa);
        const float* b = op.sources > 1 ? Fetch(file, op.source[1], sb) : sb;
        const float* c = op.sources > 2 ? Fetch(file, op.source[2], sc) : sc;
        if (!Evaluate(op.opcode, a, b, c, r))
            continue;
        float* dest = file[op.dest];
        if (op.mask == 0xF) {
            std::memcpy(dest, r, sizeof r);
            continue;
        }
        for (int i = 0; i < 4; ++i)
            if (op.mask & (1u << i))
                dest[i] = r[i];
    }
}

namespace {

// A source's components, each the four vertices' values of one lane: the register itself when
// the source reads it as it is, which most do, otherwise a swizzled (and negated) copy in out.
template <class Source>
inline const float (*Fetch4(const float (*file)[4][4], const Source& s, __m128 sign, float (*out)[4]))[4]
{
    const float(*r)[4] = file[s.reg];
    if (s.plain)
        return r;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        const __m128 value = _mm_loadu_ps(r[s.swizzle[k]]);
        _mm_storeu_ps(out[k], s.negate ? _mm_xor_ps(value, sign) : value);
    }
    return out;
}

inline __m128 Lane(const float (*source)[4], int k) { return _mm_loadu_ps(source[k]); }

// The reciprocals' exact cases, lane by lane: 1 where x is 1, FLT_MAX where x is a zero, else
// the value computed.
inline __m128 Exceptions(__m128 x, __m128 value)
{
    const __m128 one = _mm_set1_ps(1.0f), exact = _mm_cmpeq_ps(x, one), zero = _mm_cmpeq_ps(x, _mm_setzero_ps());
    const __m128 special = _mm_or_ps(_mm_and_ps(exact, one), _mm_and_ps(zero, _mm_set1_ps(FLT_MAX)));
    return _mm_or_ps(special, _mm_andnot_ps(_mm_or_ps(exact, zero), value));
}

} // namespace

// Four vertices in the lanes of each component. The common operations are the same IEEE
// operations in the same order as Run's, four lanes at a time, so every lane gets the bits
// Run gives its vertex alone; the rest run Evaluate lane by lane. A software device pays per
// operation decoded and per instruction, and here both are shared by four vertices.
void VertexShader::Run4(const Program& program, float (*file)[4][4])
{
    const __m128 sign = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f);
    for (const Operation& op : program.operations) {
        float sa[4][4], sb[4][4], sc[4][4];
        const float(*a)[4] = Fetch4(file, op.source[0], sign, sa);
        const float(*b)[4] = op.sources > 1 ? Fetch4(file, op.source[1], sign, sb) : sb;
        const float(*c)[4] = op.sources > 2 ? Fetch4(file, op.source[2], sign, sc) : sc;
        const unsigned mask = op.mask;
        float(*dest)[4] = file[op.dest];
        // Component k of the result, stored as soon as made: a component-wise operation reads
        // only component k of a source that reads its register as it is, and other sources
        // are copies, so writing the destination in place changes nothing it still reads.
        auto lanes = [&](auto f) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                if (mask & (1u << k))
                    _mm_storeu_ps(dest[k], f(k));
        };
        switch (op.opcode) {
        case kMov:
            lanes([&](int k) { return Lane(a, k); });
            break;
        case kAdd:
            lanes([&](int k) { return _mm_add_ps(Lane(a, k), Lane(b, k)); });
            break;
        case kSub:
            lanes([&](int k) { return _mm_sub_ps(Lane(a, k), Lane(b, k)); });
            break;
        case kMul:
            lanes([&](int k) { return _mm_mul_ps(Lane(a, k), Lane(b, k)); });
            break;
        case kMad:
            lanes([&](int k) { return _mm_add_ps(_mm_mul_ps(Lane(a, k), Lane(b, k)), Lane(c, k)); });
            break;
        case kMin: // minps gives a < b ? a : b
            lanes([&](int k) { return _mm_min_ps(Lane(a, k), Lane(b, k)); });
            break;
        case kMax: // a >= b ? a : b, which maxps is not for equal zeros
            lanes([&](int k) {
                const __m128 x = Lane(a, k), y = Lane(b, k);
                const __m128 keep = _mm_cmpge_ps(x, y);
                return _mm_or_ps(_mm_and_ps(keep, x), _mm_andnot_ps(keep, y));
            });
            break;
        case kSlt:
            lanes([&](int k) { return _mm_and_ps(_mm_cmplt_ps(Lane(a, k), Lane(b, k)), one); });
            break;
        case kSge:
            lanes([&](int k) { return _mm_and_ps(_mm_cmpge_ps(Lane(a, k), Lane(b, k)), one); });
            break;
        case kDp3: {
            const __m128 sum =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(Lane(a, 0), Lane(b, 0)), _mm_mul_ps(Lane(a, 1), Lane(b, 1))),
                           _mm_mul_ps(Lane(a, 2), Lane(b, 2)));
            lanes([&](int) { return sum; });
            break;
        }
        case kDp4: {
            const __m128 sum = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(Lane(a, 0), Lane(b, 0)), _mm_mul_ps(Lane(a, 1), Lane(b, 1))),
                           _mm_mul_ps(Lane(a, 2), Lane(b, 2))),
                _mm_mul_ps(Lane(a, 3), Lane(b, 3)));
            lanes([&](int) { return sum; });
            break;
        }
        // Reciprocal and ReciprocalSqrt: 1 / x and 1 / sqrt(|x|), both rounded once as the
        // scalar operations round them, but 1 for an x of 1 and FLT_MAX for a zero.
        case kRcp: {
            const __m128 x = Lane(a, 3);
            const __m128 value = Exceptions(x, _mm_div_ps(one, x));
            lanes([&](int) { return value; });
            break;
        }
        case kRsq: {
            const __m128 x = _mm_andnot_ps(sign, Lane(a, 3));
            const __m128 value = Exceptions(x, _mm_div_ps(one, _mm_sqrt_ps(x)));
            lanes([&](int) { return value; });
            break;
        }
        default: {
            __m128 in[3][4], r[4];
            const float(*const sources[3])[4] = {a, b, c};
            for (int i = 0; i < op.sources; ++i)
                for (int k = 0; k < 4; ++k)
                    in[i][k] = Lane(sources[i], k);
            if (!EvaluateLanes(op, in[0], in[1], in[2], r))
                break;
            lanes([&](int k) { return r[k]; });
            break;
        }
        }
    }
}

// Evaluate for each of the four vertices.
bool VertexShader::EvaluateLanes(const Operation& op, const __m128* a, const __m128* b, const __m128* c, __m128* r)
{
    float in[3][4][4], out[4][4];
    const __m128* const sources[3] = {a, b, c};
    for (int s = 0; s < op.sources; ++s)
        for (int k = 0; k < 4; ++k)
            _mm_storeu_ps(in[s][k], sources[s][k]);
    for (int lane = 0; lane < 4; ++lane) {
        float values[3][4] = {};
        for (int s = 0; s < op.sources; ++s)
            for (int k = 0; k < 4; ++k)
                values[s][k] = in[s][k][lane];
        if (!Evaluate(op.opcode, values[0], values[1], values[2], out[lane]))
            return false;
    }
    for (int k = 0; k < 4; ++k)
        r[k] = _mm_setr_ps(out[0][k], out[1][k], out[2][k], out[3][k]);
    return true;
}

} // namespace d3d9sw
