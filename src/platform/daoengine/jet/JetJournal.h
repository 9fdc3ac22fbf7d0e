// JetJournal: the rollback journal that guards a Jet 4 file while it is
// changed in place ("<file>-journal" beside the file, the file's path
// resolved through links).
//
// Before a page of the file is overwritten, the bytes it held at the last
// commit are appended to the journal and the journal is flushed; a commit
// ends by emptying and removing the journal. So a journal with a valid
// header, found when the file is opened, means that a program stopped while
// writing: its records are written back into the file, the file is cut to
// its size at that commit, flushed, and the journal removed, before
// anything reads the file.
//
// Layout (integers little-endian):
//   off    size  field
//   0      64    header slot A
//   64     64    header slot B
//   512    ..    records, each 4104 bytes: 4 page number, 4 checksum of
//                the page number and the data (seeded with the salt), 4096
//                the page's bytes at the last commit
// Header slot:
//   0      8     "MQJETJNL"
//   8      4     format (1)
//   12     4     page size (4096)
//   16     4     sequence number of the slot's writing
//   20     4     salt (random per journal)
//   24     4     the file's page count at the last commit
//   28     4     records that count
//   32     8     the file's device number
//   40     8     the file's inode number
//   48     12    0
//   60     4     checksum of bytes 0..59
// The two slots are written in turn (sequence n goes to slot n % 2), each
// after the records it counts are flushed, and flushed before the file is
// written; a slot torn by a power loss leaves the other one, which counts
// every record whose page may already be in the file. The valid slot with
// the greatest sequence number counts (with no records, the file may still
// have grown: it is cut back). A journal without a valid slot (cut to
// nothing, or stopped before its first header was flushed) means the file
// was not touched: it is removed. A valid slot whose records do not
// check out means the journal is damaged: the file cannot be put back and
// is not opened.
//
// May call: DaoFileIo (file calls), Qt Core.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace jetjournal {

constexpr int PageSize = 4096;
constexpr int64_t RecordsStart = 512;
constexpr int64_t RecordSize = 8 + PageSize;

// The journal's path for a file (its resolved path + "-journal").
QString journalPath(const QString &resolvedFile);

// What an open found.
enum class Recovery {
    None,       // no journal, or one that was never flushed: removed
    RolledBack, // the file was put back as it was at its last commit
    Failed,     // the journal is damaged or belongs to another file, or
                // the file could not be written: *why says which; nothing
                // was changed
};

// Puts the file back from a journal left beside it (see above). `fd` is
// the file open for reading and writing.
Recovery recover(const QString &resolvedFile, int fd, QString *why);
// Whether a journal that needs rolling back lies beside the file (for opens
// that cannot write it).
bool hotJournal(const QString &resolvedFile);

// A journal being written during one commit cycle.
class Writer
{
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool isOpen() const { return FFd >= 0; }
    // Creates (or empties) the journal for the file whose identity is given.
    bool open(const QString &resolvedFile, uint32_t committedPages, uint64_t device, uint64_t inode, int mode,
              QString *why);
    // Appends the committed bytes of a page (not yet flushed); its record
    // number, or -1 on failure.
    int64_t append(uint32_t page, const uint8_t *bytes, QString *why);
    // Flushes the records appended and counts them in a new header, itself
    // flushed: after this, pages recorded may be overwritten in the file.
    bool sync(QString *why);
    // The bytes of record `n` as appended.
    bool read(int64_t n, uint8_t *out) const;
    // Writes every counted record back into the file (fd), cuts it to the
    // committed size and flushes it.
    bool playBack(int fd, QString *why);
    // Empties and removes the journal: the file's state is committed.
    bool finish(QString *why);
    int64_t records() const { return FRecords; }

private:
    int FFd = -1;
    QString FPath;
    uint32_t FSalt = 0;
    uint32_t FSequence = 0;
    uint32_t FCommittedPages = 0;
    uint64_t FDevice = 0;
    uint64_t FInode = 0;
    int64_t FRecords = 0;  // appended
    int64_t FCounted = 0;  // counted by the last header flushed
};

}  // namespace jetjournal
