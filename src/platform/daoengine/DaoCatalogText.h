// What the catalogue's files (DaoCatalog.cpp, DaoCatalogDesign.cpp,
// DaoCatalogValues.cpp) share: texts in and out of its statements, names
// compared as Jet compares them, an index's field list as its row holds it.
// Internal to the catalogue.
#pragma once

#include "platform/daoengine/DaoCatalog.h"

namespace daoengine::catalogtext {

// Texts pass in and out as UTF-16; ASCII texts (most) go as their bytes.
QString Text(sqlite3_stmt *s, int col);
void BindText(sqlite3_stmt *s, int i, const QString &t);
bool SameName(const QString &a, const QString &b);
// "+a;-b": '-' marks a descending field.
QString IndexFieldsText(const IndexDef &idx);
std::vector<IndexFieldDef> ParseIndexFields(const QString &text);
double NowOle();

}  // namespace daoengine::catalogtext
