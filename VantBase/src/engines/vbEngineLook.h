#pragma once

// An engine's started flag and its centre's use count are read without the centre's lock, as a
// first look that the lock then confirms (vbEngine::isNowStarted, while IsNowStarted tries that
// lock in turns). So every change of them is atomic, and so is that look: it reads a whole value
// that some thread wrote, never a torn or a cached one.

#include <atomic>

namespace vbImpl {

template <class T>
T lookShared(const T& value)
{
    return std::atomic_ref<T>(const_cast<T&>(value)).load(std::memory_order_relaxed);
}

template <class T>
void setShared(T& value, T to)
{
    std::atomic_ref<T>(value).store(to, std::memory_order_relaxed);
}

} // namespace vbImpl
