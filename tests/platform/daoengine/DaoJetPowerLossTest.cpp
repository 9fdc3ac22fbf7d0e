// A power loss during the commits of a Jet 4 file written in place, and
// during the playback of the journal it leaves: a model of the disk made
// from every call the engine makes on the file, its journal and its folder.
//
// The model. What a call changed is read from the files around it (the
// file layer's watcher is told of each call before it is made). Data
// written to a file is on disk once the file is flushed; until then each
// 512-byte sector of it may or may not be, in any mix, and so may each size
// the file had meanwhile. A name made or removed in the folder is on disk
// once the folder is flushed; until then the folder holds the names as
// after any number of those changes, in order. A state a power loss may
// leave is the flushed state and any such choice; the crash points are the
// moments before each call that changes something.
//
// Each state is opened by the engine: it must be byte for byte one of the
// commits the moment allows (the one before or after the commit under
// way; after a commit was reported done, that one), with nothing left
// beside it, or be refused with the file and the journal left as they are.
#include "DaoJetSafetyFixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <sys/stat.h>

#include <map>

using daofileio::Kind;
using daofileio::Op;

namespace {

constexpr int Sector = 512;

// The bytes of a file and its inode (0: no file at the name).
struct FileState {
    uint64_t inode = 0;
    QByteArray bytes;
};

FileState ReadState(const QString &path)
{
    FileState s;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return s;
    s.inode = st.st_ino;
    s.bytes = f.readAll();
    return s;
}

// One file of the model: what is on disk, and what was written since its
// last flush.
struct ModelFile {
    QByteArray flushed;
    std::map<int64_t, std::vector<QByteArray>> sectors;  // sector -> the versions written, oldest first
    std::vector<int64_t> sizes;                          // sizes it had since the flush

    void Changed(const QByteArray &from, const QByteArray &to)
    {
        for (int64_t at = 0; at < to.size(); at += Sector) {
            const QByteArray now = to.mid(at, Sector);
            if (at >= from.size() || from.mid(at, Sector) != now)
                sectors[at / Sector].push_back(now);
        }
        if (from.size() != to.size())
            sizes.push_back(to.size());
    }
    void Flush(const QByteArray &now)
    {
        flushed = now;
        sectors.clear();
        sizes.clear();
    }
    // A state a power loss may leave: of the sectors written since the
    // flush, a share `data` (0..1) kept, each with one of its versions; its
    // size one it had since, at `sizes` (0: as flushed, 1: the last, else
    // any). Extremes at 0 and 1.
    QByteArray After(QRandomGenerator &random, double data, double sized) const
    {
        int64_t size = flushed.size();
        if (!sizes.empty() && sized > 0 && (sized >= 1 || random.generateDouble() < sized))
            size = sized >= 1 ? sizes.back() : sizes[random.bounded(int(sizes.size()))];
        QByteArray image = flushed;
        int64_t reach = image.size();
        for (const auto &[n, versions] : sectors)
            reach = std::max<int64_t>(reach, n * Sector + versions.back().size());
        image.resize(qsizetype(std::max(reach, size)));
        if (image.size() > flushed.size())
            std::memset(image.data() + flushed.size(), 0, size_t(image.size() - flushed.size()));
        for (const auto &[n, versions] : sectors) {
            if (data <= 0 || (data < 1 && random.generateDouble() >= data))
                continue;
            const QByteArray &v = data >= 1 ? versions.back() : versions[random.bounded(int(versions.size()))];
            std::memcpy(image.data() + n * Sector, v.constData(), size_t(v.size()));
        }
        image.resize(qsizetype(size));
        return image;
    }
};

// The disk under one database and its journal, fed the calls the engine
// makes and the files' states around them.
class DiskModel
{
public:
    DiskModel(const QString &path, const FileState &file, const FileState &journal)
        : FPath(path), FJournal(path + QStringLiteral("-journal")), FFile(file), FName(journal)
    {
        FFiles[Database].Flush(file.bytes);
        if (journal.inode) {
            FAtName = FFolderFlushed = ++FLastJournal;
            FFiles[FAtName].Flush(journal.bytes);
        }
    }

    // A call is about to be made: what the one before it did is read from
    // the files now.
    void Call(Kind kind, Op op)
    {
        Settle();
        FPendingKind = kind;
        FPendingOp = op;
        FHasPending = true;
    }
    // What the last call did (read from the files).
    void Settle()
    {
        if (!FHasPending)
            return;
        FHasPending = false;
        const FileState file = ReadState(FPath);
        const FileState journal = ReadState(FJournal);
        if (FPendingKind == Kind::Database) {
            if (FPendingOp == Op::Sync)
                FFiles[Database].Flush(file.bytes);
            else if (file.bytes != FFile.bytes)
                FFiles[Database].Changed(FFile.bytes, file.bytes);
        }
        // A journal made or removed (a new one may get the inode number of
        // one removed: each is a file of its own here).
        const bool madeOrRemoved = journal.inode != FName.inode;
        if (madeOrRemoved) {
            FAtName = journal.inode ? ++FLastJournal : None;
            FNames.push_back(FAtName);
        }
        if (FPendingKind == Kind::Journal && FAtName != None) {
            ModelFile &j = FFiles[FAtName];
            if (FPendingOp == Op::Sync)
                j.Flush(journal.bytes);
            else if (madeOrRemoved || journal.bytes != FName.bytes)
                j.Changed(madeOrRemoved ? QByteArray() : FName.bytes, journal.bytes);
        }
        if (FPendingKind == Kind::Folder && FPendingOp == Op::Sync) {
            FFolderFlushed = FAtName;
            FNames.clear();
        }
        FFile = file;
        FName = journal;
    }
    // Whether anything may be lost now.
    bool Unflushed() const
    {
        if (!FNames.empty())
            return true;
        for (const auto &[inode, f] : FFiles)
            if (!f.sectors.empty() || !f.sizes.empty())
                return true;
        return false;
    }
    // A state a power loss may leave now: the file's bytes and, when there
    // is one at its name, the journal's.
    struct Image {
        QByteArray file;
        bool journal = false;
        QByteArray journalBytes;
    };
    // `data`: the share of the data written kept; `meta`: of the sizes and
    // names (see ModelFile::After).
    Image Loss(QRandomGenerator &random, double data, double meta) const
    {
        Image image;
        image.file = FFiles.at(Database).After(random, data, meta);
        int name = FFolderFlushed;
        if (!FNames.empty()) {
            const int kept = meta >= 1 ? int(FNames.size()) : meta <= 0 ? 0 : random.bounded(int(FNames.size()) + 1);
            if (kept > 0)
                name = FNames[size_t(kept - 1)];
        }
        if (name != None) {
            image.journal = true;
            image.journalBytes = FFiles.at(name).After(random, data, meta);
        }
        return image;
    }

private:
    QString FPath, FJournal;
    static constexpr int Database = 0, None = -1;
    FileState FFile, FName;                // as last read
    std::map<int, ModelFile> FFiles;       // the database, then each journal made
    int FLastJournal = Database;
    int FAtName = None;                    // the journal at its name
    int FFolderFlushed = None;             // ... on disk
    std::vector<int> FNames;               // what was at the name after each change since the folder's flush
    Kind FPendingKind = Kind::Database;
    Op FPendingOp = Op::Any;
    bool FHasPending = false;
};

class DaoJetPowerLossTest : public JetSafetyTest
{
protected:
    // The states a power loss may leave at a crash point, and the committed
    // states it may come back as.
    struct Point {
        std::vector<DiskModel::Image> images;
        std::vector<QByteArray> allowed;
    };
    // Records the crash points of what runs while it stands: before each
    // call that changes something, the states a power loss may leave then
    // (none of what was not flushed kept, all of it, the sizes and names
    // without the data and the other way round, and mixes).
    class Recorder
    {
    public:
        Recorder(const QString &path, QRandomGenerator &random, std::vector<Point> *points)
            : FModel(path, ReadState(path), ReadState(path + QStringLiteral("-journal"))), FRandom(random), FPoints(points)
        {
            FPlan.watch = [this](Kind kind, Op op) {
                if (kind == Kind::Side || kind == Kind::Lock || op == Op::Read || op == Op::Stat || op == Op::List
                    || op == Op::Lock)
                    return;
                Take();
                FModel.Call(kind, op);
            };
            daofileio::SetPlan(&FPlan);
        }
        ~Recorder() { daofileio::SetPlan(nullptr); }
        // Pages written to the temporary file of a transaction so far.
        int Spilled() const { return FPlan.count(Kind::Side, Op::Write); }
        // The committed states the points from now on may come back as.
        std::vector<QByteArray> allowed;
        // A crash point now.
        void Take()
        {
            FModel.Settle();
            if (!FModel.Unflushed())
                return;
            Point p;
            p.allowed = allowed;
            const std::pair<double, double> mixes[] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}, {0.5, 1}, {0.9, 1}, {0.5, 0.5}, {0.2, 0.8}};
            for (const auto &[data, meta] : mixes)
                p.images.push_back(FModel.Loss(FRandom, data, meta));
            FPoints->push_back(std::move(p));
        }

    private:
        DiskModel FModel;
        QRandomGenerator &FRandom;
        std::vector<Point> *FPoints;
        daofileio::Plan FPlan;
    };
    struct Tally {
        int points = 0, images = 0, torn = 0, committed = 0, refused = 0;
    };
    // Puts each image of each point in the file's place (its inode kept, as
    // the journal names it) and opens it: it must come back as one of the
    // point's committed states with nothing beside it, or be refused with
    // the file and the journal left as they are. A refusal is only right
    // for a journal whose header never reached the disk (its name and size
    // did, its data not: a file system that orders no data before names and
    // sizes), which this program cannot tell from another program's file.
    void Check(const QString &path, const std::vector<Point> &points, Tally *tally)
    {
        const QString journal = path + QStringLiteral("-journal");
        for (size_t p = 0; p < points.size(); ++p) {
            ++tally->points;
            for (size_t i = 0; i < points[p].images.size(); ++i) {
                SCOPED_TRACE(QStringLiteral("crash point %1, image %2").arg(p).arg(i).toStdString());
                const DiskModel::Image &image = points[p].images[i];
                const std::vector<QByteArray> &allowed = points[p].allowed;
                QFile::remove(journal);
                Restore(path, image.file);
                if (image.journal)
                    Restore(journal, image.journalBytes);
                ++tally->images;
                tally->torn += std::find(allowed.begin(), allowed.end(), image.file) == allowed.end();
                QString why;
                const int films = FilmsIn(path, &why);
                if (films < 0) {
                    ++tally->refused;
                    EXPECT_TRUE(image.journal && image.journalBytes.left(64) == QByteArray(64, '\0')
                                && why.contains(QLatin1String("holds no journal")))
                        << why.toStdString();
                    EXPECT_EQ(ReadState(path).bytes, image.file);
                    EXPECT_EQ(ReadState(journal).bytes, image.journalBytes);
                    continue;
                }
                ++tally->committed;
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), ReadState(path).bytes), allowed.end())
                    << "the file came back as no committed state (" << films << " films)";
                EXPECT_EQ(FolderFiles(path), QStringList{QStringLiteral("films.mdb")});
            }
        }
    }
    void Report(const char *what, const Tally &t)
    {
        RecordProperty(what, QStringLiteral("%1 crash points, %2 states (%3 with the file torn): %4 a committed "
                                            "state, %5 refused")
                                 .arg(t.points)
                                 .arg(t.images)
                                 .arg(t.torn)
                                 .arg(t.committed)
                                 .arg(t.refused)
                                 .toStdString());
    }
};

}  // namespace

// A power loss at any point of three commits (rows added, the file
// growing; rows changed and removed, pages overwritten and freed; one
// larger than the cache, its pages in the temporary file until the
// commit) leaves a state that opens as the commit before or after the one
// under way (after one reported done, as that one), never as anything
// else; so does a power loss while the next open plays back the journal of
// a commit cut short amid its pages.
TEST_F(DaoJetPowerLossTest, APowerLossAtAnyPointLeavesACommittedState)
{
    const QString path = MakeFile();
    QRandomGenerator random(46);
    std::vector<QByteArray> states = {ReadState(path).bytes};
    std::vector<Point> points;
    {
        Recorder recorder(path, random, &points);
        recorder.allowed = {states.back()};
        ComPtr<IDaoDatabase> db;
        const std::vector<std::function<void()>> changes = {
            [&] { AddFilms(db.get(), 12); },
            [&] {
                ASSERT_OK(db->Execute(QStringLiteral("UPDATE Films SET Title = Title & ' (cut)', Cover = Null WHERE ID < 8"),
                                      OmittedParam()));
                ASSERT_OK(db->Execute(QStringLiteral("DELETE FROM Films WHERE ID > 10"), OmittedParam()));
            },
            [&] { AddFilms(db.get(), 30, QStringLiteral("Big")); },
        };
        for (size_t c = 0; c < changes.size(); ++c) {
            if (c != 1) {
                // The last one opened with a cache of 16 pages.
                if (db) {
                    ASSERT_OK(db->Close());
                }
                JetPageFile::setDefaultCacheLimit(c == 2 ? 16 : 0);
                db = OpenExclusive(path);
            }
            ASSERT_OK(db->BeginTrans());
            changes[c]();
            const size_t first = points.size();
            ASSERT_OK(db->CommitTrans(0)) << LastErrorText(FEngine.get()).toStdString();
            recorder.Take();
            states.push_back(ReadState(path).bytes);
            ASSERT_NE(states.back(), states[states.size() - 2]);
            // The commit's points may come back as it too.
            for (size_t p = first; p < points.size(); ++p)
                points[p].allowed.push_back(states.back());
            recorder.allowed = {states.back()};
        }
        EXPECT_GT(recorder.Spilled(), 0);
        ASSERT_OK(db->Close());
    }
    for (const QByteArray &s : states) {
        Restore(Path(QStringLiteral("state.mdb")), s);
        ExpectWalksClean(Path(QStringLiteral("state.mdb")));
    }
    QFile::remove(Path(QStringLiteral("state.mdb")));
    Tally commits;
    Check(path, points, &commits);
    Report("commits", commits);
    EXPECT_GE(commits.images, 100);
    EXPECT_GT(commits.torn, 20);

    // A power loss during the playback of the journal of a commit cut short
    // with its journal and part of its pages on disk.
    const QString journal = path + QStringLiteral("-journal");
    const DiskModel::Image *cut = nullptr;
    const Point *of = nullptr;
    for (const Point &p : points)
        for (const DiskModel::Image &image : p.images)
            if (!cut && p.allowed.size() == 2 && image.journal && image.file != p.allowed[0] && image.file != p.allowed[1]) {
                cut = &image;
                of = &p;
            }
    ASSERT_TRUE(cut);
    QFile::remove(journal);
    Restore(path, cut->file);
    Restore(journal, cut->journalBytes);
    std::vector<Point> playback;
    {
        Recorder recorder(path, random, &playback);
        recorder.allowed = {of->allowed[0]};
        ASSERT_GE(FilmsIn(path), 0);
        recorder.Take();
    }
    ASSERT_EQ(ReadState(path).bytes, of->allowed[0]);
    Tally played;
    Check(path, playback, &played);
    Report("playback", played);
    EXPECT_GE(played.points, 3);
}
