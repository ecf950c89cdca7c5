#pragma once
// Llist<T>: the one list type of the program. A growable array of values
// with a cursor, a fallback element for every index out of range, and growth
// and shrinking in fixed steps.
//
// Iterate either by index (0 to top with at) or with the cursor:
//     list.cursor = -1;
//     while (list.next()) use(list.at(list.cursor));
// begin()/end() give plain pointer ranges for range-for; they leave the
// cursor alone.
//
// T must be default-constructible and copy-assignable. Elements are copied
// with T's assignment; a list of pointers owns nothing they point to.
#include <cstddef>
#include <cstdint>
#include <new>

template <typename T> class Llist {
  public:
    int32_t top = -1;       // index of the last element, -1 when empty
    int32_t cursor = -1;    // index last reached by at, append or next
    int32_t capacity = 0;   // slots in items
    int32_t growthStep = 1; // slots added when full; slack tolerated on removal
    T* items = nullptr;     // null when capacity is 0
    T fallback{};           // answered for every index outside 0..top
    bool keepOrder = true;  // removal shifts down (true) or moves the last into the hole

    Llist() = default;
    explicit Llist(int32_t initialCapacity, int32_t step = 1, bool keepOrder_ = true)
        : growthStep(step < 1 ? 1 : step), keepOrder(keepOrder_)
    {
        if (initialCapacity > 0)
            resize(initialCapacity);
    }

    Llist(const Llist& other) : growthStep(other.growthStep), fallback(other.fallback), keepOrder(other.keepOrder)
    {
        copyFrom(other);
    }

    // An assigned list keeps its own cursor.
    Llist& operator=(const Llist& other)
    {
        if (this == &other)
            return *this;
        release();
        growthStep = other.growthStep;
        fallback = other.fallback;
        keepOrder = other.keepOrder;
        copyFrom(other);
        return *this;
    }

    ~Llist() { release(); }

    int32_t count() const { return top + 1; }

    virtual Llist& append(const T& value)
    {
        if (capacity == top + 1)
            resize(grown(capacity, growthStep));
        if (capacity == top + 1)
            return *this; // no storage could be had: nothing is counted
        items[++top] = value;
        cursor = top;
        return *this;
    }

    virtual Llist& removeAt(int32_t index)
    {
        if (index == -1)
            index = cursor;
        if (index < 0 || index > top)
            return *this;
        if (top == 0) {
            resize(0);
            return *this;
        }
        if (keepOrder) {
            for (int32_t i = index; i < top; ++i)
                items[i] = items[i + 1];
        } else {
            items[index] = items[top];
        }
        const int32_t n = top; // the element count after removal
        --top;
        if (n < capacity - growthStep)
            resize(n);
        return *this;
    }

    // Out of range answers the fallback and leaves the cursor where it was.
    T& at(int32_t index)
    {
        if (index < 0 || index > top)
            return fallback;
        cursor = index;
        return items[index];
    }

    // Read-only access for const lists; it cannot move the cursor.
    const T& at(int32_t index) const
    {
        if (index < 0 || index > top)
            return fallback;
        return items[index];
    }

    // Resizing to 0 (or below) clears the list and releases its storage.
    Llist& resize(int32_t n)
    {
        if (n <= 0) {
            release();
            return *this;
        }
        T* fresh = new (std::nothrow) T[static_cast<std::size_t>(n)];
        if (fresh == nullptr) {
            release();
            return *this;
        }
        const int32_t keep = top + 1 < n ? top + 1 : n;
        for (int32_t i = 0; i < keep; ++i)
            fresh[i] = items[i];
        delete[] items;
        items = fresh;
        capacity = n;
        if (top > n - 1)
            top = n - 1;
        return *this;
    }

    // The storage always grows by the other list's capacity, even when the
    // free slots would already do.
    Llist& appendAll(const Llist& other)
    {
        const int32_t n = other.top + 1; // read first: other may be this list
        if (other.capacity > 0)
            resize(grown(capacity, other.capacity));
        for (int32_t i = 0; i < n && top + 1 < capacity; ++i) {
            ++top;
            items[top] = other.items[i];
        }
        cursor = top;
        return *this;
    }

    bool next()
    {
        ++cursor;
        if (cursor > top) {
            cursor = top;
            return false;
        }
        return true;
    }

    T* begin() { return items; }
    T* end() { return items == nullptr ? nullptr : items + top + 1; }
    const T* begin() const { return items; }
    const T* end() const { return items == nullptr ? nullptr : items + top + 1; }

  private:
    // A capacity that would not fit in 32 bits is storage that cannot be had.
    static int32_t grown(int32_t current, int32_t by)
    {
        const int64_t want = static_cast<int64_t>(current) + by;
        return want > INT32_MAX ? 0 : static_cast<int32_t>(want);
    }

    void release()
    {
        delete[] items;
        items = nullptr;
        capacity = 0;
        top = -1;
    }

    void copyFrom(const Llist& other)
    {
        if (other.capacity <= 0)
            return;
        items = new (std::nothrow) T[static_cast<std::size_t>(other.capacity)];
        if (items == nullptr)
            return;
        capacity = other.capacity;
        for (int32_t i = 0; i <= other.top; ++i)
            items[i] = other.items[i];
        top = other.top;
    }
};
