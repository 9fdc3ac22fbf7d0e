// Helpers shared by the wrapper sources of DAO3x; not for callers.
#pragma once

#include "dao/DAO3x.h"

namespace dao_detail {

// CommitTrans by DAO version: 3.5 and 3.6 take Options = 0, 3.0 (or no
// version chosen yet) takes no argument.
template <class I>
HRESULT CommitTransByVersion(I *obj)
{
    if (GetDAOVersion() >= 2)
        return obj->CommitTrans(0);
    auto *legacy = dynamic_cast<IDao30CommitTrans *>(obj);
    return legacy ? legacy->CommitTrans() : E_NOINTERFACE;
}

} // namespace dao_detail
