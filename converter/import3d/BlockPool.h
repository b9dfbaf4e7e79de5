#pragma once
// Objects of one class carved from large blocks and reused through a free list: a mesh makes and
// drops its vertices and polygons by the million, and the general allocator's bookkeeping for
// each cost as much as filling it. Blocks stay with the pool for the next mesh.
#include <cstddef>
#include <new>

template <class T> class BlockPool {
public:
    static void* Take()
    {
        if (!s_Free)
            Refill();
        Node* node = s_Free;
        s_Free = node->Next;
        return node;
    }

    static void Give(void* object)
    {
        Node* node = static_cast<Node*>(object);
        node->Next = s_Free;
        s_Free = node;
    }

private:
    union Node {
        Node* Next;
        alignas(T) unsigned char Bytes[sizeof(T)];
    };

    // Linked from the end, so that a block is handed out in address order.
    static void Refill()
    {
        Node* block = static_cast<Node*>(::operator new(sizeof(Node) * PerBlock));
        for (size_t i = PerBlock; i-- > 0;) {
            block[i].Next = s_Free;
            s_Free = &block[i];
        }
    }

    static const size_t PerBlock = 4096;
    static inline Node* s_Free = nullptr;
};
