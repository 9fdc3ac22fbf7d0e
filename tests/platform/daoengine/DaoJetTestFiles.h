// Checks of the Jet 4 files the engine writes, shared by the tests of
// changes of design and of the file's safety: a file's bytes, every index
// of every table whole, the independent walker content (it skips where it
// is missing), and mdbtools' and mdb-reader's reading.
#pragma once

#include "platform/daoengine/jet/JetDatabase.h"
#include "support/JetCheck.h"
#include "support/MdbReader.h"
#include "support/jetwriter/JetIndexCheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The SHA-256 of a file's bytes; "missing" when it cannot be read.
inline QByteArray Hash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("missing");
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Every table's indexes hold exactly their rows, and the independent
// walker finds the file sound.
inline void ExpectJetFileSound(const QString &path)
{
    QString why;
    auto file = JetDatabase::open(path, &why);
    ASSERT_TRUE(file) << why.toStdString();
    for (const QString &t : file->tableNames())
        EXPECT_EQ(CheckJetIndexes(*file->table(t)).toStdString(), "") << t.toStdString();
    file.reset();
    if (!vektest::JetCheckMissing()) {
        EXPECT_EQ(vektest::RunJetCheck(path).toStdString(), "");
    }
}

// The output of one of mdbtools' programs (mdb-export, mdb-schema,
// mdb-tables) on the file; "missing" when it is not installed, "failed: "
// and its errors when it fails.
inline QString MdbTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted())
        return QStringLiteral("missing");
    p.waitForFinished(30000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every table as the npm package mdb-reader reads the file:
// "name(column,column) rows" for each, in name order, "; "-separated; why
// it failed when it did. Call only when vektest::MdbReaderMissing() is null.
inline QString MdbReaderTables(const QString &path)
{
    QString error;
    const QJsonObject tables = vektest::ReadWithMdbReader(path, &error);
    if (tables.isEmpty())
        return QStringLiteral("failed: ") + error;
    QStringList out;
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        QStringList columns;
        for (const QJsonValue &c : it.value().toObject().value(QStringLiteral("columns")).toArray())
            columns << c.toString();
        out << QStringLiteral("%1(%2) %3")
                   .arg(it.key(), columns.join(QLatin1Char(',')))
                   .arg(it.value().toObject().value(QStringLiteral("rows")).toArray().size());
    }
    out.sort(Qt::CaseInsensitive);
    return out.join(QStringLiteral("; "));
}
