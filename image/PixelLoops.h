#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// Loop helpers for the filters' inner loops.

// Calls body(std::integral_constant<std::size_t, N>{}) with N = bytesPerPixel
// when it is 1 to 4, so that per-pixel loops work with a compile-time pixel
// size. Returns false, without calling body, for any other size.
template <class Body>
bool WithPixelBytes(std::uint32_t bytesPerPixel, Body&& body)
{
    switch (bytesPerPixel) {
    case 1: body(std::integral_constant<std::size_t, 1>{}); return true;
    case 2: body(std::integral_constant<std::size_t, 2>{}); return true;
    case 3: body(std::integral_constant<std::size_t, 3>{}); return true;
    case 4: body(std::integral_constant<std::size_t, 4>{}); return true;
    default: return false;
    }
}

// Splits the indices below count into consecutive spans and calls
// span(begin, length) for each, in order. Every span but the last has a
// compile-time length (a std::integral_constant): the optimiser vectorises a
// loop of known length even where its cost model refuses loops that need a
// scalar remainder. Write the span's loop in a function whose pointer
// parameters are __restrict, so that no alias check is needed either.
template <class Span>
inline void ForEachSpan(std::size_t count, Span&& span)
{
    constexpr std::size_t kBlockLength = 32;
    std::size_t begin = 0;
    for (; begin + kBlockLength <= count; begin += kBlockLength)
        span(begin, std::integral_constant<std::size_t, kBlockLength>{});
    if (begin < count)
        span(begin, count - begin);
}

// Calls body(std::integral_constant<std::size_t, I>{}) for I = 0 to N - 1,
// written out rather than looped: a per-channel step the optimiser would
// otherwise leave as a short loop, with its values kept in memory.
template <std::size_t N, class Body>
inline void ForEachIndex(Body&& body)
{
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (body(std::integral_constant<std::size_t, I>{}), ...);
    }(std::make_index_sequence<N>{});
}
