// Precompiled for the layers below the user interface (automation values,
// the database engine, the DAO wrapper): the standard library and Qt Core
// headers most of their files include. Only headers that every file could
// include without harm belong here; a file still includes what it uses.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
