// The three Jet source importers as the main window reaches them: launched
// by number, and the source opened on the program's engine DBEngine.
#include "importers/JetImportTestSupport.h"

#include "importers/F_AllMyMovies.h"
#include "importers/F_ExtremeMovieManager5.h"
#include "importers/F_MovieLibrary.h"
#include "importers/JetImporters.h"
#include "importers/shared/ImporterTable.h"
#include "importers/shared/ImportTarget.h"

#include <QApplication>
#include <QTimer>

namespace {

class JetImportersOnDBEngine : public JetImportTest
{
};

TEST_F(JetImportersOnDBEngine, LaunchedByTheirNumbersAsModalDialogs)
{
    DAODatabase *saved = DB;
    DB = FDb.get();
    TImporterTable table({{1, QStringLiteral("Movie Collector v7"), {}},
                          {3, QStringLiteral("eXtreme Movie Manager v8"), {}},
                          {6, QStringLiteral("Movie Library v1"), {}},
                          {8, QStringLiteral("All My Movies v6"), {}}});
    RegisterJetImporters(&table);
    EXPECT_FALSE(table.Find(1)->Launcher);
    const std::pair<int, const char *> expected[] = {
        {3, "eXtreme Movie Manager v8"}, {6, "Movie Library v1"}, {8, "All My Movies"}};
    for (const auto &[number, caption] : expected) {
        QString shown;
        QTimer::singleShot(0, [&shown] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                shown = w->windowTitle();
                w->close();
            }
        });
        EXPECT_TRUE(table.Launch(number));
        EXPECT_EQ(QString::fromLatin1(caption), shown) << number;
    }
    DB = saved;
}

TEST_F(JetImportersOnDBEngine, TheSourceIsOpenedOnTheProgramsEngine)
{
    QString error;
    const QString path = JetFixtures::WriteMlSample(FDir.path(), QString(), &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    DAOLocalEngine *saved = DBEngine;
    DBEngine = FEngine.get();
    TfrmMovieLibrary dlg;
    EXPECT_EQ(FEngine.get(), &dlg.SourceEngine());
    dlg.txtDB->setText(path);
    const THeadlessRun run = RunImportHeadless(dlg, *FDb);
    DBEngine = saved;
    EXPECT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    EXPECT_EQ(3, CountRows(QStringLiteral("Video")));
}

} // namespace
