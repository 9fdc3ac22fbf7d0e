// JetPageFile: the pages of a Jet 4 file opened for writing, changed in
// place and guarded by a rollback journal (JetJournal.h).
//
// Reading. Pages are read as they are needed into a cache of bounded size.
// page() and writable() give a pointer into the cache that stays valid until
// the next trim(), rollbackTo(), discard() or commit(): the cache never
// shrinks on its own. Whoever calls trim() holds no page pointer at that
// moment (the writer calls it between rows).
//
// Changes. Every change since the last commit is pending. The file holds
// the committed bytes of every page, but for pages spilled (below).
//
// Marks. mark() notes the state of every page and the page count;
// rollbackTo(m) returns to it (m stays valid); forget(m) drops m and every
// later mark, keeping the changes. The first time a page changes after the
// newest mark, what it held is logged: "committed" when it had no pending
// change (its bytes are then in the file, or in the journal where it was
// spilled), else its bytes.
//
// Commit (in place):
//   1. the file must still be the one opened: the path names the same
//      device and inode, whose size and modification time are as this
//      object last saw them; else the commit is refused, nothing written;
//   2. the committed bytes of every page it overwrites go to the journal,
//      which is flushed with a header counting them;
//   3. the pending pages are written into the file, its size set, the file
//      flushed;
//   4. the journal is emptied and removed.
// A failure in 3 plays the journal back at once; a failure before leaves
// the file untouched. Either way the pending changes stay, for the caller
// to roll back (discard()).
//
// Spilling. When the cache holds more pending pages than its bound,
// trim() writes the oldest of them into the file after steps 1 and 2 for
// them; the journal then guards the file as during a commit, and a page is
// put back from it when a mark before its change is rolled back to.
//
// Free pages. The global page map (page 1, row 0) is an inline usage map of
// the whole file (1 byte 0, 4 first page, bitmap) or, in larger files, a
// reference map (1 byte 1, then 4-byte numbers of map pages: 05 01 00 00
// and a bitmap of 32736 pages from offset 4); a set bit means the page is
// free, and pages beyond an inline map's window count as free. allocate()
// takes the lowest free page of the file (one that the map lists free and
// that nothing else claims, see setInUseCheck), else a new page at the end;
// release() puts 00 00 00 00 over a page's first bytes and sets its bit.
//
// What makes a file writable here (checked by open(); anything else is
// refused before a byte is written):
//   page 0   0x14 4 version 1 (Jet 4; Jet 3 and ACE files are refused)
//            0x18 128 RC4 block: 0x3E 4 database key must be 0 (encrypted
//            files are refused); 0x6E 4 sort order 09 04 00 00 (General;
//            other orders are refused)
//   page 1   row 0: the map of free pages
//   the file is a whole number of 4096-byte pages, at least 3, at most
//   2 GiB.
//
// Made from bytes (the file creator, tests), every page is in memory: marks
// work as above, commit() only forgets them, and bytes() gives the image.
//
// May call: JetJournal, JetPages (header checks), Qt Core, DaoFileIo (file
// calls).
#pragma once

#include "platform/daoengine/jet/JetJournal.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class JetPageFile
{
public:
    static constexpr int PageSize = 4096;
    static constexpr size_t DefaultCachePages = 4096;  // 16 MiB

    // Why open() refused a file.
    enum class Refusal {
        None,
        Missing,    // no such file
        ReadOnly,   // the file may not be written (its mode, its owner, the file system)
        Format,     // not a Jet 4 file this engine writes (the reason says why)
        Damaged,    // its header or its catalog does not hold
        Journal,    // a rollback journal beside it cannot be played back
        Failed,     // it could not be read or put back
    };

    // The file's bytes checked for writing; nullptr and *why when they
    // cannot be written safely.
    static std::unique_ptr<JetPageFile> fromBytes(const QByteArray &bytes, QString *why);
    // The file at `path` (a link is followed: the file it names is written)
    // opened for reading and writing, a journal left beside it rolled back
    // first, checked as above; nullptr, *why and *refusal when it cannot be
    // written safely. With readOnly the file is opened for reading alone
    // (its mode and owner then don't matter) and is never written: a
    // journal beside it is refused (Journal; whoever opens it plays it back
    // first), writable() and allocate() fail, commit() has nothing to write.
    static std::unique_ptr<JetPageFile> open(const QString &path, QString *why, Refusal *refusal = nullptr,
                                             bool readOnly = false);
    ~JetPageFile();
    JetPageFile(const JetPageFile &) = delete;
    JetPageFile &operator=(const JetPageFile &) = delete;

    bool readOnly() const { return FReadOnly; }
    // Open read-only, why pages can no longer be read ("" while they can):
    // a page the file holds could not be read, or the file was changed by
    // another program since it was opened (looked at every few hundred
    // pages read from the file). From then on no page is given.
    const QString &readFailure() const { return FReadFailure; }
    // The file's path resolved through links ("" for bytes).
    const QString &path() const { return FPath; }
    uint32_t pageCount() const { return FPageCount; }
    // nullptr when n is not a page of the file (or cannot be read).
    const uint8_t *page(uint32_t n) const;
    // The same page for changing; nullptr when n is not a page of the file
    // or the file is open read-only.
    uint8_t *writable(uint32_t n);
    // Copies page n as it stands into `out` (PageSize bytes) without
    // keeping it in the cache; false when n is not a page of the file.
    bool copyPage(uint32_t n, uint8_t *out) const;

    // A zeroed page for a new use: a free page of the file, else a new one
    // at its end; 0 when neither can be had (a damaged map of free pages:
    // lastError() says why).
    uint32_t allocate();
    // Returns a page to the free pages.
    void release(uint32_t n);
    // Asked before a page the map lists free is used again: whether some
    // structure of the file still claims it (and why).
    void setInUseCheck(std::function<bool(uint32_t page, const uint8_t *bytes, QString *why)> check)
    {
        FInUseCheck = std::move(check);
    }
    const QString &lastError() const { return FLastError; }

    // Lets the cache shrink to its bound (pending pages spill to the file);
    // invalidates every page pointer. False and lastError() when a spill
    // failed (the pages then stay in memory).
    bool trim();
    // The bound of the cache in pages (tests use small ones).
    void setCacheLimit(size_t pages) { FCacheLimit = pages < 16 ? 16 : pages; }
    // The bound files opened from now on get (tests; 0: the default).
    static void setDefaultCacheLimit(size_t pages);
    size_t cachedPages() const { return FCache.size(); }

    // Whether anything changed since the last commit.
    bool changed() const;
    // Marks (see above).
    size_t mark();
    void rollbackTo(size_t mark);
    void forget(size_t mark);
    size_t marks() const { return FMarks.size(); }
    // Writes every pending change into the file (see above); false and
    // *why on failure, the file then as at the last commit.
    bool commit(QString *why);
    // Back to the last commit: every pending change and mark dropped, the
    // pages spilled put back into the file.
    void discard();
    // The whole file as it stands.
    QByteArray bytes() const;

private:
    JetPageFile() = default;
    struct Slot {
        std::unique_ptr<uint8_t[]> data;
        bool dirty = false;  // pending and not in the file
        uint64_t lastUse = 0;
    };
    enum Flag : uint8_t { Pending = 1, Spilled = 2, Journaled = 4 };
    struct Undo {
        uint32_t page;
        uint32_t previousEpoch;  // the page's logged epoch before this entry
        std::unique_ptr<uint8_t[]> bytes;  // null: as committed
    };
    struct MarkInfo {
        size_t undo;
        uint32_t pageCount;
        uint32_t epoch;
    };

    Slot *load(uint32_t n) const;
    bool readStored(uint32_t n, uint8_t *out) const;
    // readStored, watched when the file is open read-only (readFailure()).
    bool readFromFile(uint32_t n, uint8_t *out) const;
    bool readCommitted(uint32_t n, uint8_t *out) const;
    uint8_t *appendPage();
    void setGlobalBit(uint32_t n, bool free);
    uint32_t findFreePage();
    void grow(uint32_t pages);
    uint8_t flags(uint32_t n) const { return n < FFlags.size() ? FFlags[n] : 0; }
    void logBefore(uint32_t n, Slot *slot);
    bool sameFile(QString *why) const;
    void noteFile();
    bool journalPages(const std::vector<uint32_t> &pages, QString *why);
    bool spill(const std::vector<uint32_t> &pages, QString *why);
    void clearPending();

    int FFd = -1;
    bool FReadOnly = false;
    mutable QString FReadFailure;
    mutable uint64_t FPagesRead = 0;
    QString FPath;
    QByteArray FImage;  // made from bytes: the committed pages
    uint64_t FDevice = 0, FInode = 0;
    int64_t FSeenSize = 0;
    int64_t FSeenMtimeNs = 0;
    int FMode = 0644;
    uint32_t FCommittedPages = 0;
    uint32_t FPageCount = 0;

    mutable std::unordered_map<uint32_t, Slot> FCache;
    mutable uint64_t FClock = 0;
    size_t FCacheLimit = DefaultCachePages;
    size_t FDirty = 0;  // dirty slots

    std::vector<uint8_t> FFlags;          // per page
    std::vector<uint32_t> FLoggedEpoch;   // per page: the epoch its undo was logged in
    size_t FPendingCount = 0;
    std::unordered_map<uint32_t, int64_t> FJournalRecord;  // page -> record
    jetjournal::Writer FJournal;

    std::vector<Undo> FUndo;
    std::vector<MarkInfo> FMarks;
    uint32_t FEpoch = 1;
    uint32_t FNextEpoch = 2;

    uint32_t FFreeHint = 3;
    std::function<bool(uint32_t, const uint8_t *, QString *)> FInUseCheck;
    QString FLastError;
};
