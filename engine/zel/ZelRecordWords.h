#pragma once
// The words a record of packed data holds for the engine to follow, declared once beside the
// record's registration: each pointer of the record and of every struct its words lead to, with
// what it may lead to and how much of it. The loader checks every declared word of every record a
// block lists before it builds any of them, and refuses a word it fixed up inside a record where
// no declaration names one: a pointer added to a record later without a declaration refuses the
// files that set it instead of being followed unchecked.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

class CZelStaticResource;

namespace ZelWords {

struct Layout;

// A member of the struct that holds a word, read as an unsigned count: its offset and width.
struct Member {
    uint32_t Offset = 0;
    uint8_t Width = 0; // 0: no member

    bool Given() const { return Width != 0; }
    uint64_t Read(const void* holder) const;
};

// What a word leads to.
enum class Leads : uint8_t {
    Record,   // a record of a class: one a loaded file lists, or an object the engine published
    Data,     // plain bytes, lying whole in one segment of a loaded file
    Text,     // characters whose terminating zero lies in their segment
    Pointers, // words, each leading to what Each declares
};

struct Target {
    Leads Kind = Leads::Data;
    // Record: the class, for messages, and whether a listed record of the registered type of
    // that key, or a published object, is one of it.
    const char* ClassName = nullptr;
    bool (*HoldsType)(unsigned long classKey) = nullptr;
    bool (*HoldsObject)(const CZelStaticResource* object) = nullptr;
    // Data and Pointers: how many elements (none given: one, and no array), each of how many
    // bytes (a member of the holder times ElementSize, or ElementSize alone). Pointers may
    // instead run to a null word.
    Member Count;
    uint64_t (*CountOf)(const void* holder) = nullptr; // where the count is worked out
    Member ElementBytes;
    uint32_t ElementSize = 0;
    bool UntilNull = false;
    // Data: the words of each element, or of the data by what it holds (one of Choices).
    const Layout* Element = nullptr;
    const Layout* (*Choose)(const void* data) = nullptr;
    std::vector<const Layout*> Choices;
    // Pointers: what each word leads to.
    const Target* Each = nullptr;
    // Read only while the record that holds the word is built (its pixels, its samples), which
    // a temporary segment may hold: once built, the record leads to it no more.
    bool WhileBuilt = false;
    // The engine writes into it once loaded: it must lie clear of every record.
    bool Apart = false;
    // Data whose own first bytes say how long it is (a header and what it counts): the bytes the
    // code reads from data on, worked out reading nothing at or past available (a length past
    // available where it runs past), with Counts the header's member that counts what follows.
    uint64_t (*BytesOf)(const unsigned char* data, uint64_t available) = nullptr;
    Member Counts;
    // Record: the code passes calls on to the record, which may pass them on through a word of
    // its own so marked, with no guard against coming back: the records so led to hold no ring.
    bool PassesOn = false;

    bool IsArray() const { return Count.Given() || CountOf || UntilNull; }
    // Whether it, or a word of what it leads to, passes calls on.
    bool LeadsOnCalls() const;
    Target Counted(Member count) const
    {
        Target t = *this;
        t.Count = count;
        return t;
    }
    Target CountedBy(uint64_t (*count)(const void* holder)) const
    {
        Target t = *this;
        t.CountOf = count;
        return t;
    }
    Target ScaledBy(Member bytes) const
    {
        Target t = *this;
        t.ElementBytes = bytes;
        return t;
    }
    Target EndedByNull() const
    {
        Target t = *this;
        t.UntilNull = true;
        return t;
    }
    Target Of(const Layout& element) const
    {
        Target t = *this;
        t.Element = &element;
        return t;
    }
    Target ChosenBy(const Layout* (*choose)(const void* data), std::vector<const Layout*> choices) const
    {
        Target t = *this;
        t.Choose = choose;
        t.Choices = std::move(choices);
        return t;
    }
    Target ReadWhileBuilt() const
    {
        Target t = *this;
        t.WhileBuilt = true;
        return t;
    }
    Target Written() const
    {
        Target t = *this;
        t.Apart = true;
        return t;
    }
    Target SizedByHeader(Member counts, uint64_t (*bytesOf)(const unsigned char* data, uint64_t available)) const
    {
        Target t = *this;
        t.Counts = counts;
        t.BytesOf = bytesOf;
        return t;
    }
    Target PassingCallsOn() const
    {
        Target t = *this;
        t.PassesOn = true;
        return t;
    }
};

// A word of a struct: its name and offset, what it leads to, and whether the struct's data lies
// at the word's place itself (a struct inside the holder, or the array a record ends in) rather
// than where the word points. Applies, where given, says whether the word means this for the
// holder's values (a union read by a flag); a word none applies to is not followed.
struct Word {
    const char* Name;
    uint32_t Offset;
    Target Leads;
    bool Inline = false;
    bool (*Applies)(const void* holder) = nullptr;
};

// The words of a struct of Size bytes.
struct Layout {
    Layout(const char* name, uint32_t size, std::vector<Word> words, bool mayGoUnlisted = false)
        : Name(name), Size(size), Words(std::move(words)), MayGoUnlisted(mayGoUnlisted)
    {
    }

    const char* Name;
    uint32_t Size;
    std::vector<Word> Words;
    // Records of plain data that a file may store without listing them in its type table, as
    // files have always stored them: a member that keeps one judges it by these words (IsKept).
    bool MayGoUnlisted;

    // Whether the word at offset is one a declaration names (for the fixed part of the struct,
    // the words of structs inside it included).
    bool Declares(uint32_t offset) const;
    // The words it names at offsets 4 x (32 first + n), as bit n.
    uint32_t DeclaredBits(uint32_t first) const
    {
        if (!Listed)
            List();
        return first < Mask.size() ? Mask[first] : 0;
    }
    // A struct of at most 32 words whose every word is a plain pointer to a record or to one
    // struct of plain data (most records): its words, which a load checks for the common case
    // without walking the declarations; null for any other.
    const std::vector<const Word*>* PlainWords() const
    {
        if (!Listed)
            List();
        return Plain ? &PlainList : nullptr;
    }
    // Whether a word of it, or of a struct it leads to, passes calls on (Target::PassesOn).
    bool PassesCallsOn() const
    {
        if (!Listed)
            List();
        return Passes;
    }

private:
    // Listed when first asked, as the layouts of structs inside it are declared elsewhere.
    void List() const;
    mutable std::vector<uint32_t> Offsets; // sorted
    mutable std::vector<uint32_t> Mask;    // bit per aligned word
    mutable std::vector<const Word*> PlainList;
    mutable bool Plain = false;
    mutable bool Passes = false;
    mutable bool Listed = false;
};

// A record of class P, whichever of its registered types: a listed record whose registered
// type derives from P (a record not built yet has no table of functions to ask, so its type is
// asked: a thrown pointer of the type is caught as a pointer to P exactly where the type derives
// from it), or an object of P the engine published.
template <class P> bool IsTypeOf(unsigned long classKey);
template <class P> bool IsObjectOf(const CZelStaticResource* object);

template <class P> Target RecordOf(const char* className)
{
    Target t;
    t.Kind = Leads::Record;
    t.ClassName = className;
    t.HoldsType = IsTypeOf<P>;
    t.HoldsObject = IsObjectOf<P>;
    return t;
}

inline Target DataOf(uint32_t size)
{
    Target t;
    t.Kind = Leads::Data;
    t.ElementSize = size;
    return t;
}

inline Target TextOf()
{
    Target t;
    t.Kind = Leads::Text;
    return t;
}

inline Target PointersTo(const Target& each)
{
    Target t;
    t.Kind = Leads::Pointers;
    t.ElementSize = 4;
    t.Each = &each;
    return t;
}

// Registers the layout of the record type registered under className.
bool Declare(const char* className, const Layout& layout);
// The layout of a record type, null for a type that declares no words.
const Layout* Find(unsigned long classKey);
// Every declared layout, by class key, for tests that build a table from them.
const std::vector<std::pair<unsigned long, const Layout*>>& All();

// Whether p is a record of the type of classKey that something outliving the load may keep: one
// a loaded file lists as of that type in a segment that stays (the loader checked its words), or,
// where the type's layout lets a file store its records unlisted, bytes that lie whole in a
// segment that stays, clear of every listed record, whose every word the layout names is null or
// leads to what it may hold: a record a loaded file lists as of the word's class in a segment that
// stays, or one of the class the engine published, or a further stage stored unlisted judged the
// same way, to the end of the chain, round a ring too. Each stage is walked once while no segment
// is freed: many members leading into one chain cost its length, not its length for each.
bool IsKept(unsigned long classKey, const void* p);
// Whether p, where no loaded file lists a record, is a record of the class a word of target's
// leads to that a file stored unlisted, judged as IsKept judges one: the loader's check of a
// listed record's words takes such a stage (of this file or of one loaded before) by the same rule.
bool HoldsUnlisted(const Target& target, const void* p);
// Whether records of the class a record word of target's leads to may be stored unlisted.
bool MayGoUnlisted(const Target& target);
// How many unlisted stages IsKept and HoldsUnlisted have walked in the process: each stage is
// walked once while no segment is freed, however many words lead to it.
unsigned long StagesWalked();

// Whether the registered type of the key derives from the class whose pointer catch takes.
bool TypeIs(unsigned long classKey, bool (*caught)(void (*raise)()));

template <class P> bool CatchesAs(void (*raise)())
{
    try {
        raise();
    } catch (const P*) {
        return true;
    } catch (...) {
    }
    return false;
}

template <class P> bool IsTypeOf(unsigned long classKey)
{
    // Records come in runs of one class: the last answer is asked again nearly always.
    static unsigned long lastKey = 0;
    static bool lastAnswer = false;
    if (classKey != lastKey || classKey == 0) {
        lastAnswer = TypeIs(classKey, CatchesAs<P>);
        lastKey = classKey;
    }
    return lastAnswer;
}

template <class P> bool IsObjectOf(const CZelStaticResource* object)
{
    if constexpr (std::is_polymorphic<P>::value)
        return dynamic_cast<const P*>(object) != nullptr;
    else
        return false; // plain data: the engine publishes none
}

} // namespace ZelWords

// The offset of member (a path through structs: "SpriteData.pFrames") in Holder, which may be a
// record with a table pointer.
#define ZEL_OFFSET_OF(Holder, member)                                                                                  \
    ([] {                                                                                                              \
        _Pragma("GCC diagnostic push")                                                                                 \
            _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") return uint32_t(offsetof(Holder, member));        \
        _Pragma("GCC diagnostic pop")                                                                                  \
    }())
// A member of Holder read as a count.
#define ZEL_MEMBER(Holder, member)                                                                                     \
    ZelWords::Member { ZEL_OFFSET_OF(Holder, member), uint8_t(sizeof(static_cast<Holder*>(nullptr)->member)) }
// The word at member of Holder, leading to target.
#define ZEL_WORD(Holder, member, target)                                                                               \
    ZelWords::Word { #member, ZEL_OFFSET_OF(Holder, member), target }
// The word at member of Holder, leading to target where applies(holder) says so.
#define ZEL_WORD_IF(Holder, member, target, applies)                                                                   \
    ZelWords::Word { #member, ZEL_OFFSET_OF(Holder, member), target, false, applies }
// The struct or array at member of Holder, whose words are target's element's.
#define ZEL_INLINE(Holder, member, target)                                                                             \
    ZelWords::Word { #member, ZEL_OFFSET_OF(Holder, member), target, true }
// Declares the words of the record type registered as Class (ZEL_REGISTER_RECORD).
#define ZEL_RECORD_WORDS(Class, layout) ZEL_RECORD_WORDS_AS(Class, #Class, layout)
#define ZEL_RECORD_WORDS_AS(Class, Name, layout) static const bool s_##Class##Words = ZelWords::Declare(Name, layout)
