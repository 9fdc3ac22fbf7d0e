#include "platform/win/Registry.h"
#include "platform/ole/FormatSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>

#include <map>

// File format, version 1:
//   { "format": "vek-registry", "version": 1, "root": NODE }
//   NODE  = { "name": text, "keys": [NODE...], "values": [VALUE...] }
//   VALUE = { "name": text, "type": "sz" | "expand_sz" | "dword" | "binary",
//             "data": text | number | base64 text }
// A text that is not valid UTF-16 (a lone surrogate) is written as
// "data16": base64 of its UTF-16LE code units, so every text survives.

namespace {

const char *const kFormat = "vek-registry";
const int kVersion = 1;
const qint64 kMaxFileSize = 64 * 1024 * 1024;

QString Fold(const QString &name) { return name.toCaseFolded(); }

const char *TypeName(TRegDataType t)
{
    switch (t) {
    case rdString: return "sz";
    case rdExpandString: return "expand_sz";
    case rdInteger: return "dword";
    case rdBinary: return "binary";
    default: return "";
    }
}

QString &CurrentUserPathOverride()
{
    static QString path;
    return path;
}

std::unique_ptr<TRegistryStore> &CurrentUserStore()
{
    static std::unique_ptr<TRegistryStore> store;
    return store;
}

} // namespace

struct TRegistryStore::Node {
    QString Name;
    std::map<QString, std::unique_ptr<Node>> Keys;             // by folded name
    std::map<QString, std::pair<QString, TRegValue>> Values;   // folded -> (name, value)

    QJsonObject ToJson() const
    {
        QJsonObject o;
        o.insert(QStringLiteral("name"), Name);
        QJsonArray keys;
        for (const auto &[folded, child] : Keys)
            keys.append(child->ToJson());
        QJsonArray values;
        for (const auto &[folded, entry] : Values) {
            const TRegValue &v = entry.second;
            QJsonObject jv;
            jv.insert(QStringLiteral("name"), entry.first);
            jv.insert(QStringLiteral("type"), QLatin1String(TypeName(v.Kind)));
            switch (v.Kind) {
            case rdString:
            case rdExpandString:
                if (QStringView(v.Text).isValidUtf16()) {
                    jv.insert(QStringLiteral("data"), v.Text);
                } else {
                    QByteArray raw(reinterpret_cast<const char *>(v.Text.utf16()), v.Text.size() * 2);
                    jv.insert(QStringLiteral("data16"), QString::fromLatin1(raw.toBase64()));
                }
                break;
            case rdInteger: jv.insert(QStringLiteral("data"), double(v.Dword)); break;
            case rdBinary: jv.insert(QStringLiteral("data"), QString::fromLatin1(v.Bytes.toBase64())); break;
            default: break;
            }
            values.append(jv);
        }
        o.insert(QStringLiteral("keys"), keys);
        o.insert(QStringLiteral("values"), values);
        return o;
    }

    // False when the object is not a node of the format.
    bool FromJson(const QJsonObject &o, int depth)
    {
        if (depth > 512 || !o.value(QStringLiteral("keys")).isArray() || !o.value(QStringLiteral("values")).isArray())
            return false;
        Name = o.value(QStringLiteral("name")).toString();
        for (const QJsonValue &k : o.value(QStringLiteral("keys")).toArray()) {
            auto child = std::make_unique<Node>();
            if (!k.isObject() || !child->FromJson(k.toObject(), depth + 1) || child->Name.isEmpty())
                return false;
            const QString folded = Fold(child->Name);
            Keys[folded] = std::move(child);
        }
        for (const QJsonValue &jv : o.value(QStringLiteral("values")).toArray()) {
            if (!jv.isObject())
                return false;
            const QJsonObject vo = jv.toObject();
            const QString name = vo.value(QStringLiteral("name")).toString();
            const QString type = vo.value(QStringLiteral("type")).toString();
            const QJsonValue data = vo.value(QStringLiteral("data"));
            TRegValue v;
            if (type == QLatin1String("sz") || type == QLatin1String("expand_sz")) {
                v.Kind = type == QLatin1String("sz") ? rdString : rdExpandString;
                if (vo.contains(QStringLiteral("data16"))) {
                    const QByteArray raw = QByteArray::fromBase64(vo.value(QStringLiteral("data16")).toString().toLatin1());
                    v.Text = QString(reinterpret_cast<const QChar *>(raw.constData()), raw.size() / 2);
                } else if (data.isString()) {
                    v.Text = data.toString();
                } else {
                    return false;
                }
            } else if (type == QLatin1String("dword")) {
                const double d = data.toDouble(-1);
                if (!data.isDouble() || d < 0 || d > 4294967295.0 || d != double(uint32_t(d)))
                    return false;
                v.Kind = rdInteger;
                v.Dword = uint32_t(d);
            } else if (type == QLatin1String("binary")) {
                if (!data.isString())
                    return false;
                v.Kind = rdBinary;
                v.Bytes = QByteArray::fromBase64(data.toString().toLatin1());
            } else {
                return false;
            }
            Values[Fold(name)] = {name, v};
        }
        return true;
    }
};

TRegistryStore::TRegistryStore(QString path) : FPath(std::move(path)), FRoot(std::make_unique<Node>()) {}

TRegistryStore::~TRegistryStore()
{
    if (FDirty)
        Flush();
}

TRegistryStore &TRegistryStore::CurrentUser()
{
    auto &store = CurrentUserStore();
    if (!store) {
        store = std::make_unique<TRegistryStore>(CurrentUserPath());
    }
    return *store;
}

QString TRegistryStore::CurrentUserPath()
{
    return CurrentUserPathOverride().isEmpty() ? DefaultCurrentUserPath() : CurrentUserPathOverride();
}

void TRegistryStore::SetCurrentUserPath(const QString &path)
{
    auto &store = CurrentUserStore();
    if (store && store->Modified())
        store->Flush();
    store.reset();
    CurrentUserPathOverride() = path;
}

QString TRegistryStore::DefaultCurrentUserPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/marquelle-importer/registry.json");
}

QStringList TRegistryStore::SplitKey(const QString &key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

const QString &TRegistryStore::LoadError()
{
    EnsureLoaded();
    return FLoadError;
}

void TRegistryStore::EnsureLoaded()
{
    if (!FLoaded) {
        Load();
        return;
    }
    if (FDirty)
        return;
    const QFileInfo fi(FPath);
    const qint64 size = fi.exists() ? fi.size() : -1;
    const QDateTime time = fi.exists() ? fi.lastModified() : QDateTime();
    if (size != FFileSize || time != FFileTime)
        Load();
}

void TRegistryStore::Load()
{
    FLoaded = true;
    FDirty = false;
    FCorrupt = false;
    FLoadError.clear();
    FRoot = std::make_unique<Node>();
    const QFileInfo fi(FPath);
    FFileSize = fi.exists() ? fi.size() : -1;
    FFileTime = fi.exists() ? fi.lastModified() : QDateTime();
    if (!fi.exists())
        return;

    auto fail = [this](const QString &why) {
        FLoadError = QStringLiteral("The registry file \"%1\" cannot be read: %2").arg(FPath, why);
        FCorrupt = true;
        FRoot = std::make_unique<Node>();
        qWarning().noquote() << FLoadError;
    };
    QFile f(FPath);
    if (fi.size() > kMaxFileSize)
        return fail(QStringLiteral("the file is too large."));
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError)
        return fail(err.errorString());
    const QJsonObject top = doc.object();
    if (top.value(QStringLiteral("format")).toString() != QLatin1String(kFormat))
        return fail(QStringLiteral("not a registry file."));
    if (top.value(QStringLiteral("version")).toInt() != kVersion)
        return fail(QStringLiteral("unknown version."));
    auto root = std::make_unique<Node>();
    if (!top.value(QStringLiteral("root")).isObject() || !root->FromJson(top.value(QStringLiteral("root")).toObject(), 0))
        return fail(QStringLiteral("damaged contents."));
    FRoot = std::move(root);
}

bool TRegistryStore::Flush()
{
    if (!FDirty)
        return true;
    QDir().mkpath(QFileInfo(FPath).absolutePath());
    if (FCorrupt && QFileInfo::exists(FPath)) {
        // Keep the unreadable file for the user instead of overwriting it.
        QString aside = FPath + QStringLiteral(".corrupt");
        for (int n = 1; QFileInfo::exists(aside); ++n)
            aside = FPath + QStringLiteral(".corrupt%1").arg(n);
        if (!QFile::rename(FPath, aside)) {
            qWarning().noquote() << QStringLiteral("The registry file \"%1\" cannot be moved aside; changes are not saved.").arg(FPath);
            return false;
        }
        qWarning().noquote() << QStringLiteral("The unreadable registry file was kept as \"%1\".").arg(aside);
    }
    QJsonObject top;
    top.insert(QStringLiteral("format"), QLatin1String(kFormat));
    top.insert(QStringLiteral("version"), kVersion);
    top.insert(QStringLiteral("root"), FRoot->ToJson());
    QSaveFile f(FPath);
    if (!f.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << QStringLiteral("The registry file \"%1\" cannot be written: %2").arg(FPath, f.errorString());
        return false;
    }
    f.write(QJsonDocument(top).toJson(QJsonDocument::Indented));
    if (!f.commit()) {
        qWarning().noquote() << QStringLiteral("The registry file \"%1\" cannot be written: %2").arg(FPath, f.errorString());
        return false;
    }
    FDirty = false;
    FCorrupt = false;
    FLoadError.clear();
    const QFileInfo fi(FPath);
    FFileSize = fi.size();
    FFileTime = fi.lastModified();
    return true;
}

TRegistryStore::Node *TRegistryStore::Find(const QString &key)
{
    EnsureLoaded();
    Node *n = FRoot.get();
    for (const QString &part : SplitKey(key)) {
        auto it = n->Keys.find(Fold(part));
        if (it == n->Keys.end())
            return nullptr;
        n = it->second.get();
    }
    return n;
}

bool TRegistryStore::KeyExists(const QString &key) { return !SplitKey(key).isEmpty() && Find(key); }

bool TRegistryStore::CreateKey(const QString &key)
{
    const QStringList parts = SplitKey(key);
    if (parts.isEmpty())
        return false;
    EnsureLoaded();
    Node *n = FRoot.get();
    for (const QString &part : parts) {
        auto &slot = n->Keys[Fold(part)];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->Name = part;
            FDirty = true;
        }
        n = slot.get();
    }
    return true;
}

bool TRegistryStore::DeleteKey(const QString &key)
{
    QStringList parts = SplitKey(key);
    if (parts.isEmpty())
        return false;
    const QString last = parts.takeLast();
    Node *parent = Find(parts.join(QLatin1Char('\\')));
    if (!parent || parent->Keys.erase(Fold(last)) == 0)
        return false;
    FDirty = true;
    return true;
}

QStringList TRegistryStore::GetKeyNames(const QString &key)
{
    QStringList names;
    if (Node *n = Find(key))
        for (const auto &[folded, child] : n->Keys)
            names << child->Name;
    return names;
}

QStringList TRegistryStore::GetValueNames(const QString &key)
{
    QStringList names;
    if (Node *n = Find(key))
        for (const auto &[folded, entry] : n->Values)
            names << entry.first;
    return names;
}

bool TRegistryStore::ValueExists(const QString &key, const QString &name)
{
    Node *n = Find(key);
    return n && n->Values.count(Fold(name));
}

std::optional<TRegValue> TRegistryStore::ReadValue(const QString &key, const QString &name)
{
    Node *n = Find(key);
    if (!n)
        return std::nullopt;
    auto it = n->Values.find(Fold(name));
    if (it == n->Values.end())
        return std::nullopt;
    return it->second.second;
}

bool TRegistryStore::WriteValue(const QString &key, const QString &name, const TRegValue &value)
{
    Node *n = Find(key);
    if (!n || value.Kind == rdUnknown)
        return false;
    auto &entry = n->Values[Fold(name)];
    if (entry.first.isEmpty())
        entry.first = name;
    if (!(entry.second == value)) {
        entry.second = value;
        FDirty = true;
    }
    return true;
}

bool TRegistryStore::DeleteValue(const QString &key, const QString &name)
{
    Node *n = Find(key);
    if (!n || n->Values.erase(Fold(name)) == 0)
        return false;
    FDirty = true;
    return true;
}

// ---------------------------------------------------------------- TRegistry

TRegistry::TRegistry(TRegistryStore &store) : FStore(store) {}

TRegistry::~TRegistry() { CloseKey(); }

QString TRegistry::Resolve(const QString &key) const
{
    if (key.startsWith(QLatin1Char('\\')) || !FOpen)
        return key;
    return FCurrentPath + QLatin1Char('\\') + key;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = Resolve(key);
    if (canCreate) {
        if (!FStore.KeyExists(path) && !FStore.CreateKey(path))
            return false;
    } else if (!FStore.KeyExists(path)) {
        return false;
    }
    if (FOpen)
        FStore.Flush();
    FCurrentPath = TRegistryStore::SplitKey(path).join(QLatin1Char('\\'));
    FOpen = true;
    return true;
}

void TRegistry::CloseKey()
{
    FStore.Flush();
    FCurrentPath.clear();
    FOpen = false;
}

TRegDataType TRegistry::GetDataType(const QString &name)
{
    if (!FOpen)
        return rdUnknown;
    const auto v = FStore.ReadValue(FCurrentPath, name);
    return v ? v->Kind : rdUnknown;
}

namespace {
[[noreturn]] void InvalidDataType(const QString &name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}
} // namespace

QString TRegistry::ReadString(const QString &name)
{
    const auto v = FOpen ? FStore.ReadValue(FCurrentPath, name) : std::nullopt;
    if (!v)
        return QString();
    if (v->Kind != rdString && v->Kind != rdExpandString)
        InvalidDataType(name);
    return v->Text;
}

int32_t TRegistry::ReadInteger(const QString &name)
{
    const auto v = FOpen ? FStore.ReadValue(FCurrentPath, name) : std::nullopt;
    if (!v || v->Kind != rdInteger)
        InvalidDataType(name);
    return int32_t(v->Dword);
}

QByteArray TRegistry::ReadBinaryData(const QString &name)
{
    const auto v = FOpen ? FStore.ReadValue(FCurrentPath, name) : std::nullopt;
    if (!v)
        return QByteArray();
    if (v->Kind != rdBinary)
        InvalidDataType(name);
    return v->Bytes;
}

namespace {
void WriteOrRaise(TRegistryStore &store, bool open, const QString &key, const QString &name, const TRegValue &v)
{
    if (!open || !store.WriteValue(key, name, v))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}
} // namespace

void TRegistry::WriteString(const QString &name, const QString &value)
{
    WriteOrRaise(FStore, FOpen, FCurrentPath, name, TRegValue::FromString(value));
}

void TRegistry::WriteInteger(const QString &name, int32_t value)
{
    WriteOrRaise(FStore, FOpen, FCurrentPath, name, TRegValue::FromInteger(value));
}

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &value)
{
    WriteOrRaise(FStore, FOpen, FCurrentPath, name, TRegValue::FromBinary(value));
}

// -------------------------------------------------------------- TRegIniFile

TRegIniFile::TRegIniFile(const QString &fileName, TRegistryStore &store)
    : FStore(store), FFileName(TRegistryStore::SplitKey(fileName).join(QLatin1Char('\\')))
{
}

TRegIniFile::~TRegIniFile() { FStore.Flush(); }

QString TRegIniFile::SectionKey(const QString &section) const
{
    if (TRegistryStore::SplitKey(section).isEmpty())
        return FFileName;
    return FFileName + QLatin1Char('\\') + section;
}

QString TRegIniFile::ReadString(const QString &section, const QString &ident, const QString &def)
{
    const auto v = FStore.ReadValue(SectionKey(section), ident);
    if (!v)
        return def;
    switch (v->Kind) {
    case rdString:
    case rdExpandString: return v->Text;
    case rdInteger: return QString::number(int32_t(v->Dword));
    default: return def;
    }
}

int32_t TRegIniFile::ReadInteger(const QString &section, const QString &ident, int32_t def)
{
    const auto v = FStore.ReadValue(SectionKey(section), ident);
    if (!v)
        return def;
    switch (v->Kind) {
    case rdString:
    case rdExpandString: return StrToIntDef(v->Text, def);
    case rdInteger: return int32_t(v->Dword);
    default: return def;
    }
}

bool TRegIniFile::ReadBool(const QString &section, const QString &ident, bool def)
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    const QString key = SectionKey(section);
    if (!FStore.CreateKey(key) || !FStore.WriteValue(key, ident, TRegValue::FromString(value)))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(ident));
}

void TRegIniFile::WriteInteger(const QString &section, const QString &ident, int32_t value)
{
    WriteString(section, ident, QString::number(value));
}

void TRegIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TRegIniFile::SectionExists(const QString &section) { return FStore.KeyExists(SectionKey(section)); }
bool TRegIniFile::ValueExists(const QString &section, const QString &ident) { return FStore.ValueExists(SectionKey(section), ident); }
QStringList TRegIniFile::ReadSection(const QString &section) { return FStore.GetValueNames(SectionKey(section)); }
void TRegIniFile::DeleteKey(const QString &section, const QString &ident) { FStore.DeleteValue(SectionKey(section), ident); }
void TRegIniFile::EraseSection(const QString &section) { FStore.DeleteKey(SectionKey(section)); }
