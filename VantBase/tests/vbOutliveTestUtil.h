#pragma once

// The check that an owner's end waits for a worker that still uses the owner at its own end.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace vbtest {

// Frees owner on another thread while its worker is held at its end, expecting the free to wait
// for the worker (what says what a free that did not wait did); release lets the worker go, and
// the free then ends.
template <class T, class F>
void expectEndWaitsForWorker(std::unique_ptr<T>& owner, F release, const char* what)
{
    auto end = std::async(std::launch::async, [&owner] { owner.reset(); });
    EXPECT_EQ(end.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << what;
    release();
    end.get();
}

} // namespace vbtest
