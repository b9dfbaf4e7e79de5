/*
 * A typed constant is held here as a tag (the CRC of a type name), raw bytes in Value and a text
 * in Text. Set reads a text into bytes for the kind the tag names, ToString writes the bytes back
 * out as text, and Write passes bytes or text-named fixups to the writer. Every method first maps
 * the tag to a Kind through a hash table built at compile time. The operators route through
 * Combine to helpers per width. ToString returns one shared buffer, so each result holds only
 * until the next call.
 */
#include "converter/core/ZVariant.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/TextNumbers.h"

#include "core/names/CCRC32.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// String must stay last: StoredTags in TagIndex is sized by it. None stands for a zero or unknown
// tag.
enum class Kind {
    None,
    Bool,
    SChar,
    UChar,
    SShort,
    UShort,
    SLong,
    ULong,
    Int64,
    Float,
    Double,
    Id,
    Crc,
    Pointer,
    Handle,
    Offset,
    String
};

struct TypeName {
    const char* Name;
    Kind KindOf;
    unsigned long Tag;
};

// The tag is computed in the constant evaluation, so the whole TypeNames table is fixed before any
// code runs.
constexpr TypeName Named(const char* name, Kind kind) { return {name, kind, CCRC32::GetCRC(name)}; }

// Every name Set knows; several fold onto one stored kind, whose tag is that of the first
// name listed for it.
constexpr TypeName TypeNames[] = {
    Named("bool", Kind::Bool),
    Named("signed char", Kind::SChar),
    Named("char", Kind::SChar),
    Named("unsigned char", Kind::UChar),
    Named("signed short", Kind::SShort),
    Named("short", Kind::SShort),
    Named("unsigned short", Kind::UShort),
    Named("signed long", Kind::SLong),
    Named("int", Kind::SLong),
    Named("signed", Kind::SLong),
    Named("long", Kind::SLong),
    Named("signed int", Kind::SLong),
    Named("unsigned long", Kind::ULong),
    Named("unsigned", Kind::ULong),
    Named("unsigned int", Kind::ULong),
    Named("__int64", Kind::Int64),
    Named("float", Kind::Float),
    Named("double", Kind::Double),
    Named("id", Kind::Id),
    Named("CCRC32", Kind::Crc),
    Named("pointer", Kind::Pointer),
    Named("CZelHandle", Kind::Handle),
    Named("offset", Kind::Offset),
    Named("string", Kind::String),
};

// Every value set, copied or written looks its tag up, several times over: through a small
// hash of the tags instead of a walk over the names. The first name listed of a tag wins, as
// in the list. Made at compile time, so that a lookup asks no guard whether it is made yet.
class TagIndex {
public:
    // Linear probing keeps the first name of each tag, and StoredTags keeps the first tag of each
    // kind. For example, "int" maps to SLong, but StoredTags[SLong] is the tag of "signed long",
    // listed before it.
    constexpr TagIndex()
    {
        for (const TypeName& n : TypeNames) {
            size_t slot = n.Tag % Slots;
            while (Entries[slot] && Entries[slot]->Tag != n.Tag)
                slot = (slot + 1) % Slots;
            if (!Entries[slot])
                Entries[slot] = &n;
            const size_t kind = static_cast<size_t>(n.KindOf);
            if (!StoredTags[kind])
                StoredTags[kind] = n.Tag;
        }
    }
    // The probe stops at the first empty slot. 24 names fill at most 24 of the 64 slots, so an
    // empty slot is always reached.
    const TypeName* Find(unsigned long tag) const
    {
        for (size_t slot = tag % Slots; Entries[slot]; slot = (slot + 1) % Slots)
            if (Entries[slot]->Tag == tag)
                return Entries[slot];
        return nullptr;
    }
    unsigned long StoredTag(Kind kind) const { return StoredTags[static_cast<size_t>(kind)]; }

private:
    static const size_t Slots = 64; // more than twice the names, so a miss ends soon
    const TypeName* Entries[Slots] = {};
    unsigned long StoredTags[static_cast<size_t>(Kind::String) + 1] = {};
};

constexpr TagIndex TagTable;

const TagIndex& Tags() { return TagTable; }

const TypeName* FindByTag(unsigned long tag) { return Tags().Find(tag); }

// A zero tag counts as None without a lookup, and so does any tag not in the list.
Kind KindOfTag(unsigned long tag)
{
    const TypeName* found = tag ? FindByTag(tag) : nullptr;
    return found ? found->KindOf : Kind::None;
}

unsigned long StoredTag(Kind kind) { return Tags().StoredTag(kind); }

// Only the first two characters are checked, so a sign before "0x" keeps the text decimal.
bool IsHex(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// Hexadecimal texts are unsigned; both saturate at the 32-bit limits.
long ReadSigned(const char* text)
{
    return IsHex(text) ? static_cast<long>(TargetStrtoul(text + 2, nullptr, 16)) : TargetStrtol(text, nullptr, 10);
}

unsigned long ReadUnsigned(const char* text)
{
    return IsHex(text) ? TargetStrtoul(text + 2, nullptr, 16) : TargetStrtoul(text, nullptr, 10);
}

// The Crc case needs this to tell a written zero from a name, since a name also reads as 0. Only
// these four exact spellings count: "0x0" is not one, so it gets hashed as a name.
bool IsZeroSpelling(const char* text)
{
    return !strcmp(text, "0") || !strcmp(text, "0x00") || !strcmp(text, "0x0000") || !strcmp(text, "0x00000000");
}

// Integer classes for arithmetic: width in bytes and signedness.
int IntegerWidth(Kind kind)
{
    // 0 means the kind is not a 1-, 2- or 4-byte integer. Bool and Int64 also give 0, so Combine
    // sends them down other paths.
    switch (kind) {
    case Kind::SChar:
    case Kind::UChar:
        return 1;
    case Kind::SShort:
    case Kind::UShort:
        return 2;
    case Kind::SLong:
    case Kind::ULong:
        return 4;
    default:
        return 0;
    }
}

bool IsSigned(Kind kind) { return kind == Kind::SChar || kind == Kind::SShort || kind == Kind::SLong; }

// Sign-extends by shifting the low bytes to the top and back. Width 1 with byte 0xFF: shift 24
// gives 0xFF000000, which is -1 as int32, and -1 after the shift back. Unsigned reads stay
// zero-extended, at 255.
int64_t ReadInteger(const unsigned char* bytes, int width, bool isSigned)
{
    uint32_t raw = 0;
    memcpy(&raw, bytes, width);
    if (!isSigned)
        return raw;
    const int shift = 32 - 8 * width;
    return static_cast<int32_t>(raw << shift) >> shift;
}

// Every ToString result lives here. A caller that keeps two results at once sees only the later
// one in both.
char SharedText[65536];

} // namespace

// True only for these exact texts; "null" or "0x0" do not match.
bool NamesNoLabel(const char* text)
{
    static const char* const Spellings[] = {"", "NULL", "0"};
    for (const char* spelling : Spellings)
        if (!strcmp(text, spelling))
            return true;
    return false;
}

// Set runs with a null text so the tag and size are fixed. The float's bytes then replace the
// parsed zero, and Text is regenerated with "%f", so 1.5f gets the text "1.500000".
ZVariant::ZVariant(float value)
{
    Set("float", nullptr);
    memcpy(Value, &value, sizeof(value));
    Text = ToString();
}

// The tag ends up as that of "signed short", the first name of its kind; -3 gets the text "-3".
ZVariant::ZVariant(short value)
{
    Set("signed short", nullptr);
    memcpy(Value, &value, sizeof(value));
    Text = ToString();
}

// These kinds carry their meaning in Text, not Value: operator== compares their texts and Write
// emits fixups named by them.
bool ZVariant::IsReferenceKind() const
{
    const Kind kind = KindOfTag(Tag);
    return kind == Kind::Pointer || kind == Kind::Handle || kind == Kind::Offset || kind == Kind::String;
}

// A null type name keeps the current tag, which lets Assign re-read a text as the existing kind. A
// null text stands for "0". A zero or unknown tag bails.
void ZVariant::Set(const char* typeName, const char* text)
{
    if (typeName)
        Tag = CCRC32::GetCRC(typeName);
    Text = text ? text : "0";
    const char* t = Text.c_str();
    const Kind kind = KindOfTag(Tag);
    auto store = [this](const void* bytes, unsigned long size) {
        Size = size;
        memcpy(Value, bytes, size);
    };
    switch (kind) {
    case Kind::Bool: {
        // Read only as decimal: "0x1" stops at the 'x', reads 0 and gives false.
        unsigned char v = strtol(t, nullptr, 10) != 0;
        store(&v, 1);
        break;
    }
    case Kind::SChar:
    case Kind::UChar: {
        // Read signed and then truncated, so "255" and "-1" both store 0xFF; unsigned kinds go
        // through the same reader.
        unsigned char v = static_cast<unsigned char>(ReadSigned(t));
        store(&v, 1);
        break;
    }
    case Kind::SShort:
    case Kind::UShort: {
        unsigned short v = static_cast<unsigned short>(ReadSigned(t));
        store(&v, 2);
        break;
    }
    case Kind::SLong: {
        long v = ReadSigned(t);
        store(&v, 4);
        break;
    }
    case Kind::ULong: {
        unsigned long v = ReadUnsigned(t);
        store(&v, 4);
        break;
    }
    case Kind::Int64: {
        // Decimal only: a hexadecimal text reads as 0.
        long long v = strtoll(t, nullptr, 10);
        store(&v, 8);
        break;
    }
    case Kind::Float: {
        float v = static_cast<float>(strtod(t, nullptr));
        store(&v, 4);
        break;
    }
    case Kind::Double: {
        double v = strtod(t, nullptr);
        store(&v, 8);
        break;
    }
    case Kind::Id: {
        // The text is always hashed, even a number: "5" stores the CRC of "5".
        unsigned long v = CCRC32::GetCRC(t);
        store(&v, 4);
        break;
    }
    case Kind::Crc: {
        // A number stays a number. A text that reads as 0 and is not a zero spelling, such as a
        // bare name, is hashed instead. "12abc" still reads 12.
        unsigned long v = ReadUnsigned(t);
        if (v == 0 && !IsZeroSpelling(t))
            v = CCRC32::GetCRC(t);
        store(&v, 4);
        break;
    }
    case Kind::Pointer:
    case Kind::Handle:
    case Kind::Offset:
        // Only the size is set here, 2 bytes for an offset and 4 for the others; the meaning stays
        // in Text.
        memset(Value, 0, sizeof(Value));
        Size = kind == Kind::Offset ? 2 : 4;
        break;
    case Kind::String:
        memset(Value, 0, sizeof(Value));
        // The size counts the terminating null.
        Size = Text.size() + 1;
        break;
    case Kind::None:
        vbail("ZVariant::Set -> Cannot set variant type of %s\n", typeName ? typeName : "NoType");
    }
    // After a named Set the tag is that kind's first-listed name. Set("unsigned", "0x10") stores
    // 16 under the tag of "unsigned long".
    if (typeName && kind != Kind::None)
        Tag = StoredTag(kind);
}

// The Set with a null text fixes Size for the kind. Exactly that many bytes are then copied over
// the parsed "0".
void ZVariant::SetRaw(const char* typeName, const void* bytes)
{
    Set(typeName, nullptr);
    memcpy(Value, bytes, Size);
    // A name key read from an image has no text of its own; its number stands in for it.
    if (KindOfTag(Tag) == Kind::Crc) {
        char hex[16];
        snprintf(hex, sizeof(hex), "0x%08lX", static_cast<unsigned long>(*this));
        Text = hex;
    }
}

// A null text gives an empty string of size 1.
void ZVariant::SetString(const char* text)
{
    Tag = StoredTag(Kind::String);
    memset(Value, 0, sizeof(Value));
    Text = text ? text : "";
    Size = Text.size() + 1;
}

// All of Value is packed whatever Size says. Text is not packed, so the kinds KeepsText names keep
// their meaning only if Unpack is given the text again.
ZVariant::Packed ZVariant::Pack() const
{
    Packed packed;
    packed.Tag = static_cast<uint32_t>(Tag);
    packed.Size = static_cast<uint32_t>(Size);
    memcpy(packed.Bytes, Value, sizeof(Value));
    return packed;
}

void ZVariant::Unpack(const Packed& packed, const char* text)
{
    Tag = packed.Tag;
    Size = packed.Size;
    memcpy(Value, packed.Bytes, sizeof(Value));
    Text = text ? text : "";
}

bool ZVariant::KeepsText() const { return IsReferenceKind() || KindOfTag(Tag) == Kind::Crc; }

// A typeless target first takes the other's tag and size, so it becomes a plain copy. Id and ULong
// exchange their bytes without re-reading. Any other mismatch re-reads the other's text as the
// target's kind.
ZVariant& ZVariant::Assign(const ZVariant& other)
{
    if (Tag == 0) {
        Tag = other.Tag;
        Size = other.Size;
    }
    const Kind target = KindOfTag(Tag);
    const Kind source = KindOfTag(other.Tag);
    if (Tag == other.Tag) {
        memcpy(Value, other.Value, Size <= sizeof(Value) ? Size : sizeof(Value));
        Text = other.Text;
        // A string's size is its text's: copying only the target's old size would cut it.
        if (target == Kind::String)
            Size = Text.size() + 1;
        return *this;
    }
    if ((target == Kind::Id && source == Kind::ULong) || (target == Kind::ULong && source == Kind::Id)) {
        memcpy(Value, other.Value, Size);
        return *this;
    }
    if (other.Tag == 0)
        vbail("Cannot convert from a typeless variant.");
    const bool floatingTarget = target == Kind::Float || target == Kind::Double;
    // For a floating target the text comes from ConversionText: ToString's "%f" would turn a
    // double 1e-10 into "0.000000" and so into 0.
    const std::string text = floatingTarget ? other.ConversionText() : std::string(other.ToString());
    Set(nullptr, text.c_str());
    return *this;
}

// 9 and 17 significant digits are enough to read back the same float and double exactly.
std::string ZVariant::ConversionText() const
{
    char text[64];
    switch (KindOfTag(Tag)) {
    case Kind::Float: {
        float v;
        memcpy(&v, Value, 4);
        snprintf(text, sizeof(text), "%.9g", v);
        return text;
    }
    case Kind::Double: {
        double v;
        memcpy(&v, Value, 8);
        snprintf(text, sizeof(text), "%.17g", v);
        return text;
    }
    default:
        return ToString();
    }
}

// Id prints as lowercase hex with 8 digits, unlike SetRaw's uppercase Crc text. Text kinds of
// 65536 bytes or more do not fit the shared buffer and bail.
const char* ZVariant::ToString() const
{
    char* out = SharedText;
    const size_t room = sizeof(SharedText);
    switch (KindOfTag(Tag)) {
    case Kind::Bool:
        snprintf(out, room, "%d", Value[0]);
        break;
    case Kind::SChar:
        snprintf(out, room, "%d", static_cast<int>(static_cast<signed char>(Value[0])));
        break;
    case Kind::UChar:
        snprintf(out, room, "%u", Value[0]);
        break;
    case Kind::SShort: {
        short v;
        memcpy(&v, Value, 2);
        snprintf(out, room, "%d", v);
        break;
    }
    case Kind::UShort: {
        unsigned short v;
        memcpy(&v, Value, 2);
        snprintf(out, room, "%u", v);
        break;
    }
    case Kind::SLong: {
        int32_t v;
        memcpy(&v, Value, 4);
        snprintf(out, room, "%" PRId32, v);
        break;
    }
    case Kind::ULong: {
        uint32_t v;
        memcpy(&v, Value, 4);
        snprintf(out, room, "%" PRIu32, v);
        break;
    }
    case Kind::Int64: {
        int64_t v;
        memcpy(&v, Value, 8);
        snprintf(out, room, "%" PRId64, v);
        break;
    }
    case Kind::Float: {
        float v;
        memcpy(&v, Value, 4);
        snprintf(out, room, "%f", v);
        break;
    }
    case Kind::Double: {
        double v;
        memcpy(&v, Value, 8);
        snprintf(out, room, "%f", v);
        break;
    }
    case Kind::Id: {
        uint32_t v;
        memcpy(&v, Value, 4);
        snprintf(out, room, "0x%08" PRIx32, v);
        break;
    }
    case Kind::Crc:
    case Kind::Pointer:
    case Kind::Handle:
    case Kind::Offset:
    case Kind::String:
        if (Text.size() >= room)
            vbail("Variant string too long");
        memcpy(out, Text.c_str(), Text.size() + 1);
        break;
    case Kind::None:
        snprintf(out, room, "UNKNOWN");
        break;
    }
    return out;
}

// Text kinds go out as fixups named by their text, for the writer to resolve. A string writes its
// text with the null; every other kind writes Size raw bytes.
void ZVariant::Write(CZelWriter& writer, const char* comment) const
{
    switch (KindOfTag(Tag)) {
    case Kind::Pointer:
        writer.AddPointerFixup(Text.c_str(), comment);
        break;
    case Kind::Offset:
        writer.AddOffsetFixup(Text.c_str(), comment);
        break;
    case Kind::Handle:
        writer.AddHandleFixup(Text.c_str(), comment);
        break;
    case Kind::String:
        writer.WriteData(Text.c_str(), Text.size() + 1, 1, comment);
        break;
    default:
        writer.WriteData(Value, Size, 1, comment);
        break;
    }
}

// "NoType" for a zero tag and "error" for an unknown one. Otherwise this is the first name listed
// for the tag, so an "int" value reports "signed long".
const char* ZVariant::GetTypeName() const
{
    if (Tag == 0)
        return "NoType";
    const TypeName* found = FindByTag(Tag);
    return found ? found->Name : "error";
}

// Signed kinds come back zero-extended: a char -1 gives 255 and a short -1 gives 65535. Int64, the
// floating kinds and the text kinds bail, so the type file's constant listing reads their bytes
// instead.
ZVariant::operator unsigned long() const
{
    switch (KindOfTag(Tag)) {
    case Kind::Bool:
    case Kind::SChar:
    case Kind::UChar:
        return Value[0];
    case Kind::SShort:
    case Kind::UShort: {
        unsigned short v;
        memcpy(&v, Value, 2);
        return v;
    }
    case Kind::SLong:
    case Kind::ULong:
    case Kind::Id:
    case Kind::Crc: {
        uint32_t v;
        memcpy(&v, Value, 4);
        return v;
    }
    default:
        vbail("ZVariant::operator unsigned long Cannot retrieve this type");
    }
}

// Tags must match exactly, so a short and a long of equal value differ. Crc is not a reference
// kind and compares by bytes.
bool ZVariant::operator==(const ZVariant& other) const
{
    if (Tag != other.Tag)
        return false;
    if (IsReferenceKind())
        return Text == other.Text;
    return Size == other.Size && !memcmp(Value, other.Value, Size <= sizeof(Value) ? Size : sizeof(Value));
}

ZVariant& ZVariant::operator+=(const ZVariant& other) { return Combine(Op::Add, other); }
ZVariant& ZVariant::operator-=(const ZVariant& other) { return Combine(Op::Sub, other); }
ZVariant& ZVariant::operator*=(const ZVariant& other) { return Combine(Op::Mul, other); }
ZVariant& ZVariant::operator/=(const ZVariant& other) { return Combine(Op::Div, other); }
ZVariant& ZVariant::operator&=(const ZVariant& other) { return Combine(Op::And, other); }
ZVariant& ZVariant::operator|=(const ZVariant& other) { return Combine(Op::Or, other); }
ZVariant& ZVariant::operator<<=(const ZVariant& other) { return Combine(Op::Shl, other); }
ZVariant& ZVariant::operator>>=(const ZVariant& other) { return Combine(Op::Shr, other); }

// And and Or on any kind with a non-zero size work on 4 bytes, floats included. Arithmetic on
// bool, and shifts of floats, bail.
ZVariant& ZVariant::Combine(Op op, const ZVariant& other)
{
    if (Tag != other.Tag)
        vbail("No type conversion in mathops yet...");
    const Kind kind = KindOfTag(Tag);
    const bool bitwise = op == Op::And || op == Op::Or;
    if (kind == Kind::Int64)
        CombineInt64(op, other);
    else if (bitwise && (IntegerWidth(kind) || kind == Kind::Float || kind == Kind::Double || Size != 0))
        CombineBits(op, other, 4);
    else if (IntegerWidth(kind))
        CombineInteger(op, other);
    else if ((kind == Kind::Float || kind == Kind::Double) && op != Op::Shl && op != Op::Shr)
        CombineFloating(op, other);
    else
        vbail("bad math on variant types.");
    return *this;
}

void ZVariant::CombineBits(Op op, const ZVariant& other, unsigned bytes)
{
    // Never past the value's bytes, whatever a caller asks for (the bound also keeps the
    // optimiser from assuming the loop may overrun them).
    const unsigned count = bytes < sizeof Value ? bytes : unsigned(sizeof Value);
    for (unsigned i = 0; i < count; ++i)
        Value[i] = op == Op::And ? Value[i] & other.Value[i] : Value[i] | other.Value[i];
}

// Results are cut back to the width. Char 100 plus char 100 gives 200, whose byte 0xC8 reads back
// as -56.
void ZVariant::CombineInteger(Op op, const ZVariant& other)
{
    const Kind kind = KindOfTag(Tag);
    const int width = IntegerWidth(kind);
    const bool isSigned = IsSigned(kind);
    const int64_t a = ReadInteger(Value, width, isSigned);
    const int64_t b = ReadInteger(other.Value, width, isSigned);
    // The count is the other value read unsigned, modulo 32. A 4-byte shift by -1 reads 0xFFFFFFFF
    // and shifts by 31; a shift by 33 shifts by 1.
    const unsigned count = static_cast<unsigned>(ReadInteger(other.Value, width, false)) % 32;
    uint64_t result;
    // Shr is arithmetic on signed kinds: char -8 >> 1 stores 0xFC, which is -4.
    if (op == Op::Shl)
        result = static_cast<uint64_t>(a) << count;
    else if (op == Op::Shr)
        result = isSigned ? static_cast<uint64_t>(a >> count) : static_cast<uint64_t>(a) >> count;
    else
        result = Arithmetic(op, a, b);
    memcpy(Value, &result, width);
}

// And and Or cover all 8 bytes. The shift count is only the other's first byte; a count of 64 or
// more gives 0, or sign fill for Shr.
void ZVariant::CombineInt64(Op op, const ZVariant& other)
{
    if (op == Op::And || op == Op::Or) {
        CombineBits(op, other, 8);
        return;
    }
    int64_t a, b;
    memcpy(&a, Value, 8);
    memcpy(&b, other.Value, 8);
    const unsigned count = other.Value[0];
    uint64_t result;
    if (op == Op::Shl)
        result = count >= 64 ? 0 : static_cast<uint64_t>(a) << count;
    else if (op == Op::Shr)
        result = static_cast<uint64_t>(count >= 64 ? (a < 0 ? -1 : 0) : a >> count);
    else
        result = Arithmetic(op, a, b);
    memcpy(Value, &result, 8);
}

// Results wrap to the stored width, as the engine's own arithmetic does; the callers truncate.
// Bitwise and shift operations are the callers' own, since their rules differ by width.
uint64_t ZVariant::Arithmetic(Op op, int64_t a, int64_t b)
{
    // Working in uint64 keeps overflow defined. The caller's truncation then wraps it: the 4-byte
    // 0x7FFFFFFF + 1 stores 0x80000000, which is -2147483648.
    switch (op) {
    case Op::Add:
        return static_cast<uint64_t>(a) + static_cast<uint64_t>(b);
    case Op::Sub:
        return static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
    case Op::Mul:
        return static_cast<uint64_t>(a) * static_cast<uint64_t>(b);
    case Op::Div:
        // Unsigned kinds of width 1 to 4 read as non-negative int64 values, so signed division
        // gives their exact quotient. Division truncates toward zero: -7 / 2 is -3.
        if (b == 0)
            vbail("Division by zero in a constant expression\n");
        // The one quotient that does not fit wraps, as every other result does.
        return a == INT64_MIN && b == -1 ? static_cast<uint64_t>(a) : static_cast<uint64_t>(a / b);
    case Op::And:
    case Op::Or:
    case Op::Shl:
    case Op::Shr:
        break;
    }
    return 0;
}

// Only Add, Sub, Mul and Div reach this method, since Combine sends And and Or elsewhere and bails
// on shifts; the default case is therefore division. Float works in float precision, Double in
// double.
void ZVariant::CombineFloating(Op op, const ZVariant& other)
{
    auto apply = [op](auto a, auto b) {
        switch (op) {
        case Op::Add:
            return a + b;
        case Op::Sub:
            return a - b;
        case Op::Mul:
            return a * b;
        default:
            return a / b;
        }
    };
    if (KindOfTag(Tag) == Kind::Float) {
        float a, b;
        memcpy(&a, Value, 4);
        memcpy(&b, other.Value, 4);
        const float r = apply(a, b);
        memcpy(Value, &r, 4);
    } else {
        double a, b;
        memcpy(&a, Value, 8);
        memcpy(&b, other.Value, 8);
        const double r = apply(a, b);
        memcpy(Value, &r, 8);
    }
}
