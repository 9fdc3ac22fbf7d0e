#include "support/reference/ReferenceStatistics.h"

#include "browse/explorer/OrbDatabase.h"
#include "browse/schema/OrbSql.h"

namespace reference {

QString TRefStatistics::SumExpression(TDBField &SumField)
{
    QString expr;
    OrbDatabase()->Sql->SelectExpression(SumField.Table()->Name(), SumField.Name(), expr, false);
    return expr;
}

}  // namespace reference
