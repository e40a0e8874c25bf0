// Identifiers of parameterized interfaces, computed at compile time. An instance such as
// IAsyncOperation<bool> gets a name-based (version 5) UUID: SHA-1 over the WinRT namespace
// followed by the UTF-8 signature text of the instance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "inspectable.h"

namespace winrt_signature {

// Text usable as a template argument and joinable at compile time.
template <std::size_t N>
struct fixed_string {
    char value[N + 1]{};
    constexpr fixed_string() = default;
    constexpr fixed_string(const char (&text)[N + 1]) {
        for (std::size_t i = 0; i < N; ++i) value[i] = text[i];
    }
    static constexpr std::size_t size() { return N; }
};
template <std::size_t N>
fixed_string(const char (&)[N]) -> fixed_string<N - 1>;

template <std::size_t A, std::size_t B>
constexpr fixed_string<A + B> operator+(const fixed_string<A>& a, const fixed_string<B>& b) {
    fixed_string<A + B> joined;
    for (std::size_t i = 0; i < A; ++i) joined.value[i] = a.value[i];
    for (std::size_t i = 0; i < B; ++i) joined.value[A + i] = b.value[i];
    return joined;
}
template <std::size_t A, std::size_t B>
constexpr fixed_string<A + B - 1> operator+(const fixed_string<A>& a, const char (&b)[B]) {
    return a + fixed_string<B - 1>(b);
}
template <std::size_t A, std::size_t B>
constexpr fixed_string<A - 1 + B> operator+(const char (&a)[A], const fixed_string<B>& b) {
    return fixed_string<A - 1>(a) + b;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case, as signatures write a GUID.
constexpr fixed_string<38> guid_text(const GUID& guid) {
    constexpr char digits[] = "0123456789abcdef";
    fixed_string<38> text;
    std::size_t at = 0;
    auto put = [&](std::uint64_t value, int hexDigits) {
        for (int shift = (hexDigits - 1) * 4; shift >= 0; shift -= 4) text.value[at++] = digits[(value >> shift) & 0xF];
    };
    text.value[at++] = '{';
    put(guid.Data1, 8);
    text.value[at++] = '-';
    put(guid.Data2, 4);
    text.value[at++] = '-';
    put(guid.Data3, 4);
    text.value[at++] = '-';
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    text.value[at++] = '-';
    for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
    text.value[at++] = '}';
    return text;
}

constexpr std::uint32_t rotate_left(std::uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

template <std::size_t N>
constexpr std::array<std::uint8_t, 20> sha1(const std::array<std::uint8_t, N>& message) {
    constexpr std::size_t padded = ((N + 8) / 64 + 1) * 64;
    std::array<std::uint8_t, padded> data{};
    for (std::size_t i = 0; i < N; ++i) data[i] = message[i];
    data[N] = 0x80;
    const std::uint64_t bits = static_cast<std::uint64_t>(N) * 8;
    for (std::size_t i = 0; i < 8; ++i) data[padded - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));

    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (std::size_t chunk = 0; chunk < padded; chunk += 64) {
        std::uint32_t w[80]{};
        for (std::size_t i = 0; i < 16; ++i) {
            w[i] = static_cast<std::uint32_t>(data[chunk + 4 * i]) << 24 |
                   static_cast<std::uint32_t>(data[chunk + 4 * i + 1]) << 16 |
                   static_cast<std::uint32_t>(data[chunk + 4 * i + 2]) << 8 |
                   static_cast<std::uint32_t>(data[chunk + 4 * i + 3]);
        }
        for (std::size_t i = 16; i < 80; ++i) w[i] = rotate_left(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (std::size_t i = 0; i < 80; ++i) {
            std::uint32_t f = 0, k = 0;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = rotate_left(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotate_left(b, 30);
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> digest{};
    for (std::size_t i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// The version 5 UUID of a signature in the WinRT parameterized-type namespace.
template <std::size_t N>
constexpr GUID guid_of_signature(const fixed_string<N>& signature) {
    constexpr std::uint8_t ns[16] = {0x11, 0xF4, 0x7A, 0xD5, 0x7B, 0x73, 0x42, 0xC0,
                                     0xAB, 0xAE, 0x87, 0x8B, 0x1E, 0x16, 0xAD, 0xEE};
    std::array<std::uint8_t, 16 + N> message{};
    for (std::size_t i = 0; i < 16; ++i) message[i] = ns[i];
    for (std::size_t i = 0; i < N; ++i) message[16 + i] = static_cast<std::uint8_t>(signature.value[i]);
    auto hash = sha1(message);
    hash[6] = static_cast<std::uint8_t>((hash[6] & 0x0F) | 0x50);
    hash[8] = static_cast<std::uint8_t>((hash[8] & 0x3F) | 0x80);
    GUID guid{};
    guid.Data1 = static_cast<std::uint32_t>(hash[0]) << 24 | static_cast<std::uint32_t>(hash[1]) << 16 |
                 static_cast<std::uint32_t>(hash[2]) << 8 | hash[3];
    guid.Data2 = static_cast<std::uint16_t>(hash[4] << 8 | hash[5]);
    guid.Data3 = static_cast<std::uint16_t>(hash[6] << 8 | hash[7]);
    for (std::size_t i = 0; i < 8; ++i) guid.Data4[i] = hash[8 + i];
    return guid;
}

// What a type argument of a parameterized interface looks like at the ABI and in a signature.
// Enumerations and runtime classes of a component add their own specializations.
template <typename T>
struct traits;

template <>
struct traits<bool> {
    using abi_type = boolean;
    static constexpr auto signature = fixed_string{"b1"};
};
template <>
struct traits<INT32> {
    using abi_type = INT32;
    static constexpr auto signature = fixed_string{"i4"};
};
template <>
struct traits<UINT32> {
    using abi_type = UINT32;
    static constexpr auto signature = fixed_string{"u4"};
};
template <>
struct traits<HSTRING> {
    using abi_type = HSTRING;
    static constexpr auto signature = fixed_string{"string"};
};

template <std::size_t N>
constexpr auto enum_signature(const fixed_string<N>& fullName) {
    return "enum(" + fullName + ";i4)";
}
template <std::size_t N>
constexpr auto runtime_class_signature(const fixed_string<N>& fullName, const GUID& defaultInterface) {
    return "rc(" + fullName + ";" + guid_text(defaultInterface) + ")";
}

template <typename T>
constexpr GUID pinterface_iid(const GUID& genericIid) {
    return guid_of_signature("pinterface(" + guid_text(genericIid) + ";" + traits<T>::signature + ")");
}

}  // namespace winrt_signature
