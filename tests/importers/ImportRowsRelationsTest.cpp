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

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <functional>

namespace {

const QString TestData = QStringLiteral(VEK_TESTDATA_DIR);

QByteArray Jpeg()
{
    QImage image(120, 180, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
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
        WriteFile(QStringLiteral("covers/") + QLatin1String(name), Jpeg());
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

    auto jetSource = [this](std::unique_ptr<TJetSourceImporter> dlg, const QString &path) {
        dlg->SetSourceEngine(FEngine.get());
        dlg->txtDB->setText(path);
        return std::unique_ptr<TImporterDialog>(std::move(dlg));
    };
    const TImporterCase cases[] = {
        {"Movie Collector", "GenreLink",
         [&] {
             auto dlg = std::make_unique<TfrmMovieCollector>();
             dlg->txtXML->setText(mcSource);
             return std::unique_ptr<TImporterDialog>(std::move(dlg));
         }},
        {"DVD Profiler v2", "VideoImage",
         [&] {
             auto dlg = std::make_unique<TfrmDVDProfiler2>();
             dlg->txtXML->setText(TestData + QStringLiteral("/importers/dvdprofiler2_all_fields.xml"));
             dlg->txtDVDProfiler->setText(covers);
             return std::unique_ptr<TImporterDialog>(std::move(dlg));
         }},
        {"DVD Profiler v3", "VideoImage",
         [&] {
             auto dlg = std::make_unique<TfrmDVDProfiler3>();
             dlg->txtXML->setText(TestData + QStringLiteral("/importers/dvdprofiler3_all_fields.xml"));
             dlg->txtDBFolder->setText(covers);
             return std::unique_ptr<TImporterDialog>(std::move(dlg));
         }},
        {"Ant Movie Catalog", "CreditsLink",
         [&] {
             auto dlg = std::make_unique<TfrmAntMovieCatalog>();
             dlg->txtData->setText(TestData + QStringLiteral("/antmoviecatalog/export.csv"));
             return std::unique_ptr<TImporterDialog>(std::move(dlg));
         }},
        {"DVD Collector", "VideoCustom",
         [&] {
             auto dlg = std::make_unique<TfrmDVDCollector1>();
             dlg->txtData->setText(TestData + QStringLiteral("/dvdcollector/dvdcollector.txt"));
             return std::unique_ptr<TImporterDialog>(std::move(dlg));
         }},
        {"eXtreme Movie Manager", "PersonWebLinks", [&] { return jetSource(std::make_unique<TfrmExtemeMovieManager5>(), emm); }},
        {"Movie Library", "ViewHistory", [&] { return jetSource(std::make_unique<TfrmMovieLibrary>(), ml); }},
        {"All My Movies", "ContentsImage", [&] { return jetSource(std::make_unique<TfrmAllMyMovies>(), amm); }},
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
