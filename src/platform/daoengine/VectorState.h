// Clearing the upper halves of the AVX registers before SQLite's per-row
// work.
//
// Qt's seeded string hash (every QHash or QSet keyed by QString) uses AVX
// and returns with the upper halves of the vector registers still in use.
// Until something clears them, every SSE instruction that follows - in
// glibc's string functions, in SQLite, in our matchers - pays a transition
// penalty on many x86 processors: a LIKE scan ran 2.5 times slower after
// one lookup of a field name. The callbacks SQLite calls for every row or
// comparison (LIKE, the jet_* functions, the JETTEXT collation) clear them
// on entry, which makes the rest of the statement run at full speed, and so
// does Connection::Prepare before the statement it hands out is stepped; the
// instruction itself costs next to nothing. Code that steps a statement
// after its own QHash lookups does best to clear them just before.
// Built for plain x86-64, the compiler keeps no value of ours in the upper
// halves; a build that lets it use AVX itself (where it may) leaves them
// alone.
#pragma once

inline void ClearVectorUpperState()
{
#if defined(__x86_64__) && !defined(__AVX__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        __asm__ volatile("vzeroupper");
#endif
}
