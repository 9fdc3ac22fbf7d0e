// The memory of the picture decodings that run at once in the process.
//
// Every decoding (PictureCodec) reserves the memory it will take, as
// estimated from the picture's header, before the decoder allocates any of
// it, and gives it back when the decoding ends. Reservations together stay
// within kDecodeMemoryBudget: a decoding that does not fit waits until the
// ones running have ended, in the order the reservations were asked for (a
// large one is not passed by smaller ones that come after it). A decoding
// larger than the whole budget runs alone. So the picture workers of an
// import, one per processor, never decode more than the budget at once.
//
// A thread never holds two reservations at once, and nothing waits for
// anything while it holds one, so waiting always ends.
#pragma once

#include <QtGlobal>

// The memory all decodings running at once may take together: one picture
// at Qt's largest size (256 MiB at 32 bits a pixel) with the JPEG decoder's
// own memory beside it.
constexpr qint64 kDecodeMemoryBudget = 384LL << 20;
// A decoding that held at least this much gives what it freed back to the
// system when it ends (glibc keeps freed blocks under 32 MiB in the arena
// of the thread that freed them, one arena for each worker).
constexpr qint64 kTrimAfterBytes = 16LL << 20;

class TDecodeMemory
{
public:
    TDecodeMemory() = default;
    ~TDecodeMemory() { Release(); }
    TDecodeMemory(const TDecodeMemory &) = delete;
    TDecodeMemory &operator=(const TDecodeMemory &) = delete;

    // Waits until Bytes (at most the budget) fit beside the reservations
    // running, then holds them. Once per object.
    void Take(qint64 Bytes);
    // Gives the memory held back (done by the destructor too).
    void Release();

private:
    qint64 FHeld = 0;
};
