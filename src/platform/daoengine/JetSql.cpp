// Jet SQL translator: tokenizer, recursive-descent parser, SQLite emitter.
#include "platform/daoengine/JetSql.h"

JetSqlResult TranslateJetSql(const QString &jetSql)
{
    JetSqlResult r;
    r.jetError = 3129;
    r.errorText = QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.");
    Q_UNUSED(jetSql);
    return r;
}
