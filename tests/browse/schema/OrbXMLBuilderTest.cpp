#include "browse/pages/OrbTemplates.h"
#include "browse/schema/OrbXMLBuilder.h"
#include "core/OrbApp.h"
#include "platform/ole/Exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A builder that writes nothing of its own.
class EmptyBuilder : public TXMLBuilder
{
public:
    void WriteIndexXML(TExplorerMode) override {}
    void WriteRecordXML(TExplorerMode, const QString &, int32_t) override {}
    void WriteListXML(TExplorerMode, const QString &, const TVekIntList &, int32_t, int32_t, const TSearchCriteria *,
                      const TSortOrder *, const QString &, const QString &, const TTocList *) override
    {
    }
    void BeginDocument(const QString &, const QString &) override { Document.New(); }
};

} // namespace

TEST(Templates, FolderAndFilesByID)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    TOrbApp app;
    app.AppDataFolder = data.path() + QLatin1Char('/');
    app.ExplorerFolder = QStringLiteral("Explorer");

    TTemplates templates;
    EXPECT_EQ(templates.GetFolder(), data.path() + QStringLiteral("/Explorer/"));
    TTemplateItem *home = templates.TemplateList.Add();
    home->TemplateID = QStringLiteral("HomeMain");
    home->FileName = QStringLiteral("index.xsl");
    TTemplateItem *video = templates.TemplateList.Add();
    video->TemplateID = QStringLiteral("Video");
    video->FileName = QStringLiteral("video.xsl");
    video->UserFileName = QStringLiteral("/home/ann/My Video.xsl");

    EXPECT_EQ(templates.IndexOf(QStringLiteral("homemain")), 0);
    EXPECT_EQ(templates.IndexOf(QStringLiteral("Home")), -1);
    EXPECT_EQ(templates.TemplateFile(QStringLiteral("HOMEMAIN")), data.path() + QStringLiteral("/Explorer/index.xsl"));
    EXPECT_EQ(templates.TemplateFile(QStringLiteral("video")), QStringLiteral("/home/ann/My Video.xsl"));
    EXPECT_EQ(templates.TemplateFile(QStringLiteral("none")), QString());

    templates.TemplateList.Folder = QStringLiteral("/srv/templates");
    EXPECT_EQ(templates.GetFolder(), QStringLiteral("/srv/templates/"));
    EXPECT_EQ(templates.TemplateFile(QStringLiteral("HomeMain")), QStringLiteral("/srv/templates/index.xsl"));
}

TEST(XMLBuilder, SavesOnlyADocumentWithARoot)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sub/page.xml"));
    EmptyBuilder builder;
    builder.BeginDocument(QString(), QString());
    try {
        builder.SaveToFile(file);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("XML document is empty."));
    }
    builder.Document.SetRoot(QStringLiteral("index")).NodeNewText(QStringLiteral("title"), QStringLiteral("Zoë"));
    builder.SaveToFile(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<index>\n  <title>Zo\xC3\xAB</title>\n"
                                      "</index>\n"));
}
