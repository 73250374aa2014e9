#include "formats/LargeBuffer.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>

namespace {
constexpr std::size_t kPage = 4096;
}

LargeBuffer::LargeBuffer(std::size_t size) : size_(size)
{
    // Never empty, so Data() is always a valid pointer.
    mapped_ = (std::max<std::size_t>(size, 1) + kPage - 1) / kPage * kPage;
    void* memory = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    // Advice only: without huge pages the buffer works the same, more slowly.
    madvise(memory, mapped_, MADV_HUGEPAGE);
    data_ = static_cast<std::uint8_t*>(memory);
}

LargeBuffer::~LargeBuffer() { Release(); }

void LargeBuffer::DiscardFront(std::size_t size)
{
    const std::size_t pages = std::min(size, mapped_) / kPage * kPage;
    if (pages > 0)
        madvise(data_, pages, MADV_DONTNEED);
}

void LargeBuffer::Release()
{
    if (data_)
        munmap(data_, mapped_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}
