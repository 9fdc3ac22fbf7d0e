// The npm package mdb-reader (another program's reader of Jet files,
// installed into tools/mdb-reader by scripts/install-deps) reading a file
// the engine wrote. Without Node.js or the package, tests skip with a
// one-line reason.
//
//   if (const char *missing = vektest::MdbReaderMissing()) GTEST_SKIP() << missing;
//   QJsonObject tables = vektest::ReadWithMdbReader(path, &error);
#pragma once

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace vektest {

inline QString MdbReaderScript()
{
    return QStringLiteral(VEK_SOURCE_DIR "/tools/mdb-reader/dump.mjs");
}

// Why mdb-reader cannot run here; nullptr when it can.
inline const char *MdbReaderMissing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return "Node.js is not installed (needed by mdb-reader; scripts/install-deps installs it)";
    if (!QFileInfo::exists(QStringLiteral(VEK_SOURCE_DIR "/tools/mdb-reader/node_modules/mdb-reader/package.json")))
        return "mdb-reader is not installed in tools/mdb-reader (scripts/install-deps installs it)";
    return nullptr;
}

// {"<table>": {"columns": [...], "rows": [[...], ...]}}; empty and *error
// when the package could not read the file.
inline QJsonObject ReadWithMdbReader(const QString &path, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("node"), {MdbReaderScript(), path});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = parse.errorString();
        return {};
    }
    return doc.object().value(QStringLiteral("tables")).toObject();
}

}  // namespace vektest
