#pragma once
// Class-wide chains of objects linked through a next pointer of their own. Records built in
// place over packed data register themselves this way: their layout is fixed by the file and
// has no room for a container.

// The chain knows its last item, so that adding one costs the same however long it is; and the
// item before the one it gave up last, so that items leaving in the order they came (a file's
// records as it unloads) are found without a walk. A level holds tens of thousands of them.
template <class T> class ZChain {
public:
    constexpr explicit ZChain(T* T::*next) : Next(next) {}

    T* First() const { return pFirst; }

    // Puts item at the end of the chain, so a walk meets the items in the order they were made.
    void Append(T* item)
    {
        item->*Next = nullptr;
        (pLast ? pLast->*Next : pFirst) = item;
        pLast = item;
    }

    // Takes item out of the chain; a chain without it stays as it is.
    void Remove(T* item)
    {
        T* before = pBeforeRemoved;
        if ((before ? before->*Next : pFirst) != item) {
            before = nullptr;
            T* at = pFirst;
            for (; at && at != item; at = at->*Next)
                before = at;
            if (!at)
                return;
        }
        (before ? before->*Next : pFirst) = item->*Next;
        if (pLast == item)
            pLast = before;
        // Still in the chain: it is the item before the one that left.
        pBeforeRemoved = before;
    }

private:
    T* T::*Next;
    T* pFirst = nullptr;
    T* pLast = nullptr;
    T* pBeforeRemoved = nullptr;
};
