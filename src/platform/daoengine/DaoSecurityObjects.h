// Security accounts: the workgroup of an engine (its users and groups, with
// their PIDs, passwords and memberships) and the User and Group objects over
// it.
//
// May call: DaoObjectBase, DaoErrors, DaoStorage (a new file's mode), SQLite,
// Qt (password hashes), platform/ole.
//
// The workgroup lives in the file DBEngine.SystemDB names (an SQLite file of
// the engine's own, made when first written: tables __dao_users,
// __dao_groups, __dao_members), or in memory while no file is named. A new
// workgroup holds Jet's defaults: the users admin (empty password), Creator
// and Engine, the groups Admins and Users, admin in both. Passwords are kept
// as SHA-256 hashes. The accounts are checked when a workspace is created
// (3029 for an unknown user or a wrong password); they grant no
// permissions: every account may do everything.
#pragma once

#include "platform/daoengine/DaoObjectBase.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace daoengine::objects {

class Workgroup
{
public:
    struct Account {
        QString name;
        QString pid;
        QString password;  // hash; for groups empty
    };

    // Kept at `path`, or in memory when empty; throws JetFailure (3028)
    // when the file cannot be used.
    explicit Workgroup(const QString &path);
    ~Workgroup();
    Workgroup(const Workgroup &) = delete;
    Workgroup &operator=(const Workgroup &) = delete;

    std::vector<Account> Users() const;
    std::vector<Account> Groups() const;
    QStringList GroupsOf(const QString &user) const;
    QStringList UsersOf(const QString &group) const;
    const Account *FindUser(const QString &name) const;
    const Account *FindGroup(const QString &name) const;

    // 3390 for a name taken by a user or a group, 3304 for a PID that is
    // not 4-20 characters.
    void AddUser(const QString &name, const QString &pid, const QString &password);
    void AddGroup(const QString &name, const QString &pid);
    void Remove(const QString &name);  // a user or group, with its memberships; 3265
    void Join(const QString &user, const QString &group);   // 3265 when either is missing
    void Leave(const QString &user, const QString &group);  // 3265
    // 3029 when `oldPassword` is not the user's.
    void SetPassword(const QString &user, const QString &oldPassword, const QString &newPassword);
    bool CheckPassword(const QString &user, const QString &password) const;

    static QString Hash(const QString &password);

private:
    void Save();

    QString FPath;
    std::vector<Account> FUsers;
    std::vector<Account> FGroups;
    std::vector<std::pair<QString, QString>> FMembers;  // (user, group)
};

// What the workspaces of one engine share: the workgroup, opened when first
// needed from the SystemDB the engine names at that moment.
struct Security {
    QString systemDb;
    std::unique_ptr<Workgroup> workgroup;
    Workgroup &Get();
};
using SecurityPtr = std::shared_ptr<Security>;

ComPtr<IDaoUsers> MakeUsers(const ErrorListPtr &e, const SecurityPtr &security);
ComPtr<IDaoGroups> MakeGroups(const ErrorListPtr &e, const SecurityPtr &security);
// A new user or group (CreateUser, CreateGroup), stored when appended.
ComPtr<IDaoUser> NewUser(const ErrorListPtr &e, const SecurityPtr &security, const Variant &name, const Variant &pid,
                         const Variant &password);
ComPtr<IDaoGroup> NewGroup(const ErrorListPtr &e, const SecurityPtr &security, const Variant &name, const Variant &pid);

}  // namespace daoengine::objects
