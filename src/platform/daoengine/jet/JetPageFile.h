// JetPageFile: the pages of a Jet 4 file opened for writing, changed in
// place and guarded by a rollback journal (JetJournal.h).
//
// Reading. Pages are read as they are needed into a cache of bounded size.
// page() and writable() give a pointer into the cache that stays valid until
// the next trim(), rollbackTo(), discard() or commit(): the cache never
// shrinks on its own. Whoever calls trim() holds no page pointer at that
// moment (the writer calls it between rows).
//
// Changes. Every change since the last commit is pending, and the file
// holds none of them: it changes only while a commit writes it, so every
// other reader of the file, and the file after a crash, is at a commit.
//
// Spilling. When the cache holds more pending pages than its bound, trim()
// writes the oldest of them into a temporary file of the transaction's own
// (in the file's folder, without a name, so nothing of it outlives the
// process; where the file system cannot make one, made under a random name
// alone and the name removed at once), read back as they are needed, and
// emptied at every commit and rollback of the whole transaction. A spill
// that fails (a full disk) keeps the pages in memory, and spillFailure()
// says why until a spill succeeds or the transaction is rolled back.
//
// Marks. mark() notes the state of every page and the page count;
// rollbackTo(m) returns to it (m stays valid); forget(m) drops m and every
// later mark, keeping the changes. The first time a page changes after the
// newest mark, what it held is logged: "committed" when it had no pending
// change (its bytes are then in the file), else its bytes.
//
// Commit (in place):
//   1. the file must still be the one opened: the path names the same
//      device and inode, whose size and modification time are as this
//      object last saw them, and whose first two pages (its header and
//      the map of free pages) hold what it last read or wrote there (a file
//      written over in place), and this process holds it exclusively
//      (JetLock.h); else the commit is refused, nothing written;
//   2. the journal (JetJournal.h) gets what the file holds of every page
//      the commit overwrites, with the hashes of what goes over it, and is
//      made hot and flushed, with the folder;
//   3. the write phase: the pending pages go into the file, its size is
//      set, the file flushed;
//   4. the journal's end is flushed (from here the commit holds), and the
//      journal removed.
// A failure before 3 leaves the file untouched. A failure in 3 or 4 plays
// the journal back at once and ends it: the file is then as at its last
// commit. Either way the pending changes are dropped (discard()), and the
// caller rolls the transaction back.
//
// The error state. Where a failure in 3 or 4 cannot be undone (the journal
// cannot be played back, or ended after it was), or a journal cannot be
// removed, the journal stays on disk for the next open to play back, and
// this object refuses every further read and write, and every commit, with
// readFailure() saying what happened and what to do: close the database
// and open it again. A page the file or the temporary file cannot give
// (an input/output error) stops the reading the same way.
//
// Free pages. The global page map (page 1, row 0) is an inline usage map of
// the whole file (1 byte 0, 4 first page, bitmap) or, in larger files, a
// reference map (1 byte 1, then 4-byte numbers of map pages: 05 01 00 00
// and a bitmap of 32736 pages from offset 4); a set bit means the page is
// free, and pages beyond an inline map's window count as free. allocate()
// takes the lowest free page of the file (one that the map lists free and
// that nothing else claims, see setInUseCheck), else a new page at the end;
// release() puts 00 00 00 00 over a page's first bytes and sets its bit.
// The search starts at a hint: past the last free page it found, or at
// the file's end once none was left (so appending pages scans nothing);
// release(), rollbackTo() and discard() move it back. The map is checked as
// it is read, and a map that does not hold fails allocate() and release()
// (lastError()): a row of an unknown kind, a map page that is not one, or
// (at a search from the start) one of the file's own pages (0-2, the map's
// pages) listed free.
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
// The map of free pages is kept in JetFreePages.cpp, the rest in
// JetPageFile.cpp.
//
// May call: JetJournal, JetLock, JetPages (header checks), Qt Core, DaoFileIo (file
// calls).
#pragma once

#include "platform/daoengine/jet/JetJournal.h"
#include "platform/daoengine/jet/JetLock.h"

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
    static constexpr int64_t MaxFileBytes = int64_t(2) << 30;  // Jet's limit: 2 GiB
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
        InUse,      // another open holds the file (JetLock.h)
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
    // The file's lock (JetLock.h) is held first: the one an open of this
    // process holds on it (the engine's opens take it), else one of the
    // file's own, exclusive to write and shared to read (InUse when it is
    // refused). A journal is played back only under an exclusive lock, and
    // refused (Journal) under a shared one; nothing is written to the file
    // unless this process holds it exclusively.
    static std::unique_ptr<JetPageFile> open(const QString &path, QString *why, Refusal *refusal = nullptr,
                                             bool readOnly = false);
    ~JetPageFile();
    JetPageFile(const JetPageFile &) = delete;
    JetPageFile &operator=(const JetPageFile &) = delete;

    bool readOnly() const { return FReadOnly; }
    // Why pages can no longer be given ("" while they can): a page could
    // not be read (the system's words), the file open read-only was changed
    // by another program since it was opened (looked at every few hundred
    // pages read from the file), the lock was lost (stopReading), or the
    // error state (above). From then on no page is given and nothing is
    // committed.
    const QString &readFailure() const { return FFailure; }
    // From now on no page is given (readFailure() says why): the file may
    // have changed under the reader (its lock was lost).
    void stopReading(const QString &why) { FFailure = why; }
    // Why the last spill failed ("" when it did not; see above), and the
    // errno it failed with.
    const QString &spillFailure() const { return FSpillFailure; }
    int spillError() const { return FSpillErrno; }
    // The file's path resolved through links ("" for bytes).
    const QString &path() const { return FPath; }
    // The file opened (its device and inode; zeros for bytes).
    jetlock::FileId fileId() const { return FId; }
    uint32_t pageCount() const { return FPageCount; }
    // nullptr when n is not a page of the file (or cannot be read).
    const uint8_t *page(uint32_t n) const;
    // The same page for changing; nullptr when n is not a page of the file
    // or the file is open read-only.
    uint8_t *writable(uint32_t n);
    // Why the last page() or writable() that gave nullptr did: the page is
    // not one of the file, or (pageUnreadable()) the file could not be
    // read, with what the system said. Kept until clearPageError().
    const QString &pageError() const { return FPageError; }
    bool pageUnreadable() const { return FPageUnreadable; }
    void clearPageError()
    {
        FPageUnreadable = false;
        FPageError.clear();
    }
    // Copies page n as it stands into `out` (PageSize bytes) without
    // keeping it in the cache; false when n is not a page of the file.
    bool copyPage(uint32_t n, uint8_t *out) const;

    // A zeroed page for a new use: a free page of the file, else a new one
    // at its end; 0 when neither can be had (a damaged map of free pages:
    // lastError() says why).
    uint32_t allocate();
    // Returns a page to the free pages; false and lastError() when the page
    // or the map of free pages cannot be read, or the map does not hold.
    bool release(uint32_t n);
    // Asked before a page the map lists free is used again: whether some
    // structure of the file still claims it (and why).
    void setInUseCheck(std::function<bool(uint32_t page, const uint8_t *bytes, QString *why)> check)
    {
        FInUseCheck = std::move(check);
    }
    const QString &lastError() const { return FLastError; }
    // Whether the map of free pages lists page n free; false and
    // lastError() when the map cannot be read or does not hold.
    bool listedFree(uint32_t n, bool *free);

    // Lets the cache shrink to its bound (pending pages spill to the
    // temporary file); invalidates every page pointer. False, lastError()
    // and spillFailure() when a spill failed (the pages then stay in
    // memory).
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
    // *why on failure, the file then as at the last commit, or, in the
    // error state, left for the next open to put back (readFailure()).
    bool commit(QString *why);
    // Back to the last commit: every pending change and mark dropped.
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
    enum Flag : uint8_t { Pending = 1, Spilled = 2 };  // Spilled: its pending bytes are in the temporary file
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
    // Notes why page n cannot be given (pageError()); false.
    bool noPage(uint32_t n) const;
    bool readStored(uint32_t n, uint8_t *out) const;
    // readStored, watched when the file is open read-only (readFailure()).
    bool readFromFile(uint32_t n, uint8_t *out) const;
    uint8_t *appendPage();
    bool setGlobalBit(uint32_t n, bool free);
    bool mapBroken(const QString &what);
    bool globalMap(const uint8_t **map, int *size);
    bool mapPage(const uint8_t *map, int k, uint32_t *number, const uint8_t **bytes);
    bool listedFree(const uint8_t *map, int size, uint32_t n);
    uint32_t findFreePage();
    void grow(uint32_t pages);
    uint8_t flags(uint32_t n) const { return n < FFlags.size() ? FFlags[n] : 0; }
    void logBefore(uint32_t n, Slot *slot);
    // Step 1 of a commit (above); *st the file's fstat, for the journal.
    bool sameFile(struct stat *st, QString *why) const;
    // The file's size and time as this object left them (unknown when it
    // cannot be examined).
    void noteFile();
    // The first pages as this object's commit wrote them (called before
    // its pending pages are let go).
    void noteFirstPages();
    bool openSide(QString *why);
    void closeSide();
    bool spill(const std::vector<uint32_t> &pages, QString *why);
    // The pending bytes of page n: in the cache, or read into `buffer`.
    bool pendingBytes(uint32_t n, uint8_t *buffer, const uint8_t **bytes, QString *why) const;
    // Reads `count` pages lying one after another in the temporary file,
    // from where page n lies there; false and *why when they cannot be.
    bool readSpilled(uint32_t n, uint8_t *out, size_t count, QString *why) const;
    bool writeJournal(const std::vector<uint32_t> &pending, const struct stat &st, QString *why);
    bool writePages(const std::vector<uint32_t> &pending, QString *why);
    // Enters the error state (above); returns `why`.
    QString enterErrorState(const QString &why);
    void clearPending();

    int FFd = -1;
    jetlock::FileId FId;
    jetlock::Lock FOwnLock;  // held when no open of this process holds the file
    bool FReadOnly = false;
    mutable QString FFailure;
    mutable QString FPageError;
    mutable bool FPageUnreadable = false;
    mutable uint64_t FPagesRead = 0;
    QString FPath;
    QByteArray FImage;  // made from bytes: the committed pages
    int64_t FSeenSize = 0;  // -1: unknown
    int64_t FSeenMtimeNs = 0;
    // The header and the map of free pages as last read or written: a file
    // written over in place shows other bytes there (sameFile); empty when
    // they could not be had.
    static constexpr int FirstPagesKept = 2;
    QByteArray FFirstPages;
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
    jetjournal::Writer FJournal;
    static constexpr size_t RunPages = 64;  // neighbouring pages read or written at once

    int FSide = -1;                                // the temporary file of the pages spilled
    std::unordered_map<uint32_t, int64_t> FSideAt;  // page -> its place there
    int64_t FSideEnd = 0;
    QString FSpillFailure;
    int FSpillErrno = 0;

    std::vector<Undo> FUndo;
    std::vector<MarkInfo> FMarks;
    uint32_t FEpoch = 1;
    uint32_t FNextEpoch = 2;

    uint32_t FFreeHint = 3;
    std::function<bool(uint32_t, const uint8_t *, QString *)> FInUseCheck;
    QString FLastError;
};
