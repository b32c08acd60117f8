#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace tamblin::engine {

// An allocator whose resize leaves new elements uninitialised: the mesh
// arrays are sized and then filled whole from a file, and zeroing them first
// would write every byte twice (and the first touch of fresh memory is the
// expensive one).
template <class T> struct DefaultInitAllocator : std::allocator<T> {
    using value_type = T;
    template <class U> struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept { }

    template <class U> void construct(U* at) noexcept(noexcept(::new (static_cast<void*>(at)) U))
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args> void construct(U* at, Args&&... args)
    {
        std::allocator_traits<std::allocator<T>>::construct(*this, at, std::forward<Args>(args)...);
    }
};

template <class T> using UninitializedVector = std::vector<T, DefaultInitAllocator<T>>;

// The same elements in the same order, whichever allocator holds them.
template <class T> bool operator==(const UninitializedVector<T>& a, const std::vector<T>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace tamblin::engine
