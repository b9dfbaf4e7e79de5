#pragma once
// What a pointer member of a game object may take from a file's field values. An object outlives
// the load that makes it, and damage or a crafted file can give a pointer member any word, of any
// value kind: the member takes only what lasts as long as the object and is of the member's kind.
// The rule follows from the member's declared type when its class lists it, so that a member
// added later has one without anyone writing it.
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/CZelStaticResource.h"

class CAnimTable;
class GObject;
struct EditableInfo;
namespace rhu {
class CAnimTable;
struct EmitterDef;
struct ParticleDef;
} // namespace rhu

namespace LoadedPointer {

typedef bool (*Rule)(const void* target);
typedef bool (*RecordClass)(const CZelStaticResource* record);
// Whether an object of the class (by its id) may be the member's value: an embedded value's
// child, or the object a saved game's value names.
typedef bool (*ObjectRule)(unsigned long classId);

// The type a member's pointer leads to, where its declared type is an opaque stand-in for stored
// data: the rule asks about what is stored.
template <class P> struct Pointee {
    typedef P Type;
};

// A record of the class that a loaded file has built in a segment it keeps once it has loaded, or
// an object of the class that the engine published under a label.
bool IsLastingRecord(const void* target, RecordClass ofClass);
// Bytes that lie in a segment a loaded file keeps once it has loaded. The engine publishes only
// records, each of its own class and size, so plain data is never one of them.
bool IsLastingData(const void* target, unsigned long bytes);
// A text whose terminating zero lies in the segment a loaded file keeps that holds its start.
bool IsLastingText(const void* target);
// The rule of a void pointer that states none: it leads to no type the engine could ask about, so
// it holds whatever a loaded file keeps (a record, a text, plain bytes) as long as the object, and
// the records the engine published, which last as long as the process.
bool HoldsLastingBytes(const void* target);
// The objects a void pointer that states no rule may hold: any, of every registered class (a
// creation record's child, the object a saved game's value names).
bool HoldsAnyObject(unsigned long classId);
// Whether classId is a registered class that is ancestor or derives from it (every registered
// class derives from GObject).
bool DerivesFrom(unsigned long classId, unsigned long ancestor);

// Refuses the file holding values, a creation record's field values, unless target, the word they
// give element of the member (of object, "<class> <label>"), is null or what the member's rule
// holds; the message names the file, the object and the member. Creation asks it of every word
// it writes into a pointer member, and the load of a creation record of every word its values
// hold for one, so that templates made into objects later are refused with their file.
void Require(const EditableInfo& info, unsigned long element, const void* target, const void* values,
             const std::function<std::string()>& object);

// Whether an embedded value (kind 1) of values may make an object of class classId for the
// member: only a member that holds objects of that class takes one (a class the engine does not
// know makes no object). Otherwise a file's values are refused, naming the file, the object and
// the member, and values the engine made itself are said and skipped (false).
bool TakesEmbedded(const EditableInfo& info, unsigned long classId, const void* values,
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
    else if constexpr (std::is_same<P, char>::value)
        return IsLastingText(target);
    else
        return IsLastingData(target, sizeof(P));
}

// Particle and emitter definitions, which a file may list as typed records or store unlisted:
// the chain a member leads to is judged by the words their declarations name (ParticleDefs.cpp).
template <> bool Holds<rhu::ParticleDef>(const void* target);
template <> bool Holds<rhu::EmitterDef>(const void* target);

template <class P> bool HoldsObjectOf(unsigned long classId) { return DerivesFrom(classId, P::ClassId); }

// The type a member of type T leads to, as declared (cv-qualifiers dropped); void for a member
// that is no pointer (nor array of pointers).
template <class T> struct DeclaredPointee {
    typedef typename std::remove_all_extents<T>::type Element;
    typedef typename std::conditional<std::is_pointer<Element>::value, typename std::remove_pointer<Element>::type,
                                      void>::type Pointer;
    typedef typename std::remove_cv<Pointer>::type Type;
};

// The rule of a member of type T, null for a member that is no pointer (nor array of pointers).
// A void pointer holds lasting bytes of any kind, unless its class states a narrower rule.
template <class T> constexpr Rule RuleOf()
{
    typedef typename std::remove_all_extents<T>::type Element;
    typedef typename DeclaredPointee<T>::Type Declared;
    if constexpr (!std::is_pointer<Element>::value)
        return nullptr;
    else if constexpr (std::is_void<Declared>::value)
        return HoldsLastingBytes;
    else
        return Holds<typename Pointee<Declared>::Type>;
}

// The rule for the objects a member of type T may hold: null for a member whose type is no
// pointer to a game-object class, nor a void pointer.
template <class T> constexpr ObjectRule ObjectRuleOf()
{
    typedef typename Pointee<typename DeclaredPointee<T>::Type>::Type Stored;
    if constexpr (std::is_class<Stored>::value && std::is_base_of<GObject, Stored>::value)
        return HoldsObjectOf<Stored>;
    else if constexpr (std::is_pointer<typename std::remove_all_extents<T>::type>::value && std::is_void<Stored>::value)
        return HoldsAnyObject;
    else
        return nullptr;
}

// The type a member of type T leads to (what is stored, for a stand-in), for the test that holds
// the text its class gives for the converter to it; null for a member that is no pointer.
template <class T> const std::type_info* PointeeTypeOf()
{
    typedef typename Pointee<typename DeclaredPointee<T>::Type>::Type Stored;
    if constexpr (std::is_pointer<typename std::remove_all_extents<T>::type>::value)
        return &typeid(Stored);
    else
        return nullptr;
}

// An animation table, which the objects that play it know by this name only.
template <> struct Pointee<CAnimTable> {
    typedef rhu::CAnimTable Type;
};

} // namespace LoadedPointer
