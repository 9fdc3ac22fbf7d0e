#include "browse/statistics/StatisticsClasses.h"

#include <algorithm>

void TStatisticsDefinitionItem::Assign(const TPersistent &source)
{
    const auto *s = dynamic_cast<const TStatisticsDefinitionItem *>(&source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    AddMissingDates = s->AddMissingDates;
    AxisLabels = s->AxisLabels;
    ChartColorPalette = s->ChartColorPalette;
    ChartTheme = s->ChartTheme;
    ChartType = s->ChartType;
    DateInclude = s->DateInclude;
    Field = s->Field;
    FieldShowSortBy = s->FieldShowSortBy;
    Filter.Assign(s->Filter);
    Labels = s->Labels;
    Legend = s->Legend;
    Name = s->Name;
    PointsPerPage = s->PointsPerPage;
    QuickFilterAll = s->QuickFilterAll;
    QuickFilterField = s->QuickFilterField;
    SetupType = s->SetupType;
    SortBy = s->SortBy;
    SumField = s->SumField;
    Title = s->Title;
    TopRecords = s->TopRecords;
    View3D = s->View3D;
}

void TStatisticsDataItem::Assign(const TPersistent &source)
{
    const auto *s = dynamic_cast<const TStatisticsDataItem *>(&source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    CalcValue = s->CalcValue;
    FieldValue = s->FieldValue;
}

TStatisticsDataItem *TStatisticsData::Add(const Variant &FieldValue, double CalcValue)
{
    auto *item = static_cast<TStatisticsDataItem *>(TCollection::Add());
    item->FieldValue = FieldValue;
    item->CalcValue = CalcValue;
    return item;
}

void TStatisticsData::Clear()
{
    TCollection::Clear();
    FMaximum = FMinimum = 0;
    Page = 1;
    PointsPerPage = 0;
    Total = 0;
}

void TStatisticsData::CalculateMinMax()
{
    FMinimum = 0;
    for (int i = 0; i < Count(); ++i)
        FMaximum = std::max(FMaximum, Items(i)->CalcValue);
    FMaximum *= 1.05;
}

// Whether the points are split into pages at all.
bool TStatisticsData::Paged() const
{
    return PointsPerPage > 0 && ChartType != kChartPie && ChartType != kChartDonut;
}

int TStatisticsData::PageCount() const
{
    if (Count() == 0)
        return 0;
    if (!Paged())
        return 1;
    return (Count() + PointsPerPage - 1) / PointsPerPage;
}

int TStatisticsData::StartPoint() const
{
    if (Count() == 0 || !Paged())
        return 0;
    return std::max(Page - 1, 0) * PointsPerPage;
}

int TStatisticsData::EndPoint() const
{
    if (Count() == 0)
        return -1;
    const int last = Count() - 1;
    if (!Paged() || Count() < PointsPerPage)
        return last;
    return std::min(StartPoint() + PointsPerPage - 1, last);
}

void TStatisticsData::NextPage()
{
    if (Page < PageCount())
        ++Page;
}

void TStatisticsData::PreviousPage()
{
    if (Page > 1)
        --Page;
}
