// Statistics: the definition of a statistic (which field to count or sum,
// its filter, sort order, date grouping and chart options) and the data
// points computed for it, with their paging. The statistics window
// (StatisticsBase.h) computes and draws them.
#pragma once

#include "browse/schema/OrbSearch.h"
#include "core/VekTypes.h"
#include "platform/ole/Variant.h"
#include "platform/vcl/BaseClasses.h"

#include <QString>

#include <cstdint>

class TDBField;

enum TStatSetupType { sstDatabase, sstField };
enum TStatSortBy { ssbValue, ssbValueDesc, ssbCount, ssbCountDesc };

// Chart types of a statistic.
constexpr int kChartBar = 1;
constexpr int kChartHorizBar = 2;
constexpr int kChartLine = 3;
constexpr int kChartPie = 4;
constexpr int kChartDonut = 5;

class TStatisticsDefinitionItem : public TCollectionItem
{
public:
    explicit TStatisticsDefinitionItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TStatisticsDefinitionItem"); }
    // Copies every value; the filter item by item, the fields as references.
    void Assign(const TPersistent &source) override;

    // The name of the chart theme every definition starts with.
    static QString DefaultTheme() { return QStringLiteral("Opera"); }

    bool AddMissingDates = false;
    bool AxisLabels = false;
    int32_t ChartColorPalette = -1;
    QString ChartTheme = DefaultTheme();
    int32_t ChartType = kChartBar;
    TDateInclude DateInclude = dicY;
    // The field whose values are grouped (not owned).
    TDBField *Field = nullptr;
    // Group a lookup field by its sort form.
    bool FieldShowSortBy = false;
    TSearchCriteria Filter;
    // Value marks on the points.
    bool Labels = false;
    bool Legend = true;
    QString Name;
    int32_t PointsPerPage = 32;
    // The quick filter is switched off.
    bool QuickFilterAll = false;
    TDBField *QuickFilterField = nullptr;
    TStatSetupType SetupType = sstField;
    TStatSortBy SortBy = ssbValue;
    // When set, the values are sums of this field instead of counts.
    TDBField *SumField = nullptr;
    bool Title = false;
    // At most this many groups (0: all).
    int32_t TopRecords = 0;
    bool View3D = false;
};

// One data point: its label and its value.
class TStatisticsDataItem : public TCollectionItem
{
public:
    explicit TStatisticsDataItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TStatisticsDataItem"); }
    void Assign(const TPersistent &source) override;

    double CalcValue = 0;
    Variant FieldValue;
};

// The data points of a statistic, shown a page at a time. Pie and donut
// charts show every point on one page. A points-per-page below 1 means
// one page with every point.
class TStatisticsData : public TCollection
{
public:
    TStatisticsData() : TCollection(CollectionItemClassOf<TStatisticsDataItem>()) {}
    QString ClassName() const override { return QStringLiteral("TStatisticsData"); }

    TStatisticsDataItem *Add(const Variant &FieldValue, double CalcValue);
    TStatisticsDataItem *Items(int Index) const { return static_cast<TStatisticsDataItem *>(TCollection::Items(Index)); }
    TStatisticsDataItem *operator[](int Index) const { return Items(Index); }

    // No points, Maximum and Minimum 0, page 1, no paging, Total 0.
    void Clear();
    // Minimum 0; Maximum the largest value when that is above it, then
    // 5 % of headroom above the highest point.
    void CalculateMinMax();

    int PageCount() const;
    // The first and last index of the points on the current page (the
    // last is -1 without points).
    int StartPoint() const;
    int EndPoint() const;
    void NextPage();
    void PreviousPage();

    double Maximum() const { return FMaximum; }
    double Minimum() const { return FMinimum; }

    int32_t ChartType = kChartBar;
    // 1-based.
    int32_t Page = 1;
    int32_t PointsPerPage = 0;
    double Total = 0;

private:
    bool Paged() const;

    double FMaximum = 0;
    double FMinimum = 0;
};
