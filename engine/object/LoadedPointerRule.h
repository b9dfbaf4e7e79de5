#pragma once
// What a pointer member of a game object may take from a file's field values. An object outlives
// the load that makes it, and damage or a crafted file can give a pointer member any word, of any
// value kind: the member takes only what lasts as long as the object and is of the member's kind.
// The rule follows from the member's declared type when its class lists it, so that a member
// added later has one without anyone writing it.
#include <functional>
#include <string>
#include <type_traits>

#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/CZelStaticResource.h"

class CAnimTable;
struct EditableInfo;
namespace rhu {
class CAnimTable;
}

namespace LoadedPointer {

typedef bool (*Rule)(const void* target);
typedef bool (*RecordClass)(const CZelStaticResource* record);

// The type a member's pointer leads to, where its declared type is an opaque stand-in for stored
// data: the rule asks about what is stored.
template <class P> struct Pointee {
    typedef P Type;
};

// A record of the class that a loaded file has built in a segment it keeps once it has loaded, or
// an object of the class that the engine published under a label.
bool IsLastingRecord(const void* target, RecordClass ofClass);
// Bytes that lie in a segment a loaded file keeps once it has loaded, or an object the engine
// published: plain data has no class to ask.
bool IsLastingData(const void* target, unsigned long bytes);

// Refuses the file holding values, a creation record's field values, unless target, the word they
// give element of the member (of object, "<class> <label>"), is null or what the member's rule
// holds; the message names the file, the object and the member. Creation asks it of every word
// it writes into a pointer member, and the load of a creation record of every word its values
// hold for one, so that templates made into objects later are refused with their file.
void Require(const EditableInfo& info, unsigned long element, const void* target, const void* values,
             const std::function<std::string()>& object);

template <class P> bool IsOfClass(const CZelStaticResource* record)
{
    return static_cast<const void*>(dynamic_cast<const P*>(record)) == static_cast<const void*>(record);
}

template <class P> bool Holds(const void* target)
{
    if constexpr (std::is_base_of<CZelStaticResource, P>::value)
        return IsLastingRecord(target, IsOfClass<P>);
    else if constexpr (std::is_polymorphic<P>::value)
        return false; // the engine makes these objects (a creation record's child); no file stores one
    else if constexpr (std::is_void<P>::value)
        return IsLastingData(target, 1);
    else
        return IsLastingData(target, sizeof(P));
}

// The rule of a member of type T, null for a member that is no pointer (nor array of pointers).
template <class T> constexpr Rule RuleOf()
{
    typedef typename std::remove_all_extents<T>::type Element;
    if constexpr (std::is_pointer<Element>::value)
        return Holds<
            typename Pointee<typename std::remove_cv<typename std::remove_pointer<Element>::type>::type>::Type>;
    else
        return nullptr;
}

// An animation table, which the objects that play it know by this name only.
template <> struct Pointee<CAnimTable> {
    typedef rhu::CAnimTable Type;
};

} // namespace LoadedPointer
