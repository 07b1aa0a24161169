// The error handler when memory runs out: the program's allocations can be made to fail from a
// chosen moment, as they do when the address space is used up.

#include "runtime/error.h"
#include "window/error_handler.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

namespace {

std::atomic<bool> allocationsFail{false};

} // namespace

// Every allocation through new, the toolkit's widgets among them, fails once told to. Kept out of
// line: inlined into a caller, the free in delete makes GCC 14 warn of a mismatched deallocation.
[[gnu::noinline]] void *operator new(std::size_t size)
{
    if (allocationsFail.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void *memory) noexcept
{
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void *memory, std::size_t /*size*/) noexcept
{
    std::free(memory);
}

namespace {

// An error whose box cannot be made, of the program's own kind or any other, ends the process
// with status 1 and one line on standard error that names it, rather than throwing out of the
// handler (which ends in std::terminate and a core dump).
TEST(ErrorHandlerDeathTest, WithoutMemoryForTheBoxOneLineOnStandardErrorAndStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The error is made while memory is still there, and raised once it has run out.
    const auto runOutOfMemory = [](const std::exception_ptr &error) {
        QWidget window;
        window.show();
        runHandler(window, [&error] {
            allocationsFail = true;
            std::rethrow_exception(error);
        });
    };
    EXPECT_EXIT(runOutOfMemory(std::make_exception_ptr(std::logic_error("no such thing"))),
                testing::ExitedWithCode(1),
                "(^|\n)tavelline: Unexpected error: no such thing \\(the message box could not be "
                "shown: std::bad_alloc\\)\\. Tavelline has to close\\.\n$");
    EXPECT_EXIT(
        runOutOfMemory(std::make_exception_ptr(runtime::Error::overflow("too large."))),
        testing::ExitedWithCode(1),
        "(^|\n)tavelline: Unexpected error: Overflow: too large\\. \\(the message box could "
        "not be shown: std::bad_alloc\\)\\. Tavelline has to close\\.\n$");
}

} // namespace
