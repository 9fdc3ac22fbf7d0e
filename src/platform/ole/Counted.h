// Counted words in messages: the count followed by the word in the number
// that fits it ("1 column", "2 columns", "0 columns"), and short lists of
// names ("A", "A and B", "A, B and C", "A, B, C and 4 others").
#pragma once

#include <QString>
#include <QStringList>

// The count and the word: singular for exactly 1 (or -1), else plural; the
// plural is the singular with "s" unless given ("index", "indexes").
QString Counted(qint64 count, const QString &singular, const QString &plural = QString());
// The word alone, as Counted would put it after the count.
QString CountedWord(qint64 count, const QString &singular, const QString &plural = QString());

// The names joined for a sentence: at most `shown` of them, the last joined
// with " and "; the rest as "and N others" (Counted with "other").
QString NameList(const QStringList &names, int shown = 3);
