// Every importer into a target that enforces its relations: from each
// table that names a title's Video or Contents row (and a person's own
// rows) to that row. A title's rows are stored before any row names them,
// so the import succeeds and stores what it stores in a target without
// relations. Run on both kinds of target (test_importers and
// test_importers_jet_target).
#include "importers/JetImportTestSupport.h"

#include "core/TargetSchema.h"
#include "importers/F_AllMyMovies.h"
#include "importers/F_AntMovieCatalog.h"
#include "importers/F_DVDCollector1.h"
#include "importers/F_DVDProfiler2.h"
#include "importers/F_DVDProfiler3.h"
#include "importers/F_ExtremeMovieManager5.h"
#include "importers/F_MovieCollector.h"
#include "importers/F_MovieLibrary.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace {

const QString TestData = QStringLiteral(VEK_TESTDATA_DIR);

// A dialog of that class, its path edits set by set.
template <class TDialog, class TSet>
std::unique_ptr<TImporterDialog> Dialog(TSet set)
{
    auto dlg = std::make_unique<TDialog>();
    set(*dlg);
    return dlg;
}

// The owner of a table's rows, by the key field that names it.
struct TOwnerKey {
    const char *Field;
    const char *Owner;
};
const TOwnerKey OwnerKeys[] = {{"VideoID", "Video"}, {"ContentsID", "Contents"}};
// A person's own rows (elsewhere PersonID is a lookup key, -1 for none).
const char *const PersonRows[] = {"PersonWebLinks", "PersonImage"};

class ImportRelationsTest : public JetImportTest
{
protected:
    // An empty target of this run's kind at path, open.
    std::unique_ptr<DAODatabase> NewTarget(const QString &name)
    {
        const QString path = Path(name);
        if (JetTarget()) {
            CreateTargetJetFile(path);
            return FEngine->OpenDatabase(path, Variant(true), Variant(false));
        }
        return CreateTargetDatabase(*FEngine, path);
    }

    // Enforced relations into db; returns how many.
    static int Relate(DAODatabase &db)
    {
        int n = 0;
        auto relate = [&](const QString &owner, const QString &table, const QString &key) {
            db.Execute(QStringLiteral("ALTER TABLE [%1] ADD CONSTRAINT [R%2] FOREIGN KEY ([%3]) REFERENCES [%4] ([%3])")
                           .arg(table).arg(++n).arg(key, owner));
        };
        for (const TSchemaTable &t : TargetSchema())
            for (const TSchemaField &f : t.Fields)
                for (const TOwnerKey &k : OwnerKeys)
                    if (f.Name == QLatin1String(k.Field) && t.Name != QLatin1String(k.Owner))
                        relate(QLatin1String(k.Owner), t.Name, f.Name);
        for (const char *table : PersonRows)
            relate(QStringLiteral("Person"), QLatin1String(table), QStringLiteral("PersonID"));
        return n;
    }

    static std::map<QString, int> Counts(DAODatabase &db)
    {
        std::map<QString, int> counts;
        for (const TSchemaTable &t : TargetSchema())
            counts[t.Name] = db.OpenRecordset(t.Name, Variant(int32_t(1)))->RecordCount();
        return counts;
    }
};

struct TImporterCase {
    const char *Name;
    // A table of rows that name the title's (or a person's) rows, which
    // the import fills.
    const char *Linked;
    std::function<std::unique_ptr<TImporterDialog>()> Make;
};

} // namespace

TEST_F(ImportRelationsTest, EveryImporterWritesIntoATargetThatEnforcesItsRelations)
{
    // The sources: the samples of the tests, with covers where they name
    // them, written once into the test's folder.
    const QString covers = Path(QStringLiteral("covers"));
    QDir(covers).mkpath(QStringLiteral("IMAGES"));
    for (const char *name : {"alien_front.JPG", "123.4f.jpg", "IMAGES/123f.jpg", "IMAGES/124b.jpg"})
        WriteFile(QStringLiteral("covers/") + QLatin1String(name), JetFixtures::Picture("JPG", 120, 180));
    QFile mc(TestData + QStringLiteral("/importers/moviecollector_all_fields.xml"));
    ASSERT_TRUE(mc.open(QIODevice::ReadOnly));
    const QString mcSource = WriteFile(QStringLiteral("movies.xml"), mc.readAll().replace("@COVERS@", covers.toUtf8()));
    QString error;
    const QString emm = JetFixtures::WriteEmmSample(Path(QStringLiteral("emm")), &error);
    QDir().mkpath(Path(QStringLiteral("ml")));
    const QString ml = JetFixtures::WriteMlSample(Path(QStringLiteral("ml")), QString(), &error);
    QDir().mkpath(Path(QStringLiteral("amm")));
    const QString amm = JetFixtures::WriteAmmSample(Path(QStringLiteral("amm")), &error);
    ASSERT_FALSE(emm.isEmpty() || ml.isEmpty() || amm.isEmpty()) << error.toStdString();

    auto jetSource = [this](auto *dlg, const QString &path) {
        dlg->SetSourceEngine(FEngine.get());
        dlg->txtDB->setText(path);
    };
    const TImporterCase cases[] = {
        {"Movie Collector", "GenreLink",
         [&] { return Dialog<TfrmMovieCollector>([&](auto &d) { d.txtXML->setText(mcSource); }); }},
        {"DVD Profiler v2", "VideoImage",
         [&] {
             return Dialog<TfrmDVDProfiler2>([&](auto &d) {
                 d.txtXML->setText(TestData + QStringLiteral("/importers/dvdprofiler2_all_fields.xml"));
                 d.txtDVDProfiler->setText(covers);
             });
         }},
        {"DVD Profiler v3", "VideoImage",
         [&] {
             return Dialog<TfrmDVDProfiler3>([&](auto &d) {
                 d.txtXML->setText(TestData + QStringLiteral("/importers/dvdprofiler3_all_fields.xml"));
                 d.txtDBFolder->setText(covers);
             });
         }},
        {"Ant Movie Catalog", "CreditsLink",
         [&] {
             return Dialog<TfrmAntMovieCatalog>(
                 [&](auto &d) { d.txtData->setText(TestData + QStringLiteral("/antmoviecatalog/export.csv")); });
         }},
        {"DVD Collector", "VideoCustom",
         [&] {
             return Dialog<TfrmDVDCollector1>(
                 [&](auto &d) { d.txtData->setText(TestData + QStringLiteral("/dvdcollector/dvdcollector.txt")); });
         }},
        {"eXtreme Movie Manager", "PersonWebLinks",
         [&] { return Dialog<TfrmExtemeMovieManager5>([&](auto &d) { jetSource(&d, emm); }); }},
        {"Movie Library", "ViewHistory", [&] { return Dialog<TfrmMovieLibrary>([&](auto &d) { jetSource(&d, ml); }); }},
        {"All My Movies", "ContentsImage", [&] { return Dialog<TfrmAllMyMovies>([&](auto &d) { jetSource(&d, amm); }); }},
    };

    int n = 0;
    for (const TImporterCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ++n;
        std::unique_ptr<DAODatabase> plain = NewTarget(QStringLiteral("plain%1.mdb").arg(n));
        std::unique_ptr<DAODatabase> related = NewTarget(QStringLiteral("related%1.mdb").arg(n));
        ASSERT_GT(Relate(*related), 0);
        // The relations hold: a link row of no title is refused.
        try {
            related->Execute(QStringLiteral("INSERT INTO GenreLink (ContentsID, GenreID) VALUES (4711, 1)"));
            ADD_FAILURE() << "a link row without its Contents row was stored";
        } catch (const EDAOError &) {
        }

        for (DAODatabase *db : {plain.get(), related.get()}) {
            std::unique_ptr<TImporterDialog> dlg = c.Make();
            const THeadlessRun run = RunImportHeadless(*dlg, *db);
            EXPECT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
        }
        const std::map<QString, int> stored = Counts(*plain);
        EXPECT_EQ(Counts(*related), stored);
        EXPECT_GT(stored.at(QStringLiteral("Contents")), 0);
        EXPECT_GT(stored.at(QLatin1String(c.Linked)), 0);
    }
}
