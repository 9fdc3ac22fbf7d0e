// Memo placeholders of record browser pages: a template writes
//
//     *rtf:table:field:id*     the memo field of a record
//     *rtf:dbinfo*             the notes of the database information
//
// and the page gets the memo as HTML (through the templates' memo
// converter), its style sheets inserted into the page's head.
#pragma once

#include <QString>
#include <QStringList>

// Text with every memo placeholder replaced. Template links inside the
// memos become plain text with RemoveTemplateLinks. The temporary picture
// files the memos need are appended to ImageFiles (when given), which
// then owns them; the style sheets are deleted once inserted. Any failure
// (an unknown table or field, an id that is no number, ...) removes the
// files made so far and gives Text unchanged. Never raises.
QString ReplaceMemoPlaceholders(const QString &Text, bool RemoveTemplateLinks, QStringList *ImageFiles);
