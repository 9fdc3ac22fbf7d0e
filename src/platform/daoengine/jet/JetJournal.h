// JetJournal: the rollback journal that guards a Jet 4 file while a commit
// writes it in place ("<file>-journal" beside the file, named from the
// file's path resolved through symbolic links).
//
// A commit writes its journal whole before the file is touched: for every
// page it overwrites, the bytes the file holds (the page as at the last
// commit) and a hash of each 512-byte sector of the bytes that go over
// them; the records are flushed, then a header that makes the journal hot,
// then the folder (so that the journal's name is on disk). Then the file is
// written and flushed, and a header that ends the journal is flushed: that
// is the commit's point of no return. The journal is then removed.
//
// Layout (integers little-endian):
//   0      64    header
//   512    ..    records, each 4176 bytes:
//     0     4     page number
//     4     4     0
//     8     8     checksum (seeded with the salt) of the rest of the record
//     16    64    hash of each 512-byte sector of the page's new bytes
//     80    4096  the page's bytes at the last commit
// Header:
//   0      8     "MQJETJNL"
//   8      4     format (2)
//   12     4     page size (4096)
//   16     4     state: 1 being written, 2 hot, 3 ended
//   20     4     salt (random per journal)
//   24     4     the file's page count at the last commit
//   28     4     its page count once the commit is written
//   32     4     records
//   36     4     0
//   40     8     the file's device number
//   48     8     the file's inode number
//   56     4     0
//   60     4     checksum of bytes 0..59
//
// Finding a journal. A file's journals are looked for beside every name it
// has in its folder: its own journal name, and every "*-journal" of the
// folder whose header names the file's device and inode, or whose name
// without "-journal" names the same file (a hard link), so a crash while
// writing through one name is found by an open through another (in a
// folder whose names may not be listed, the own name alone is looked at).
//
// Playing back. Only a hot journal is played back, and only when:
//  - it is a regular file of one link, owned by this user or by the
//    file's owner;
//  - it reads whole and every record checks out; a journal that does not
//    (cut short, a bit flipped) keeps the file from opening and is left as
//    it is: the file is never put back in part;
//  - the file is in the state the journal was written against: its size
//    between the two page counts, and each sector of each recorded page
//    holding either the bytes recorded or bytes of the recorded hash. A
//    copy restored over the file after a crash, or a file another program
//    changed since, is refused: nothing is changed, the journal is left.
// It writes every record's bytes back, cuts the file to its size at the
// last commit, flushes it, ends the journal (flushed) and removes it; a
// crash meanwhile leaves the journal hot, to be played again.
//
// What is not hot: an empty file, or a journal whose header says "being
// written" or "ended", where it is a regular file of one link owned by
// this user or the file's owner: removed by an open that may write the
// file, else left. Anything else at the file's own journal name (another
// kind of file, another owner, other links, a header that is all zeros or
// does not check out) is never written, cut or removed, and never blocks
// a read (a named pipe is opened without waiting): an open to write the
// file is refused, naming it; a damaged journal, or one of the form of
// another version of this program, refuses any open.
//
// May call: DaoFileIo (file calls), Qt Core.
#pragma once

#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <vector>

namespace jetjournal {

constexpr int PageSize = 4096;

// The journal's path for a file (its resolved path + "-journal").
QString journalPath(const QString &resolvedFile);

// How an open goes about the journals beside the file.
enum class Mode {
    Look,      // changes nothing: a hot journal is reported (Hot)
    PlayBack,  // plays a hot journal back, removes those not hot
    Write,     // as PlayBack; and the file's own journal name must be free
               // for the commits to come: anything else there refuses
};

enum class Recovery {
    None,        // nothing to play back
    RolledBack,  // the file was put back as it was at its last commit
    Hot,         // (Look) a journal to play back lies beside the file
    Refused,     // a journal that cannot be played back, or a file in the
                 // way of the journal: nothing was changed; *why names it
                 // and says what to do
    Failed,      // the file or its journal could not be read or written:
                 // *why says what the system said, on which file
};

// Finds the journals of the file `resolvedFile`, open as `fd` (for reading
// and writing, except with Look), and deals with them as `mode` says.
Recovery recover(const QString &resolvedFile, int fd, Mode mode, QString *why);
// Whether a journal beside the file calls for recover() by an open that
// may write it: a hot one, or one that keeps the file from opening (Look;
// nothing changed).
bool hotJournal(const QString &resolvedFile);

// The journal of one commit.
class Writer
{
public:
    Writer() = default;
    ~Writer();  // a journal still open is left as it is
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool isOpen() const { return FFd >= 0; }
    const QString &path() const { return FPath; }
    // Creates the journal of the file `resolvedFile` (whose fstat is
    // `file`) for a commit from `committedPages` to `finalPages` pages,
    // with the file's mode: O_EXCL and O_NOFOLLOW, so nothing found at the
    // name is reused; a journal of this program found there that is not
    // hot (one whose name a commit could not remove) is removed first.
    bool begin(const QString &resolvedFile, const struct stat &file, uint32_t committedPages, uint32_t finalPages,
               QString *why);
    // Adds the record of a page: its bytes in the file and those that go
    // over them.
    bool append(uint32_t page, const uint8_t *before, const uint8_t *after, QString *why);
    // Flushes the records, makes the journal hot (flushed) and flushes the
    // folder: from here the file may be written.
    bool seal(QString *why);
    // Writes every record back into the file (fd), cuts it to its size at
    // the last commit and flushes it.
    bool playBack(int fd, QString *why);
    // Ends the journal (flushed: the file's state is final) and removes
    // it. False when the end could not be flushed: the journal may still
    // be hot.
    bool end(QString *why);
    // Removes the journal begin() made, never sealed or whose file was not
    // touched (nothing else at its name); false when its name stays.
    bool remove(QString *why);
    // Lets go of the journal, leaving it as it is (for the next open).
    void close();

private:
    bool flushRecords(QString *why);
    bool writeHeader(uint32_t state, QString *why);

    int FFd = -1;
    bool FCreated = false;  // the journal at FPath is the one begin() made
    QString FPath;
    uint32_t FSalt = 0;
    uint32_t FCommittedPages = 0;
    uint32_t FFinalPages = 0;
    uint64_t FDevice = 0;
    uint64_t FInode = 0;
    uint32_t FRecords = 0;        // appended
    std::vector<uint8_t> FBuffer;  // records appended and not yet written
    int64_t FWritten = 0;          // bytes of records written
};

}  // namespace jetjournal
