// The error handler when memory runs out: the program's allocations can be made to fail from a
// chosen moment, as they do when the address space is used up.

#include "runtime/error.h"
#include "window/error_handler.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

namespace {

std::atomic<bool> allocationsFail{false};

// What malloc gives anyway, and what the forms of new without an alignment ask for.
constexpr std::size_t plainAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// Every form of new comes here, so that memory taken by one form and given back by another (as
// GoogleTest's new (std::nothrow) and plain delete) meets one allocator: the sanitizers' own
// operators, left in place for the forms not replaced, would call that a mismatch.
void *allocate(std::size_t size, std::size_t alignment) noexcept
{
    if (allocationsFail.load(std::memory_order_relaxed))
        return nullptr;
    size = std::max<std::size_t>(size, 1);
    if (alignment <= plainAlignment)
        return std::malloc(size);
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void *allocateOrThrow(std::size_t size, std::size_t alignment)
{
    if (void *memory = allocate(size, alignment))
        return memory;
    throw std::bad_alloc();
}

} // namespace

// Every allocation through new, the toolkit's widgets among them, fails once told to. Kept out of
// line: inlined into a caller, the free in delete makes GCC 14 warn of a mismatched deallocation.
[[gnu::noinline]] void *operator new(std::size_t size)
{
    return allocateOrThrow(size, plainAlignment);
}
[[gnu::noinline]] void *operator new[](std::size_t size)
{
    return allocateOrThrow(size, plainAlignment);
}
[[gnu::noinline]] void *operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
[[gnu::noinline]] void *operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
[[gnu::noinline]] void *operator new(std::size_t size, const std::nothrow_t & /*tag*/) noexcept
{
    return allocate(size, plainAlignment);
}
[[gnu::noinline]] void *operator new[](std::size_t size, const std::nothrow_t & /*tag*/) noexcept
{
    return allocate(size, plainAlignment);
}
[[gnu::noinline]] void *operator new(std::size_t size, std::align_val_t alignment,
                                     const std::nothrow_t & /*tag*/) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
[[gnu::noinline]] void *operator new[](std::size_t size, std::align_val_t alignment,
                                       const std::nothrow_t & /*tag*/) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}

[[gnu::noinline]] void operator delete(void *memory) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void *memory) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void *memory, std::size_t /*size*/) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void *memory, std::size_t /*size*/) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void *memory, std::align_val_t /*alignment*/) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void *memory, std::align_val_t /*alignment*/) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void *memory, std::size_t /*size*/,
                                       std::align_val_t /*alignment*/) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void *memory, std::size_t /*size*/,
                                         std::align_val_t /*alignment*/) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void *memory, const std::nothrow_t & /*tag*/) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void *memory, const std::nothrow_t & /*tag*/) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void *memory, std::align_val_t /*alignment*/,
                                       const std::nothrow_t & /*tag*/) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void *memory, std::align_val_t /*alignment*/,
                                         const std::nothrow_t & /*tag*/) noexcept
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
