// Users, groups and the workgroup (see DaoSecurityObjects.h).
#include "platform/daoengine/DaoSecurityObjects.h"
#include "platform/daoengine/DaoStorage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace daoengine::objects {

namespace {

constexpr int kErrAccountExists = 3390;
constexpr int kErrInvalidPid = 3304;
constexpr int kErrInvalidLogon = 3029;
constexpr int kErrSystemDatabase = 3028;

const char *const kSchema =
    "CREATE TABLE IF NOT EXISTS __dao_users(name TEXT COLLATE NOCASE PRIMARY KEY, pid TEXT, password TEXT);"
    "CREATE TABLE IF NOT EXISTS __dao_groups(name TEXT COLLATE NOCASE PRIMARY KEY, pid TEXT);"
    "CREATE TABLE IF NOT EXISTS __dao_members(user TEXT COLLATE NOCASE, grp TEXT COLLATE NOCASE, "
    "PRIMARY KEY(user, grp));";

// A connection to the workgroup file, closed on exit.
struct File {
    sqlite3 *db = nullptr;
    ~File() { sqlite3_close_v2(db); }
};

QString Text(sqlite3_stmt *s, int col)
{
    const void *p = sqlite3_column_text16(s, col);
    return p ? QString(static_cast<const QChar *>(p), sqlite3_column_bytes16(s, col) / 2) : QString();
}

void Bind(sqlite3_stmt *s, int i, const QString &t)
{
    sqlite3_bind_text16(s, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
}

}  // namespace

// ------------------------------------------------------------- workgroup

QString Workgroup::Hash(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

Workgroup::Workgroup(const QString &path) : FPath(path)
{
    if (!FPath.isEmpty() && QFileInfo::exists(FPath)) {
        File f;
        if (!QFileInfo(FPath).isFile()
            || sqlite3_open_v2(QFile::encodeName(FPath).constData(), &f.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            ThrowJet(kErrSystemDatabase);
        sqlite3_stmt *s = nullptr;
        auto rows = [&](const char *sql, auto &&each) {
            if (sqlite3_prepare_v2(f.db, sql, -1, &s, nullptr) != SQLITE_OK) {
                sqlite3_finalize(s);
                ThrowJet(kErrSystemDatabase);
            }
            while (sqlite3_step(s) == SQLITE_ROW)
                each();
            sqlite3_finalize(s);
        };
        rows("SELECT name, pid, password FROM __dao_users ORDER BY rowid",
             [&] { FUsers.push_back({Text(s, 0), Text(s, 1), Text(s, 2)}); });
        rows("SELECT name, pid FROM __dao_groups ORDER BY rowid", [&] { FGroups.push_back({Text(s, 0), Text(s, 1), {}}); });
        rows("SELECT user, grp FROM __dao_members ORDER BY rowid",
             [&] { FMembers.emplace_back(Text(s, 0), Text(s, 1)); });
        return;
    }
    // Jet's unsecured workgroup.
    FUsers = {{QStringLiteral("admin"), QString(), Hash(QString())},
              {QStringLiteral("Creator"), QString(), Hash(QString())},
              {QStringLiteral("Engine"), QString(), Hash(QString())}};
    FGroups = {{QStringLiteral("Admins"), QString(), QString()}, {QStringLiteral("Users"), QString(), QString()}};
    FMembers = {{QStringLiteral("admin"), QStringLiteral("Admins")}, {QStringLiteral("admin"), QStringLiteral("Users")}};
}

Workgroup::~Workgroup() = default;

void Workgroup::Save()
{
    if (FPath.isEmpty())
        return;
    File f;
    if (CreateEmptyFile(FPath, false) != 0
        || sqlite3_open_v2(QFile::encodeName(FPath).constData(), &f.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        ThrowJet(kErrSystemDatabase);
    sqlite3_busy_timeout(f.db, 2000);
    auto exec = [&](const char *sql) {
        if (sqlite3_exec(f.db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            ThrowJet(kErrSystemDatabase);
    };
    exec("BEGIN IMMEDIATE");
    try {
        exec(kSchema);
        exec("DELETE FROM __dao_users; DELETE FROM __dao_groups; DELETE FROM __dao_members;");
        auto insert = [&](const char *sql, const QStringList &values) {
            sqlite3_stmt *s = nullptr;
            sqlite3_prepare_v2(f.db, sql, -1, &s, nullptr);
            for (int i = 0; i < values.size(); ++i)
                Bind(s, i + 1, values[i]);
            const int rc = sqlite3_step(s);
            sqlite3_finalize(s);
            if (rc != SQLITE_DONE)
                ThrowJet(kErrSystemDatabase);
        };
        for (const Account &u : FUsers)
            insert("INSERT INTO __dao_users VALUES (?1, ?2, ?3)", {u.name, u.pid, u.password});
        for (const Account &g : FGroups)
            insert("INSERT INTO __dao_groups VALUES (?1, ?2)", {g.name, g.pid});
        for (const auto &m : FMembers)
            insert("INSERT INTO __dao_members VALUES (?1, ?2)", {m.first, m.second});
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(f.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<Workgroup::Account> Workgroup::Users() const
{
    return FUsers;
}

std::vector<Workgroup::Account> Workgroup::Groups() const
{
    return FGroups;
}

QStringList Workgroup::GroupsOf(const QString &user) const
{
    QStringList out;
    for (const auto &m : FMembers)
        if (SameName(m.first, user))
            out << m.second;
    return out;
}

QStringList Workgroup::UsersOf(const QString &group) const
{
    QStringList out;
    for (const auto &m : FMembers)
        if (SameName(m.second, group))
            out << m.first;
    return out;
}

const Workgroup::Account *Workgroup::FindUser(const QString &name) const
{
    for (const Account &a : FUsers)
        if (SameName(a.name, name))
            return &a;
    return nullptr;
}

const Workgroup::Account *Workgroup::FindGroup(const QString &name) const
{
    for (const Account &a : FGroups)
        if (SameName(a.name, name))
            return &a;
    return nullptr;
}

namespace {

void CheckNewAccount(const Workgroup &w, const QString &name, const QString &pid)
{
    if (name.trimmed().isEmpty())
        ThrowJet(3030, {name});
    if (w.FindUser(name) || w.FindGroup(name))
        ThrowJet(kErrAccountExists);
    if (pid.size() < 4 || pid.size() > 20)
        ThrowJet(kErrInvalidPid);
}

}  // namespace

void Workgroup::AddUser(const QString &name, const QString &pid, const QString &password)
{
    CheckNewAccount(*this, name, pid);
    if (password.size() > 20)
        ThrowJet(3031);
    FUsers.push_back({name, pid, Hash(password)});
    // Every user is in the group Users.
    if (FindGroup(QStringLiteral("Users")))
        FMembers.emplace_back(name, QStringLiteral("Users"));
    Save();
}

void Workgroup::AddGroup(const QString &name, const QString &pid)
{
    CheckNewAccount(*this, name, pid);
    FGroups.push_back({name, pid, QString()});
    Save();
}

void Workgroup::Remove(const QString &name)
{
    auto drop = [&](std::vector<Account> &v) {
        const auto it = std::find_if(v.begin(), v.end(), [&](const Account &a) { return SameName(a.name, name); });
        if (it == v.end())
            return false;
        v.erase(it);
        return true;
    };
    if (!drop(FUsers) && !drop(FGroups))
        ThrowJet(kErrItemNotFound);
    FMembers.erase(std::remove_if(FMembers.begin(), FMembers.end(),
                                  [&](const auto &m) { return SameName(m.first, name) || SameName(m.second, name); }),
                   FMembers.end());
    Save();
}

void Workgroup::Join(const QString &user, const QString &group)
{
    const Account *u = FindUser(user);
    const Account *g = FindGroup(group);
    if (!u || !g)
        ThrowJet(kErrItemNotFound);
    for (const auto &m : FMembers)
        if (SameName(m.first, user) && SameName(m.second, group))
            ThrowJet(kErrNameExists);
    FMembers.emplace_back(u->name, g->name);
    Save();
}

void Workgroup::Leave(const QString &user, const QString &group)
{
    const auto it = std::find_if(FMembers.begin(), FMembers.end(), [&](const auto &m) {
        return SameName(m.first, user) && SameName(m.second, group);
    });
    if (it == FMembers.end())
        ThrowJet(kErrItemNotFound);
    FMembers.erase(it);
    Save();
}

bool Workgroup::CheckPassword(const QString &user, const QString &password) const
{
    const Account *u = FindUser(user);
    return u && u->password == Hash(password);
}

void Workgroup::SetPassword(const QString &user, const QString &oldPassword, const QString &newPassword)
{
    if (!CheckPassword(user, oldPassword))
        ThrowJet(kErrInvalidLogon);
    if (newPassword.size() > 20)
        ThrowJet(3031);
    for (Account &a : FUsers)
        if (SameName(a.name, user))
            a.password = Hash(newPassword);
    Save();
}

Workgroup &Security::Get()
{
    if (!workgroup)
        workgroup = std::make_unique<Workgroup>(systemDb);
    return *workgroup;
}

// ------------------------------------------------------------- objects

namespace {

class GroupObj;

// A user: of the workgroup once appended (or when read from it), else a
// definition waiting to be appended.
class UserObj : public PropObj<IDaoUser>
{
public:
    UserObj(ErrorListPtr e, SecurityPtr s, QString name, bool stored)
        : PropObj(std::move(e), "DAO.User"), FSecurity(std::move(s)), FName(std::move(name)), FStored(stored)
    {
    }
    HRESULT get_Name(QString *out) override
    {
        *out = FName;
        return S_OK;
    }
    HRESULT put_Name(const QString &name) override { return Detached([&] { FName = name; }); }
    HRESULT put_PID(const QString &pid) override { return Detached([&] { FPid = pid; }); }
    HRESULT put_Password(const QString &password) override { return Detached([&] { FPassword = password; }); }
    HRESULT get_Groups(IDaoGroups **out) override;
    HRESULT NewPassword(const QString &oldPassword, const QString &newPassword) override
    {
        return Run([&] {
            if (!FStored)
                ThrowJet(kErrInvalidOperation);
            FSecurity->Get().SetPassword(FName, oldPassword, newPassword);
        });
    }
    HRESULT CreateGroup(const Variant &name, const Variant &pid, IDaoGroup **out) override
    {
        return Run([&] {
            ComPtr<IDaoGroup> g = NewGroup(FErrors, FSecurity, name, pid);
            Out(out, g.get());
        });
    }
    std::vector<BuiltInProperty> BuiltIns() override
    {
        using U = IDaoUser;
        return {TextProperty<U>(this, "Name", &U::get_Name, &U::put_Name)};
    }

    template <class F>
    HRESULT Detached(F &&f)
    {
        if (FStored)
            return Fail(kErrInvalidOperation);
        f();
        return S_OK;
    }

    SecurityPtr FSecurity;
    QString FName;
    QString FPid;
    QString FPassword;
    bool FStored;
};

class GroupObj : public PropObj<IDaoGroup>
{
public:
    GroupObj(ErrorListPtr e, SecurityPtr s, QString name, bool stored)
        : PropObj(std::move(e), "DAO.Group"), FSecurity(std::move(s)), FName(std::move(name)), FStored(stored)
    {
    }
    HRESULT get_Name(QString *out) override
    {
        *out = FName;
        return S_OK;
    }
    HRESULT put_Name(const QString &name) override
    {
        if (FStored)
            return Fail(kErrInvalidOperation);
        FName = name;
        return S_OK;
    }
    HRESULT put_PID(const QString &pid) override
    {
        if (FStored)
            return Fail(kErrInvalidOperation);
        FPid = pid;
        return S_OK;
    }
    HRESULT get_Users(IDaoUsers **out) override;
    HRESULT CreateUser(const Variant &name, const Variant &pid, const Variant &password, IDaoUser **out) override
    {
        return Run([&] {
            ComPtr<IDaoUser> u = NewUser(FErrors, FSecurity, name, pid, password);
            Out(out, u.get());
        });
    }
    std::vector<BuiltInProperty> BuiltIns() override
    {
        using G = IDaoGroup;
        return {TextProperty<G>(this, "Name", &G::get_Name, &G::put_Name)};
    }

    SecurityPtr FSecurity;
    QString FName;
    QString FPid;
    bool FStored;
};

// The groups of a user, or the users of a group: appending a member (made
// by CreateGroup / CreateUser with an existing account's name) or deleting
// one changes the membership.
HRESULT UserObj::get_Groups(IDaoGroups **out)
{
    return Run([&] {
        if (!FStored)
            ThrowJet(kErrInvalidOperation);
        SecurityPtr s = FSecurity;
        ErrorListPtr e = FErrors;
        const QString user = FName;
        auto load = [s, e, user]() {
            std::vector<ComPtr<IDaoGroup>> v;
            for (const QString &g : s->Get().GroupsOf(user))
                v.push_back(ComPtr<IDaoGroup>(new GroupObj(e, s, g, true)));
            return v;
        };
        auto append = [s, user](IDaoGroup *item) {
            QString g;
            item->get_Name(&g);
            s->Get().Join(user, g);
        };
        auto del = [s, user](const QString &g) { s->Get().Leave(user, g); };
        ComPtr<IDaoGroups> c(new DynaColl<IDaoGroups, IDaoGroup>(FErrors, "DAO.Groups", load, NameOf<IDaoGroup>, append, del));
        Out(out, c.get());
    });
}

HRESULT GroupObj::get_Users(IDaoUsers **out)
{
    return Run([&] {
        if (!FStored)
            ThrowJet(kErrInvalidOperation);
        SecurityPtr s = FSecurity;
        ErrorListPtr e = FErrors;
        const QString group = FName;
        auto load = [s, e, group]() {
            std::vector<ComPtr<IDaoUser>> v;
            for (const QString &u : s->Get().UsersOf(group))
                v.push_back(ComPtr<IDaoUser>(new UserObj(e, s, u, true)));
            return v;
        };
        auto append = [s, group](IDaoUser *item) {
            QString u;
            item->get_Name(&u);
            s->Get().Join(u, group);
        };
        auto del = [s, group](const QString &u) { s->Get().Leave(u, group); };
        ComPtr<IDaoUsers> c(new DynaColl<IDaoUsers, IDaoUser>(FErrors, "DAO.Users", load, NameOf<IDaoUser>, append, del));
        Out(out, c.get());
    });
}

}  // namespace

ComPtr<IDaoUsers> MakeUsers(const ErrorListPtr &e, const SecurityPtr &s)
{
    auto load = [e, s]() {
        std::vector<ComPtr<IDaoUser>> v;
        for (const Workgroup::Account &a : s->Get().Users())
            v.push_back(ComPtr<IDaoUser>(new UserObj(e, s, a.name, true)));
        return v;
    };
    auto append = [s](IDaoUser *item) {
        auto *u = dynamic_cast<UserObj *>(item);
        if (!u || u->FStored)
            ThrowJet(kErrInvalidArgument);
        s->Get().AddUser(u->FName, u->FPid, u->FPassword);
        u->FStored = true;
    };
    auto del = [s](const QString &name) {
        if (!s->Get().FindUser(name))
            ThrowJet(kErrItemNotFound);
        s->Get().Remove(name);
    };
    return ComPtr<IDaoUsers>(new DynaColl<IDaoUsers, IDaoUser>(e, "DAO.Users", load, NameOf<IDaoUser>, append, del));
}

ComPtr<IDaoGroups> MakeGroups(const ErrorListPtr &e, const SecurityPtr &s)
{
    auto load = [e, s]() {
        std::vector<ComPtr<IDaoGroup>> v;
        for (const Workgroup::Account &a : s->Get().Groups())
            v.push_back(ComPtr<IDaoGroup>(new GroupObj(e, s, a.name, true)));
        return v;
    };
    auto append = [s](IDaoGroup *item) {
        auto *g = dynamic_cast<GroupObj *>(item);
        if (!g || g->FStored)
            ThrowJet(kErrInvalidArgument);
        s->Get().AddGroup(g->FName, g->FPid);
        g->FStored = true;
    };
    auto del = [s](const QString &name) {
        if (!s->Get().FindGroup(name))
            ThrowJet(kErrItemNotFound);
        s->Get().Remove(name);
    };
    return ComPtr<IDaoGroups>(new DynaColl<IDaoGroups, IDaoGroup>(e, "DAO.Groups", load, NameOf<IDaoGroup>, append, del));
}

ComPtr<IDaoUser> NewUser(const ErrorListPtr &e, const SecurityPtr &s, const Variant &name, const Variant &pid,
                         const Variant &password)
{
    auto *u = new UserObj(e, s, OptText(name), false);
    ComPtr<IDaoUser> keep(u);
    u->FPid = OptText(pid);
    u->FPassword = OptText(password);
    return keep;
}

ComPtr<IDaoGroup> NewGroup(const ErrorListPtr &e, const SecurityPtr &s, const Variant &name, const Variant &pid)
{
    auto *g = new GroupObj(e, s, OptText(name), false);
    ComPtr<IDaoGroup> keep(g);
    g->FPid = OptText(pid);
    return keep;
}

}  // namespace daoengine::objects
