#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// The frames in use that are choices pushed while backtracking, as a stack of rising frame
// numbers. On ordinary input most finished choices keep an untried alternative, so a script of
// a few MB leaves half a million of them; consecutive ones lie a few frames apart, so each is kept
// as its distance from the one below it in a byte, and only the top one whole. A distance that
// does not fit a byte is kept as a 0 byte, the choice below it in a list of its own.
class ChoiceStack {
public:
    // The top choice, -1 when there is none: below every frame number, so a caller's "is the top
    // at or above this frame" needs no test for emptiness.
    int32_t Back() const { return back_; }
    bool Empty() const { return back_ < 0; }

    // `frame` must lie above the top choice.
    void Push(int32_t frame)
    {
        const uint32_t distance = static_cast<uint32_t>(frame - back_);
        const uint8_t kept = distance <= UINT8_MAX ? static_cast<uint8_t>(distance) : 0;
        if (size_ == capacity_)
            Grow();
        distances_[size_++] = kept;
        if (!kept)
            below_.push_back(back_);
        back_ = frame;
    }

    void Pop()
    {
        const uint8_t distance = distances_[--size_];
        if (distance) {
            back_ -= distance;
        } else {
            back_ = below_.back();
            below_.pop_back();
        }
    }

    void Clear()
    {
        size_ = 0;
        below_.clear();
        back_ = -1;
    }

    size_t Size() const { return size_; }
    // Bytes held for the distances, whatever the stack holds now.
    size_t Capacity() const { return capacity_; }
    // Swaps what each holds, for handing the buffers on between parses.
    void Swap(ChoiceStack& other)
    {
        distances_.swap(other.distances_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        below_.swap(other.below_);
        std::swap(back_, other.back_);
    }

private:
    // Out of line, so that a push stays a store and a count where it is made: left to a
    // vector's push_back the compiler kept the whole push, growth and all, in a call. The
    // room doubles as a vector's would.
    [[gnu::noinline]] void Grow()
    {
        const size_t capacity = capacity_ ? 2 * capacity_ : 1;
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        if (size_)
            memcpy(grown.get(), distances_.get(), size_);
        distances_ = std::move(grown);
        capacity_ = capacity;
    }

    std::unique_ptr<uint8_t[]> distances_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    std::vector<int32_t> below_;
    int32_t back_ = -1;
};
