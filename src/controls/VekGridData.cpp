#include "controls/VekGridData.h"

#include "dao/DAO3x.h"

bool TVekGridData::GotoRecordsetRow(int Row)
{
    if (!Recordset || !IsBound || !IsBound())
        return false;
    Recordset->SetAbsolutePosition(Row - 1);
    return true;
}
