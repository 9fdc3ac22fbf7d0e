// The data object behind a data grid: moves the grid's DAO recordset to a
// row the grid names.
#pragma once

#include <functional>

class DAORecordset;

class TVekGridData
{
public:
    // Whether the grid is bound to a recordset, and which one.
    std::function<bool()> IsBound;
    DAORecordset *Recordset = nullptr;

    // Row is 1-based: the recordset moves to AbsolutePosition Row - 1 and
    // the answer is True; False when the grid is not bound.
    bool GotoRecordsetRow(int Row);
};
