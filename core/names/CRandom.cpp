/*
 * A two-word generator: each call moves counter on by a fixed step and adds to sum two entries of
 * CRCTable, chosen by counter's low two bytes. The bounded forms reduce that raw value by modulo,
 * and the float form scales its low 24 bits. Seeding replaces only sum, with the CRC of a value's
 * hexadecimal text; CRandomizer::Seed takes that value from the bit pattern of the seconds elapsed
 * on the bound game clock.
 */
#include "core/names/CRandom.h"

#include "core/names/CCRC32.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

CRandom GlobalRandom;

namespace {
// Read at each Seed rather than copied, so the clock's current values count.
const long long* g_ClockSysTicks = nullptr;
const float* g_ClockSecsPerTick = nullptr;

unsigned long KeyOfHex(unsigned long x)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lX", x);
    // For example, x = 255 is printed as "FF", and the CRC of that text becomes the key.
    return CCRC32::GetCRC(text);
}
} // namespace

unsigned long CRandom::Rand()
{
    counter += 0x30003UL;
    // The indices come from bits 0 to 7 and 8 to 15 of counter.
    sum += CRCTable[counter & 0xFF] + CRCTable[(counter >> 8) & 0xFF];
    return sum;
}

unsigned long CRandom::Rand(unsigned long n)
{
    unsigned long raw = Rand();
    // For example, n = 9 gives raw % 10, which is 0 to 9. The full range is handled apart because
    // n + 1 would be 0 where unsigned long is 32 bits.
    return n == 0xFFFFFFFFUL ? raw : raw % (n + 1);
}

unsigned long CRandom::Rand(int n) { return Rand(static_cast<unsigned long>(n)); }

float CRandom::Rand(float f)
{
    // 2^-24 * (1 + 2^-23): the product of the largest raw value rounds to exactly f. The
    // products are formed in extended precision and rounded once, on return.
    const unsigned long scaleBits = 0x33800001UL;
    float scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    // Masking to 24 bits lets the long double hold each raw value exactly.
    long double product = static_cast<long double>(Rand() & 0x00FFFFFFUL) * scale;
    product *= f;
    return static_cast<float>(product);
}

void CRandom::Seed(unsigned long x) { sum = KeyOfHex(x); }

void CRandomizer::BindGameClock(const long long* sysTicks, const float* secsPerTick)
{
    g_ClockSysTicks = sysTicks;
    g_ClockSecsPerTick = secsPerTick;
}

void CRandomizer::Seed()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    long long start = g_ClockSysTicks ? *g_ClockSysTicks : 0;
    float secsPerTick = g_ClockSecsPerTick ? *g_ClockSecsPerTick : 0.0f;
    float seconds = static_cast<float>(static_cast<long double>(now.QuadPart - start) * secsPerTick);
    std::uint32_t bits;
    // The float's bit pattern is used rather than its rounded value, so fractions of a second
    // change the seed. With no clock bound, every seed is the same.
    std::memcpy(&bits, &seconds, sizeof bits);
    GlobalRandom.sum = KeyOfHex(bits);
}
