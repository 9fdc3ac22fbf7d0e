#include "browse/pages/VekXSLParser.h"
#include "platform/ole/Exception.h"
#include "ReferenceTemplates.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The settings of a parsed header that differ from the defaults, in a
// fixed order, as "name=value" separated by blanks.
QString Summary(const TVekXSLParser &p)
{
    QStringList out;
    auto add = [&out](bool differs, const char *name, const QString &value) {
        if (differs)
            out << QLatin1String(name) + QLatin1Char('=') + value;
    };
    auto flag = [](bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); };
    const char *types[] = {"index", "record", "list", "unknown"};
    add(p.TemplateType() != ttyRecord, "type", QLatin1String(types[p.TemplateType()]));
    add(!p.Table().isEmpty(), "table", p.Table());
    add(p.RecordsPerPage() != 25, "recordsperpage", QString::number(p.RecordsPerPage()));
    add(p.NewRecords() != 0, "newrecords", QString::number(p.NewRecords()));
    add(p.LeadingZeros() != 0, "leadingzeros", QString::number(p.LeadingZeros()));
    add(p.PreviewPanePos() != pppBottom, "previewpanepos", QStringLiteral("right"));
    add(!p.ValidateLinks(), "validatelinks", flag(p.ValidateLinks()));
    add(!p.Toc(), "toc", flag(p.Toc()));
    add(p.MemoPlainText(), "memoplaintext", flag(p.MemoPlainText()));
    add(p.RecordData(), "recorddata", flag(p.RecordData()));
    add(p.NoDuplicateImages(), "noduplicateimages", flag(p.NoDuplicateImages()));
    add(p.FilenameRecordTitle(), "filenamerecordtitle", flag(p.FilenameRecordTitle()));
    add(p.UseExternalImageFilename(), "useexternalimagefilename", flag(p.UseExternalImageFilename()));
    add(p.Overview(), "overview", flag(p.Overview()));
    add(p.OverviewSimple(), "overviewsimple", flag(p.OverviewSimple()));
    add(p.SkipIfFileExists(), "skipiffileexists", flag(p.SkipIfFileExists()));
    add(p.DisplayWaitIcon() != dwiDefault, "displaywaiticon", flag(p.DisplayWaitIcon() == dwiYes));
    add(!p.OrderBy().isEmpty(), "orderby", p.OrderBy());
    add(!p.Prefix().isEmpty(), "prefix", p.Prefix());
    add(!p.Suffix().isEmpty(), "suffix", p.Suffix());
    add(!p.FileExt().isEmpty(), "fileext", p.FileExt());
    add(!p.Folder().isEmpty(), "folder", p.Folder());
    add(!p.Filename().isEmpty(), "filename", p.Filename());
    add(!p.ImageFolder().isEmpty(), "imagefolder", p.ImageFolder());
    add(!p.LinkToField().Table.isEmpty() || !p.LinkToField().Field.isEmpty(), "linktofield",
        p.LinkToField().Table + QLatin1Char('|') + p.LinkToField().Field);
    add(!p.LookupTables().isEmpty(), "lookuptables", p.LookupTables().join(QLatin1Char(',')));
    add(!p.PickOfTheDay_Table().isEmpty(), "pick", p.PickOfTheDay_Table());
    add(p.PickOfTheDay_AlwaysRefresh(), "pickalways", flag(p.PickOfTheDay_AlwaysRefresh()));
    add(!p.PickOfTheDay_Filter().isEmpty(), "pickfilter", QLatin1Char('[') + p.PickOfTheDay_Filter() + QLatin1Char(']'));
    add(!p.ProcInstr().isEmpty(), "procinstr", p.ProcInstr().join(QLatin1Char(',')));
    return out.join(QLatin1Char(' '));
}

class Header : public ReferenceTemplates
{
protected:
    static void SetUpTestSuite()
    {
        ReferenceTemplates::SetUpTestSuite();
        Db->Tables.GetItem(Variant(QStringLiteral("Video")))->SetAltName(QStringLiteral("Movies"));
    }
    void SetUp() override
    {
        ReferenceTemplates::SetUp();
        ASSERT_TRUE(Dir.isValid());
    }

    QString Write(const QByteArray &text)
    {
        const QString path = Dir.filePath(QStringLiteral("t%1.xsl").arg(++Count));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    QString Parse(const QByteArray &header)
    {
        Parser.Parse(Write(header + "\n<xsl:stylesheet version=\"1.0\">\n</xsl:stylesheet>\n"));
        return Summary(Parser);
    }

    QTemporaryDir Dir;
    int Count = 0;
    TVekXSLParser Parser;
};

TEST_F(Header, KeyRules)
{
    struct Case {
        const char *header;
        const char *summary;
    } cases[] = {
        {"", ""},
        {"<?data Type = \"List\" ?>", "type=list"},
        {"  <?DATA TYPE=index?>  ", "type=index"},
        {"<?data type=\"list\"?>\n<?data type=\"gallery\"?>", ""},
        {"<?data table=\"movies\"?>", "table=Video"},
        {"<?data table=\"contents\"?>\n<?data table=\"nosuch\"?>", "table=Contents"},
        {"<?data recordsperpage=\"50\"?>", "recordsperpage=50"},
        {"<?data recordspage=\"10\"?>", "recordsperpage=10"},
        {"<?data recordsperpage=\"abc\"?>", ""},
        {"<?data recordsperpage=\"0\"?>", ""},
        {"<?data recordsperpage=\"-5\"?>", ""},
        {"<?data newrecords=\"250\"?>", "newrecords=99"},
        {"<?data newrecords=\"x\"?>\n<?data leadingzeros=\"3\"?>", "leadingzeros=3"},
        {"<?data type=\"list\"?>\n<?data recorddata=\"no\"?>", "type=unknown recorddata=yes"},
        {"<?data previewpanepos=\"Right\"?>", "previewpanepos=right"},
        {"<?data validatelinks=\"NO\"?>\n<?data toc=\"No\"?>", "validatelinks=no toc=no"},
        {"<?data validatelinks=\"off\"?>\n<?data toc=\"yes\"?>", ""},
        {"<?data memonoformatting=\"Yes\"?>", "memoplaintext=yes"},
        {"<?data memoplaintext=\"true\"?>", ""},
        {"<?data noduplicateimages=\"yes\"?>\n<?data filenamerecordtitle=\"YES\"?>\n"
         "<?data useexternalimagefilename=\"yes\"?>\n<?data overview=\"yes\"?>\n<?data overviewsimple=\"yes\"?>\n"
         "<?data skipiffileexists=\"yes\"?>",
         "noduplicateimages=yes filenamerecordtitle=yes useexternalimagefilename=yes overview=yes "
         "overviewsimple=yes skipiffileexists=yes"},
        {"<?data displaywaiticon=\"No\"?>", "displaywaiticon=no"},
        {"<?data displaywaiticon=\"maybe\"?>", ""},
        // Values are read lower-cased, but those that name a folder or a
        // whole file keep their spelling: paths here tell case apart.
        {"<?data prefix=\"Ann_\"?>\n<?data suffix=\"_Page\"?>\n<?data fileext=\"HTML\"?>\n"
         "<?data folder=\"/home/Ann/Web Pages\"?>\n<?data filename=\"Index\"?>\n<?data imagefolder=\"Covers/Large\"?>",
         "prefix=ann_ suffix=_page fileext=html folder=/home/Ann/Web Pages filename=Index imagefolder=Covers/Large"},
        {"<?data orderby=\"Title-d,Video.Year\"?>", "orderby=title-d,video.year"},
        {"<?data linktofield=\"Video.Title\"?>", "linktofield=video|title"},
        {"<?data lookuptable=\"Genre\"?>\n<?data lookuptable=\"Actor\"?>", "lookuptables=actor,genre"},
        {"<?data pickoftheday=\"Video\"?>", "pick=video"},
        {"<?data pickoftheday=\"Video ,1, Year > 2000\"?>", "pick=video pickalways=yes pickfilter=[ year > 2000]"},
        {"<?data pickoftheday=\"Video, 1,Year\"?>", "pick=video pickfilter=[1,year]"},
        {"<?data pickoftheday=\"Video,2,Rating=5\"?>", "pick=video pickfilter=[rating=5]"},
        {"<?data pickoftheday=\"Video, Title = 'Alien' \"?>", "pick=video pickfilter=[title = 'alien']"},
        {"<?data pickoftheday=\"Video,1\"?>", "pick=video pickalways=yes"},
        {"<?data SortBy=\"Title\"?>\n<?data Author = \"Ann\"?>", "procinstr=author=ann,sortby=title"},
        // Quotes are optional; a line without "?>" has no value; one without "=" no key.
        {"<?data prefix=abc ?>", "prefix=abc"},
        {"<?data prefix=\"abc\"", ""},
        {"<?data prefix ?>", ""},
        {"<!-- <?data type=\"list\"?> -->\n<?xml-stylesheet type=\"list\"?>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(Parse(c.header).toStdString(), c.summary);
    }
}

TEST_F(Header, OnlyAStylesheetElementAtTheLineStartEndsTheHeader)
{
    EXPECT_EQ(Parse("<?data type=\"list\"?>\n<xsl:Stylesheet>\n<?data toc=\"no\"?>").toStdString(), "type=list");
    EXPECT_EQ(Parse("<?data type=\"list\"?>\n  <xsl:stylesheet>\n<?data toc=\"no\"?>").toStdString(),
              "type=list toc=no");
    // A byte-order mark and CR line ends are read as any other text file.
    EXPECT_EQ(Parse("\xEF\xBB\xBF<?data type=\"index\"?>\r<?data prefix=\"Zo\xC3\xAB\"?>\r\n").toStdString(),
              "type=index prefix=zoë");
}

TEST_F(Header, GetProcInstrMatchesTheBeginningOfAKey)
{
    Parse("<?data sortby=\"Title\"?>\n<?data sorting=\"off\"?>\n<?data Width = \" 300 \"?>");
    EXPECT_EQ(Parser.GetProcInstr(QStringLiteral("SortBy")), QStringLiteral("title"));
    EXPECT_EQ(Parser.GetProcInstr(QStringLiteral("sort")), QStringLiteral("title"));
    EXPECT_EQ(Parser.GetProcInstr(QStringLiteral("sorti")), QStringLiteral("off"));
    EXPECT_EQ(Parser.GetProcInstr(QStringLiteral("width")), QStringLiteral("300"));
    EXPECT_EQ(Parser.GetProcInstr(QStringLiteral("height")), QString());
}

TEST_F(Header, MissingFileLeavesTheParserCleared)
{
    Parse("<?data type=\"list\"?>\n<?data sortby=\"x\"?>");
    const QString missing = Dir.filePath(QStringLiteral("none.xsl"));
    try {
        Parser.Parse(missing);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Template file (\"%1\") could not be found.").arg(missing));
    }
    EXPECT_EQ(Summary(Parser), QString());
    EXPECT_THROW(Parser.Parse(Dir.path()), Exception); // a folder is no template
}

} // namespace
