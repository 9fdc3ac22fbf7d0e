#include "StatisticsFixture.h"
#include "browse/statistics/OrbChart.h"
#include "browse/statistics/StatisticsBase.h"
#include "core/OrbApp.h"
#include "core/OrbAppServices.h"
#include "core/VekDates.h"
#include "dao/DAO3x.h"

#include <gtest/gtest.h>

using reference::TRefStatistics;

namespace {

void AddPoints(TStatisticsData &data, int count)
{
    for (int i = 0; i < count; ++i)
        data.Add(Variant(QString::number(i)), i);
}

QStringList Labels(const TStatisticsData &data)
{
    QStringList labels;
    for (int i = 0; i < data.Count(); ++i)
        labels << data[i]->FieldValue.ToString();
    return labels;
}

QList<double> Values(const TStatisticsData &data)
{
    QList<double> values;
    for (int i = 0; i < data.Count(); ++i)
        values << data[i]->CalcValue;
    return values;
}

// The labels FillMissingDates gives for the date values.
QStringList DateLabels(const QStringList &values, TDateInclude kind)
{
    QStringList labels;
    for (const QString &v : values)
        labels << TfrmStatisticsBase::DateLabel(v, kind);
    return labels;
}

}  // namespace

TEST(StatisticsData, PagesOfPoints)
{
    struct Case {
        int points, perPage, chartType, page;
        int pageCount, start, end;
    };
    const Case cases[] = {
        {0, 5, kChartBar, 1, 0, 0, -1},
        {5, 5, kChartBar, 1, 1, 0, 4},
        {9, 5, kChartBar, 1, 2, 0, 4},
        {9, 5, kChartBar, 2, 2, 5, 8},
        {3, 5, kChartLine, 1, 1, 0, 2},
        {9, 0, kChartBar, 1, 1, 0, 8},
        {9, 5, kChartPie, 2, 1, 0, 8},
        {9, 5, kChartDonut, 1, 1, 0, 8},
        {9, 5, kChartHorizBar, 3, 2, 10, 8},  // past the last page: nothing
        {9, -3, kChartBar, 1, 1, 0, 8},       // below 1: no paging
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, " << c.perPage << " per page, type " << c.chartType
                                        << ", page " << c.page);
        TStatisticsData data;
        AddPoints(data, c.points);
        data.PointsPerPage = c.perPage;
        data.ChartType = c.chartType;
        data.Page = c.page;
        EXPECT_EQ(data.PageCount(), c.pageCount);
        EXPECT_EQ(data.StartPoint(), c.start);
        EXPECT_EQ(data.EndPoint(), c.end);
    }

    TStatisticsData data;
    AddPoints(data, 9);
    data.PointsPerPage = 5;
    data.PreviousPage();
    EXPECT_EQ(data.Page, 1);
    data.NextPage();
    data.NextPage();
    EXPECT_EQ(data.Page, 2);
    data.PreviousPage();
    EXPECT_EQ(data.Page, 1);

    // 5 % of headroom; Clear starts again.
    data.CalculateMinMax();
    EXPECT_DOUBLE_EQ(data.Maximum(), 8 * 1.05);
    EXPECT_EQ(data.Minimum(), 0);
    data.Total = 3;
    data.Clear();
    EXPECT_EQ(data.Count(), 0);
    EXPECT_EQ(data.Maximum(), 0);
    EXPECT_EQ(data.Page, 1);
    EXPECT_EQ(data.PointsPerPage, 0);
    EXPECT_EQ(data.Total, 0);
}

TEST(StatisticsDefinition, DefaultsAndCopy)
{
    TStatisticsDefinitionItem a;
    EXPECT_EQ(a.ChartColorPalette, -1);
    EXPECT_EQ(a.ChartTheme, QStringLiteral("Opera"));
    EXPECT_EQ(a.ChartType, 1);
    EXPECT_EQ(a.DateInclude, dicY);
    EXPECT_TRUE(a.Legend);
    EXPECT_EQ(a.PointsPerPage, 32);
    EXPECT_EQ(a.SetupType, sstField);
    EXPECT_EQ(a.SortBy, ssbValue);

    TDBField field, sum;
    a.Field = &field;
    a.SumField = &sum;
    a.Name = QStringLiteral("By year");
    a.TopRecords = 7;
    a.View3D = true;
    a.Filter.Add()->Field = QStringLiteral("Title");
    TStatisticsDefinitionItem b;
    b.Assign(a);
    EXPECT_EQ(b.Field, &field);
    EXPECT_EQ(b.SumField, &sum);
    EXPECT_EQ(b.Name, QStringLiteral("By year"));
    EXPECT_EQ(b.TopRecords, 7);
    EXPECT_TRUE(b.View3D);
    ASSERT_EQ(b.Filter.Count(), 1);
    EXPECT_NE(b.Filter[0], a.Filter[0]);
    EXPECT_EQ(b.Filter[0]->Field, QStringLiteral("Title"));
}

TEST(StatisticsDates, MissingDatesBetweenTwoDates)
{
    struct Case {
        const char *prev, *next;
        TDateInclude kind;
        QStringList added;
    };
    const Case cases[] = {
        {"200101", "200104", dicYM, {"200102", "200103"}},
        {"200100", "200103", dicYM, {"200101", "200102"}},    // from January
        {"200110", "200113", dicYM, {"200111", "200112"}},    // up to December
        {"200111", "200202", dicYM, {"200112", "200201"}},    // across the year
        {"20010130", "20010202", dicYMD, {"20010131", "20010201"}},
        {"20000228", "20000301", dicYMD, {"20000229"}},
        {"1999", "2002", dicY, {"2000", "2001"}},
        {"200105", "200102", dicYM, {"200104", "200103"}},    // backwards
        {"200113", "200110", dicYM, {"200112", "200111"}},    // backwards, from December
        {"200101", "200102", dicYM, {}},                      // neighbours
        {"2001", "2001", dicY, {}},
        // Not dates of the kind: nothing, whatever the numbers would span.
        {"1999", "20010101", dicYMD, {}},
        {"200102", "20010203", dicYMD, {}},
        {"20010230", "20010305", dicYMD, {}},
        {"20011", "200105", dicYM, {}},
        {"200114", "200201", dicYM, {}},
        {"19x5", "2001", dicY, {}},
        {"", "2001", dicY, {}},
        // A gap too wide to fill.
        {"10000101", "20000101", dicYMD, {}},
    };
    TRefStatistics window;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.prev << " .. " << c.next);
        TStatisticsData data;
        window.FillMissingDates(QString::fromLatin1(c.prev), QString::fromLatin1(c.next), c.kind, data);
        EXPECT_EQ(Labels(data), DateLabels(c.added, c.kind));
        for (int i = 0; i < data.Count(); ++i)
            EXPECT_EQ(data[i]->CalcValue, 0);
    }
}

TEST(StatisticsDates, Labels)
{
    EXPECT_EQ(TfrmStatisticsBase::DateLabel(QStringLiteral("1999"), dicY), QStringLiteral("1999"));
    EXPECT_EQ(TfrmStatisticsBase::DateLabel(QStringLiteral("200102"), dicYM),
              QLocale::system().monthName(2, QLocale::ShortFormat).left(1).toUpper() +
                  QLocale::system().monthName(2, QLocale::ShortFormat).mid(1) + QStringLiteral(" 2001"));
    EXPECT_EQ(TfrmStatisticsBase::DateLabel(QStringLiteral("20010203"), dicYMD),
              FormatPartialDate(QStringLiteral("20010203"), true, true, true, true, true));
}

// ---------------------------------------------------------------- queries

namespace {

class Statistics : public StatisticsFixture
{
protected:
    void SetUp() override
    {
        StatisticsFixture::SetUp();
        Config->SetTextBool_Checked(QStringLiteral("Ticked"));
        Config->SetTextBool_Unchecked(QStringLiteral("Clear"));
        Window.Definition = &Def;
        Window.Data = &Data;
    }

    TDBField *Field(const char *table, const char *field)
    {
        return Db->Tables.GetItem(QString::fromLatin1(table))->Fields.GetItem(QString::fromLatin1(field));
    }

    // Computes a statistic of table.field.
    void Compute(const char *table, const char *field)
    {
        Def.Field = Field(table, field);
        Window.ComputeStatistics();
    }

    TStatisticsDefinitionItem Def;
    TStatisticsData Data;
    TRefStatistics Window;
};

}  // namespace

TEST_F(Statistics, CountsPerValueInEachSortOrder)
{
    // Genres through their link table: Sci-Fi twice, Comedy and Drama once.
    struct Case {
        TStatSortBy sortBy;
        int top;
        QStringList labels;
        QList<double> values;
    };
    const Case cases[] = {
        {ssbValue, 0, {"Comedy", "Drama", "Sci-Fi"}, {1, 1, 2}},
        {ssbValueDesc, 0, {"Sci-Fi", "Drama", "Comedy"}, {2, 1, 1}},
        {ssbCountDesc, 1, {"Sci-Fi"}, {2}},
        // The groups tied at the last place come with it.
        {ssbCount, 1, {"Comedy", "Drama"}, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sort " << c.sortBy << ", top " << c.top);
        Def.SortBy = c.sortBy;
        Def.TopRecords = c.top;
        Compute("Contents", "Genre");
        QStringList labels = Labels(Data);
        if (c.sortBy == ssbCount)
            labels.sort();  // ties come in any order
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(Values(Data), c.values);
    }
    EXPECT_EQ(Data.Total, 2);
    EXPECT_EQ(Window.AfterComputeCalls, 4);
}

TEST_F(Statistics, LabelsByKindOfField)
{
    Db->Execute(QStringLiteral("UPDATE Video SET Price = 1234.5 WHERE VideoID = 3"));
    Db->Execute(QStringLiteral("UPDATE Video SET NumberOfSegments = 2 WHERE VideoID = 3"));
    struct Case {
        const char *table, *field;
        QStringList labels;
        QList<double> values;
    };
    const Case cases[] = {
        // Empty values are left out; a lookup counts by its text.
        {"Video", "Format", {"Blu-ray", "DVD"}, {1, 1}},
        {"Contents", "ProductionYear", {"1942", "1979", "1985"}, {1, 1, 1}},
        {"Video", "DualLayer", {"Ticked", "Clear"}, {1, 1}},  // True sorts first
        {"Video", "NumberOfSegments", {orbapp::FormatNumber(0, true, 0, 0), orbapp::FormatNumber(2, true, 0, 0)},
         {1, 2}},
        {"Video",
         "Price",
         {orbapp::FormatNumber(9.5, true, 0, 2), orbapp::FormatNumber(12, true, 0, 2),
          orbapp::FormatNumber(1234.5, true, 0, 2)},
         {1, 1, 1}},
        {"Video", "Custom01", {"A"}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << "." << c.field);
        Compute(c.table, c.field);
        EXPECT_EQ(Labels(Data), c.labels);
        EXPECT_EQ(Values(Data), c.values);
        EXPECT_DOUBLE_EQ(Data.Maximum(), *std::max_element(c.values.begin(), c.values.end()) * 1.05);
    }
}

TEST_F(Statistics, SumsAndTheirFormat)
{
    Def.SumField = Field("Video", "Price");
    Def.SortBy = ssbCountDesc;
    Compute("Video", "Format");
    EXPECT_EQ(Labels(Data), QStringList({"Blu-ray", "DVD"}));
    EXPECT_EQ(Values(Data), QList<double>({12, 9.5}));
    EXPECT_DOUBLE_EQ(Data.Total, 21.5);
    EXPECT_EQ(Window.GetValueFormat(), QStringLiteral("#,##0.00"));
    Def.SumField = Field("Video", "NumberOfSegments");
    EXPECT_EQ(Window.GetValueFormat(), QStringLiteral("#,##0"));
    Def.SumField = nullptr;
    EXPECT_EQ(Window.GetValueFormat(), QStringLiteral("#,##0"));
}

TEST_F(Statistics, DatesGroupedWithMissingOnesAdded)
{
    // Acquired: 19990101 (Brazil), 20010203 (Alien).
    Def.DateInclude = dicY;
    Def.AddMissingDates = true;
    Compute("Video", "DateAcquired");
    EXPECT_EQ(Labels(Data), QStringList({"1999", "2000", "2001"}));
    EXPECT_EQ(Values(Data), QList<double>({1, 0, 1}));

    // Months: every month of both years, from January to December.
    Def.DateInclude = dicYM;
    Compute("Video", "DateAcquired");
    ASSERT_EQ(Data.Count(), 36);
    EXPECT_EQ(Data[0]->FieldValue.ToString(), TfrmStatisticsBase::DateLabel(QStringLiteral("199901"), dicYM));
    EXPECT_EQ(Data[0]->CalcValue, 1);
    EXPECT_EQ(Data[25]->FieldValue.ToString(), TfrmStatisticsBase::DateLabel(QStringLiteral("200102"), dicYM));
    EXPECT_EQ(Data[25]->CalcValue, 1);
    EXPECT_EQ(Data[35]->FieldValue.ToString(), TfrmStatisticsBase::DateLabel(QStringLiteral("200112"), dicYM));
    EXPECT_DOUBLE_EQ(Data.Total, 2);

    // Newest first: the same months backwards.
    Def.SortBy = ssbValueDesc;
    Compute("Video", "DateAcquired");
    ASSERT_EQ(Data.Count(), 36);
    EXPECT_EQ(Data[0]->FieldValue.ToString(), TfrmStatisticsBase::DateLabel(QStringLiteral("200112"), dicYM));
    EXPECT_EQ(Data[10]->CalcValue, 1);
    EXPECT_EQ(Data[35]->FieldValue.ToString(), TfrmStatisticsBase::DateLabel(QStringLiteral("199901"), dicYM));

    // By count the points are not in date order: nothing is added.
    Def.SortBy = ssbCountDesc;
    Compute("Video", "DateAcquired");
    EXPECT_EQ(Data.Count(), 2);

    // Nor for a pie.
    Def.SortBy = ssbValue;
    Def.ChartType = kChartPie;
    Compute("Video", "DateAcquired");
    EXPECT_EQ(Data.Count(), 2);
}

TEST_F(Statistics, DaysOfRealAndMalformedDates)
{
    // A real date, by day.
    Def.DateInclude = dicYMD;
    Compute("Video", "LastModified");
    EXPECT_EQ(Labels(Data), DateLabels({"20200102"}, dicYMD));

    // A year alone counts as its first day; a year and month stays as it
    // is, which is no day, so no days are added next to it.
    Db->Execute(QStringLiteral("UPDATE Video SET DateAcquired = '2000' WHERE VideoID = 3"));
    Db->Execute(QStringLiteral("UPDATE Video SET DateAcquired = '200102' WHERE VideoID = 4"));
    Db->Execute(QStringLiteral("UPDATE Video SET DateAcquired = '20010206' WHERE VideoID = 2"));
    Def.AddMissingDates = true;
    Compute("Video", "DateAcquired");
    EXPECT_EQ(Labels(Data), DateLabels({"20000101", "200102", "20010203", "20010204", "20010205", "20010206"},
                                       dicYMD));
    EXPECT_EQ(Values(Data), QList<double>({1, 1, 1, 0, 0, 1}));
}

TEST_F(Statistics, FilterAndQuickFilter)
{
    Def.Filter.Add();
    TSearchItem *item = Def.Filter[0];
    item->Table = QStringLiteral("Video");
    item->Field = QStringLiteral("Title");
    item->SearchOperator = opNotEqualTo;
    item->Value1 = Variant(QStringLiteral("Brazil"));
    Compute("Video", "Format");
    EXPECT_EQ(Labels(Data), QStringList({"DVD"}));

    // The quick filter's selected values, ORed and bracketed after the
    // filter: Blu-ray alone is left out by the filter.
    std::unique_ptr<DAORecordset> grid = Db->Database->OpenRecordset(
        QStringLiteral("SELECT Format AS FieldValue FROM Format ORDER BY Format"), Variant(int32_t(dao::dbOpenSnapshot)));
    Window.QuickFilterGrid.Recordset = grid.get();
    Window.QuickFilterGrid.IsBound = [] { return true; };
    Window.QuickFilterSelectedRows = {1};
    Def.QuickFilterField = Field("Video", "Format");
    Compute("Video", "Format");
    EXPECT_EQ(Data.Count(), 0);
    Def.Filter.Clear();
    Compute("Video", "Format");
    EXPECT_EQ(Labels(Data), QStringList({"Blu-ray"}));
    Window.QuickFilterSelectedRows = {1, 2};
    Compute("Video", "Format");
    EXPECT_EQ(Labels(Data), QStringList({"Blu-ray", "DVD"}));

    // Switched off: every value.
    Window.QuickFilterSelectedRows = {1};
    Def.QuickFilterAll = true;
    Compute("Video", "Format");
    EXPECT_EQ(Data.Count(), 2);

    // At most 32 values.
    Def.QuickFilterAll = false;
    Window.QuickFilterSelectedRows.assign(40, 2);
    std::vector<Variant> values;
    Window.QuickFilterValues(values);
    ASSERT_EQ(values.size(), 32u);
    EXPECT_EQ(values.back().ToString(), QStringLiteral("DVD"));
}

TEST_F(Statistics, FailuresReachTheCaller)
{
    EXPECT_THROW(Window.ComputeStatistics(), Exception);  // no field
    Def.Field = Field("Video", "Title");
    Window.Data = nullptr;
    EXPECT_THROW(Window.ComputeStatistics(), Exception);
}
