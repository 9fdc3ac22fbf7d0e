// The reference product's statistics window: counts rows, sums a field's
// column as the reference SQL builder selects it.
#pragma once

#include "browse/statistics/StatisticsBase.h"

namespace reference {

class TRefStatistics : public TfrmStatisticsBase
{
    Q_OBJECT
public:
    using TfrmStatisticsBase::TfrmStatisticsBase;

    int AfterComputeCalls = 0;

protected:
    QString CountExpression() override { return QStringLiteral("COUNT(*)"); }
    QString SumExpression(TDBField &SumField) override;
    void AfterCompute() override { ++AfterComputeCalls; }
};

}  // namespace reference
