#pragma once
// Whether an object's class replaces a virtual operation of its base: the function a call through
// the object's table would reach (GCC's bound member-function extraction) against the base's
// own. Code that calls hooks on every object every frame runs the base's code inline for the
// classes that keep it and calls through the table only where a class replaces it: a call
// through a table costs several times the work of most base hooks, and most of all where the
// program is emulated. The base's function must be defined out of line: an inline one has a copy
// in every program that derives from the class, and a program's own tables may hold its copy.
// Including this header accepts those conversions in the including file.
#include <typeinfo>

#pragma GCC diagnostic ignored "-Wpmf-conversions"

template <class> struct MemberFunction;
template <class C, class R, class... A> struct MemberFunction<R (C::*)(A...)> {
    using Class = C;
    using Plain = R (*)(C*, A...);
};

template <auto Member> bool Replaces(typename MemberFunction<decltype(Member)>::Class* object)
{
    using Plain = typename MemberFunction<decltype(Member)>::Plain;
    return (Plain)(object->*Member) != (Plain)(Member);
}

// Which hooks of a set the class of the objects last seen replaces (a bit each), worked out
// again only when an object of another class comes: objects of one class tend to come in a row,
// so the decision is made once per class, not per object and frame.
class ClassHooks {
public:
    template <class T, class Decide> unsigned Of(T* object, Decide decide)
    {
        const std::type_info* type = &typeid(*object);
        if (type != m_Type) {
            m_Type = type;
            m_Replaced = decide(object);
        }
        return m_Replaced;
    }

private:
    const std::type_info* m_Type = nullptr;
    unsigned m_Replaced = 0;
};
