// The program's pseudo-random numbers, behind one seam that tests replace.
#pragma once

#include <functional>

// A source gives a number in 0..range-1 for a range >= 1.
using TRandomSource = std::function<int(int range)>;

// A number in 0..range-1 from the source in force; 0 when range < 1. A
// source answer outside the range is folded into it.
int RandomInt(int range);

// Replaces the source in force (an empty function restores the default,
// a generator seeded once per process).
void SetRandomSource(TRandomSource source);

// Scoped replacement, for tests.
class ScopedRandomSource
{
public:
    explicit ScopedRandomSource(TRandomSource source);
    ~ScopedRandomSource();
    ScopedRandomSource(const ScopedRandomSource &) = delete;
    ScopedRandomSource &operator=(const ScopedRandomSource &) = delete;

private:
    TRandomSource FSaved;
};
