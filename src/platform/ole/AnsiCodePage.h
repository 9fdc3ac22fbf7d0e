// The system's "ANSI code page": Windows-1252. Characters the code page
// cannot hold become '?', as the platform's conversion does.
#pragma once

#include <QByteArray>
#include <QString>

QByteArray ToAnsi(const QString &text);
QString FromAnsi(const QByteArray &bytes);
QString FromAnsi(const char *data, qsizetype size);
