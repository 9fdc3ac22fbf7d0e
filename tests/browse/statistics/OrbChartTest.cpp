#include "StatisticsFixture.h"
#include "browse/statistics/OrbChart.h"
#include "browse/explorer/OrbDatabase.h"
#include "browse/statistics/StatisticsBase.h"
#include "core/OrbApp.h"
#include "platform/vcl/PictureCodec.h"

#include <gtest/gtest.h>

using reference::TRefStatistics;

namespace {

// Whether two colours differ by at most Tolerance in each channel (JPEG
// pictures are not exact).
bool Near(QRgb a, QColor b, int tolerance = 0)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// A chart of the points (label, value) drawn by the window as the
// definition says, ChartType included.
class ChartWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Window.Definition = &Def;
        Window.Data = &Data;
        Def.Legend = false;
    }

    void Draw(std::initializer_list<std::pair<const char *, double>> points, int width = 400, int height = 200)
    {
        Data.Clear();
        Data.ChartType = Def.ChartType;
        for (const auto &[label, value] : points)
            Data.Add(Variant(QString::fromLatin1(label)), value);
        Data.CalculateMinMax();
        Window.Chart->resize(width, height);
        Window.DrawChart();
        Image = Window.Chart->ToImage();
    }

    QColor Point(int i) const { return Window.Chart->PaletteColor(i); }

    TStatisticsDefinitionItem Def;
    TStatisticsData Data;
    TRefStatistics Window;
    QImage Image;
};

}  // namespace

TEST_F(ChartWindow, SeriesAndAxesFollowTheDefinition)
{
    Def.ChartType = kChartHorizBar;
    Def.Labels = true;
    Def.AxisLabels = true;
    Def.View3D = true;
    Draw({{"a", 1}, {"b", 2}, {"c", 3}});
    const TOrbChart &chart = *Window.Chart;
    for (int i = 0; i < TOrbChart::kSeriesCount; ++i) {
        EXPECT_EQ(chart.Series(i).Active, i == 1);
        EXPECT_TRUE(chart.Series(i).MarksVisible);
        ASSERT_EQ(chart.Series(i).Points.size(), 3u);
        EXPECT_EQ(chart.Series(i).Points[0].Label, QStringLiteral("a"));
    }
    // The first point at the top of the horizontal bars.
    EXPECT_EQ(chart.Series(1).Points[0].Position, 2);
    EXPECT_EQ(chart.Series(1).Points[2].Position, 0);
    EXPECT_EQ(chart.Series(0).Points[0].Position, 0);
    EXPECT_FALSE(chart.BottomAxis.Automatic);
    EXPECT_EQ(chart.BottomAxis.Increment, 1);
    EXPECT_DOUBLE_EQ(chart.BottomAxis.Maximum, 3 * 1.05);
    EXPECT_TRUE(chart.LeftAxis.Automatic);
    EXPECT_TRUE(chart.LeftAxis.LabelsVisible);
    EXPECT_FALSE(chart.LeftAxis.TicksVisible);
    EXPECT_EQ(chart.Chart3DPercent, 15);
    EXPECT_TRUE(chart.View3D);

    // Bars: the values on the left axis; 40 points give a shallower look.
    Def.ChartType = kChartBar;
    Def.AxisLabels = false;
    Data.Clear();
    for (int i = 0; i < 40; ++i)
        Data.Add(Variant(QString::number(i)), i);
    Window.DrawChart();
    EXPECT_TRUE(chart.Series(0).Active);
    EXPECT_FALSE(chart.LeftAxis.Automatic);
    EXPECT_TRUE(chart.BottomAxis.Automatic);
    EXPECT_FALSE(chart.BottomAxis.LabelsVisible);
    EXPECT_EQ(chart.Chart3DPercent, 5);

    // Pages: the last page keeps the room of a whole page.
    Data.PointsPerPage = 15;
    Window.DrawChart();
    EXPECT_EQ(chart.Series(0).Points.size(), 15u);
    EXPECT_EQ(chart.MaxPointsPerPage, 0);
    Data.Page = 3;
    Window.DrawChart();
    ASSERT_EQ(chart.Series(0).Points.size(), 10u);
    EXPECT_EQ(chart.Series(0).Points[0].Label, QStringLiteral("30"));
    EXPECT_EQ(chart.Series(1).Points[0].Position, 9);
    EXPECT_EQ(chart.MaxPointsPerPage, 15);

    EXPECT_EQ(Window.GetTheme(-1), QStringLiteral("Opera"));
    EXPECT_EQ(Window.GetTheme(Window.Themes.size()), QStringLiteral("Opera"));
    EXPECT_EQ(Window.GetTheme(1), Window.Themes.at(1));
}

TEST_F(ChartWindow, BarsAreDrawnToTheirValues)
{
    // Three bars side by side; the highest nearly fills the height.
    Draw({{"low", 1}, {"mid", 2}, {"high", 4}});
    ASSERT_EQ(Image.size(), QSize(400, 200));
    const int nearTop = 40, nearBottom = 170;
    const int x[] = {75, 205, 335};
    EXPECT_TRUE(Near(Image.pixel(x[2], nearTop), Point(2)));
    EXPECT_TRUE(Near(Image.pixel(x[2], nearBottom), Point(2)));
    EXPECT_TRUE(Near(Image.pixel(x[0], nearBottom), Point(0)));
    EXPECT_TRUE(Near(Image.pixel(x[0], nearTop), Qt::white));
    EXPECT_TRUE(Near(Image.pixel(x[1], 130), Point(1)));
    EXPECT_TRUE(Near(Image.pixel(x[1], nearTop), Qt::white));

    // Horizontal: the first point at the top, reaching furthest.
    Def.ChartType = kChartHorizBar;
    Draw({{"first", 4}, {"second", 1}});
    EXPECT_TRUE(Near(Image.pixel(330, 50), Point(0)));
    EXPECT_TRUE(Near(Image.pixel(330, 140), Qt::white));
    EXPECT_TRUE(Near(Image.pixel(60, 140), Point(1)));
}

TEST_F(ChartWindow, LegendAtTheRight)
{
    auto pointPixels = [this](int fromX) {
        int n = 0;
        for (int x = fromX; x < Image.width(); ++x)
            for (int y = 0; y < Image.height(); ++y)
                n += Near(Image.pixel(x, y), Point(0)) ? 1 : 0;
        return n;
    };
    Draw({{"only", 1}});
    EXPECT_EQ(pointPixels(345), 0);
    Def.Legend = true;
    Draw({{"only", 1}});
    EXPECT_GT(pointPixels(345), 20);  // its swatch
}

TEST_F(ChartWindow, PiesAndDonuts)
{
    // One half each: the right half is the first slice, the left the second.
    Def.ChartType = kChartPie;
    Draw({{"a", 1}, {"b", 1}});
    EXPECT_TRUE(Near(Image.pixel(230, 100), Point(0)));
    EXPECT_TRUE(Near(Image.pixel(170, 100), Point(1)));
    Def.ChartType = kChartDonut;
    Draw({{"a", 1}, {"b", 1}});
    EXPECT_TRUE(Near(Image.pixel(200, 100), Qt::white));
    EXPECT_TRUE(Near(Image.pixel(280, 100), Point(0)));
    // Nothing to share: no slices.
    Draw({{"a", 0}});
    EXPECT_TRUE(Near(Image.pixel(280, 100), Qt::white));
}

TEST_F(ChartWindow, EveryKindAtAnySize)
{
    // Small, large and odd sizes, with every option on: nothing fails, and
    // the picture has the chart's size.
    Def.Labels = Def.AxisLabels = Def.View3D = Def.Legend = true;
    for (int type = kChartBar; type <= kChartDonut; ++type) {
        Def.ChartType = type;
        for (const QSize size : {QSize(1, 1), QSize(40, 12), QSize(400, 200), QSize(1200, 90)}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << size.width() << " x " << size.height());
            Draw({{"A long label of a point", 1234567.5}, {"b", -3}, {"c", 0}, {"", 2}}, size.width(), size.height());
            EXPECT_EQ(Image.size(), size);
        }
    }
    Window.Chart->resize(TOrbChart::kMaxSide + 1, 10);
    EXPECT_TRUE(Window.Chart->ToImage().isNull());
    QByteArray jpeg;
    EXPECT_FALSE(Window.Chart->ExportJPEG(jpeg));
}

TEST(ChartValues, Formats)
{
    EXPECT_EQ(TOrbChart::FormatValue(1234.5, QStringLiteral("#,##0.00")),
              orbapp::FormatNumber(1234.5, true, 1, 2));
    EXPECT_EQ(TOrbChart::FormatValue(1234.5, QStringLiteral("#,##0")), orbapp::FormatNumber(1235, true, 1, 0));
    EXPECT_EQ(TOrbChart::FormatValue(0, QStringLiteral("#,##0")), QStringLiteral("0"));
}

// ---------------------------------------------------------------- command

namespace {

class ChartCommand : public StatisticsFixture
{
protected:
    // The page text after the chart commands.
    QString Run(const QString &page)
    {
        QStringList lines = page.split(QLatin1Char('\n'));
        Db->ProcessChartCommands(lines);
        return lines.join(QLatin1Char('\n'));
    }

    QImage Picture(size_t index)
    {
        QImage image;
        if (index < Db->PageImages.size())
            DecodePicture(Db->PageImages[index], "jpeg", image);
        return image;
    }
};

QString Tag(int index, int width, int height)
{
    return QStringLiteral("<img src=\"*IMAGELIST:%1\" width=\"%2\" height=\"%3\" border=\"0\"/>")
        .arg(index)
        .arg(width)
        .arg(height);
}

}  // namespace

TEST_F(ChartCommand, SizesAndDefaults)
{
    struct Case {
        const char *command;
        int width, height;
    };
    const Case cases[] = {
        {"##cmd:chart:0,0,1,1,1,contents,genre##", 400, 200},
        {"##cmd:chart:x,,1,1,1,contents,genre##", 400, 200},
        {"##cmd:chart:-5,-7,1,1,1,contents,genre##", 400, 200},
        {"##cmd:chart:300,120,,,,contents,genre##", 300, 120},
        {"##cmd:chart:100000,100000,1,1,1,contents,genre##", TOrbDatabase::kMaxChartSide, TOrbDatabase::kMaxChartSide},
        {"##cmd:chart:640,2147483647,1,1,1,contents,genre##", 640, TOrbDatabase::kMaxChartSide},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Run(QStringLiteral("<p>") + QString::fromLatin1(c.command) + QStringLiteral("</p>")),
                  QStringLiteral("<p>") + Tag(0, c.width, c.height) + QStringLiteral("</p>"));
        ASSERT_EQ(Db->PageImages.size(), 1u);
        EXPECT_EQ(Picture(0).size(), QSize(c.width, c.height));
    }
}

TEST_F(ChartCommand, ValuesAndFlags)
{
    // What the window was given, seen when its data are computed.
    struct Seen {
        TStatisticsDefinitionItem Def;
        QString Theme, Title, Field, SumField;
    };
    class Recording : public TRefStatistics
    {
    public:
        explicit Recording(Seen &out) : Out(out) {}
        Seen &Out;

    protected:
        void AfterCompute() override
        {
            Out.Def.Assign(*Definition);
            Out.Theme = Chart->Theme();
            Out.Title = Chart->Title;
            Out.Field = Definition->Field->Name();
            Out.SumField = Definition->SumField ? Definition->SumField->Name() : QString();
        }
    };
    Seen seen;
    App->StatisticsFormClass = [&seen] { return std::make_unique<Recording>(seen); };

    struct Case {
        const char *parts;  // after "w,h,"
        int type;
        const char *theme, *title, *field, *sumField;
        bool view3D, legend, labels, axisLabels, showSortBy, addMissingDates;
        TStatSortBy sortBy;
        TDateInclude dateInclude;
        int top;
        int filterItems;
    };
    const Case cases[] = {
        {"", 1, "Opera", "", "Genre", "", false, false, false, false, false, false, ssbValue, dicYMD, 32, 0},
        {"2,2,0,video,format,price,-1,2,3,5,,The title", 2, "Classic", "The title", "Format", "Price", false, true,
         true, false, true, false, ssbValueDesc, dicY, 5, 0},
        {"3,99,1,video,Acquired,,63,0,0,0,title!=Alien", 3, "Opera", "", "DateAcquired", "", true, true, true, true,
         true, true, ssbCountDesc, dicYMD, 0, 1},
        {"4,3,1,vid&#101;o,format,,9,5,2,1,title=Alien@!title=Brazil", 4, "Dark", "", "Format", "", true, false,
         false, true, false, false, ssbCountDesc, dicYM, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parts);
        QString parts = QString::fromLatin1(c.parts);
        if (parts.isEmpty())
            parts = QStringLiteral(",,,contents,genre");
        seen.Def.Assign(TStatisticsDefinitionItem());
        seen.Theme = seen.Title = seen.Field = seen.SumField = QString();
        const QString result = Run(QStringLiteral("##cmd:chart:0,0,") + parts + QStringLiteral("##"));
        EXPECT_TRUE(result.startsWith(QStringLiteral("<img src=\"*IMAGELIST:0\""))) << result.toStdString();
        const TStatisticsDefinitionItem &d = seen.Def;
        EXPECT_EQ(d.ChartType, c.type);
        EXPECT_EQ(seen.Theme, QString::fromLatin1(c.theme));
        EXPECT_EQ(seen.Title, QString::fromLatin1(c.title));
        EXPECT_EQ(seen.Field, QString::fromLatin1(c.field));
        EXPECT_EQ(seen.SumField, QString::fromLatin1(c.sumField));
        EXPECT_EQ(d.View3D, c.view3D);
        EXPECT_EQ(d.Legend, c.legend);
        EXPECT_EQ(d.Labels, c.labels);
        EXPECT_EQ(d.AxisLabels, c.axisLabels);
        EXPECT_EQ(d.FieldShowSortBy, c.showSortBy);
        EXPECT_EQ(d.AddMissingDates, c.addMissingDates);
        EXPECT_EQ(d.SortBy, c.sortBy);
        EXPECT_EQ(d.DateInclude, c.dateInclude);
        EXPECT_EQ(d.TopRecords, c.top);
        EXPECT_EQ(d.PointsPerPage, 0);
        EXPECT_EQ(d.Filter.Count(), c.filterItems);
    }
}

TEST_F(ChartCommand, BarsOfTheCounts)
{
    // Genres: Comedy 1, Drama 1, Sci-Fi 2, in bars of the default palette.
    EXPECT_EQ(Run(QStringLiteral("##cmd:chart:400,200,1,1,1,contents,genre##")), Tag(0, 400, 200));
    const QImage bars = Picture(0);
    TOrbChart colours;
    colours.ApplyTheme(QStringLiteral("Opera"), 1);
    EXPECT_TRUE(Near(bars.pixel(335, 40), colours.PaletteColor(2), 24));
    EXPECT_TRUE(Near(bars.pixel(335, 170), colours.PaletteColor(2), 24));
    EXPECT_TRUE(Near(bars.pixel(75, 170), colours.PaletteColor(0), 24));
    EXPECT_TRUE(Near(bars.pixel(75, 40), Qt::white, 24));

    // Alien aside, each genre has one title: the TOP 1 ties keep all three,
    // each as high as the others.
    EXPECT_EQ(Run(QStringLiteral("##cmd:chart:400,200,1,1,1,contents,genre,,0,4,1,1,title!=Alien##")),
              Tag(0, 400, 200));
    const QImage ties = Picture(0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(ties.pixel(75 + 130 * i, 40), colours.PaletteColor(i), 24)) << i;
}

TEST_F(ChartCommand, NothingForWhatCannotBeDrawn)
{
    const struct {
        const char *page, *result;
    } cases[] = {
        {"[##cmd:chart:400,200,1,1,1,video,nosuchfield##]", "[]"},
        {"[##cmd:chart:400,200,1,1,1,video,format,nosuchfield##]", "[]"},
        {"[##cmd:chart:400,200,1,1,1,video,format,,0,1,1,32,title=Nothing##]", "[]"},  // no points
        {"[##cmd:chart:400,200,1,1,1,video,format,,0,1,1,32,x.xsl?title=A##]", "[]"},    // no such template
        {"[##cmd:chart:400,200,1,1,1,video,format", "[##cmd:chart:400,200,1,1,1,video,format"},
        {"line 1\n##cmd:chart:1,1\n,1##\nline 3", "line 1\n\nline 3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(Run(QString::fromLatin1(c.page)), QString::fromLatin1(c.result));
        EXPECT_TRUE(Db->PageImages.empty());
    }

    // Without the product's window there are no charts.
    App->StatisticsFormClass = nullptr;
    EXPECT_EQ(Run(QStringLiteral("[##cmd:chart:400,200,1,1,1,contents,genre##]")), QStringLiteral("[]"));
}

TEST_F(ChartCommand, ChartsPerPageAreLimited)
{
    QString page;
    for (int i = 0; i < TOrbDatabase::kMaxChartsPerPage + 3; ++i)
        page += QStringLiteral("##cmd:chart:10,10,1,1,1,contents,genre##|");
    const QString result = Run(page);
    EXPECT_EQ(Db->PageImages.size(), size_t(TOrbDatabase::kMaxChartsPerPage));
    EXPECT_EQ(result.count(QStringLiteral("<img")), TOrbDatabase::kMaxChartsPerPage);
    EXPECT_EQ(result.count(QLatin1Char('|')), TOrbDatabase::kMaxChartsPerPage + 3);
    // A new page starts with no pictures.
    Run(QStringLiteral("plain"));
    EXPECT_TRUE(Db->PageImages.empty());
}
