#pragma once

#include "platform/dataset/Error.h"
#include "platform/rpc/MethodArguments.h"
#include "platform/rpc/MethodContract.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

namespace rpc {

// The logged-in operator a call comes from, as the server knows it.
struct Session {
    QString operatorCode;
    QString operatorName;
};

// Raised by a method for a refusal the caller should read (a rule, a bad argument). Enveloped
// methods answer it as a failed reply with the text; others fail the call with it.
class MethodError : public ds::Error {
public:
    using Error::Error;
};

using MethodHandler = std::function<QVariant(const Session &, MethodArguments &arguments)>;

// A method of a module: its contract says the arguments it takes (calls that differ in count or
// kinds, or whose values are not of their kinds, are refused before the handler runs) and whether
// its reply travels in the envelope [true, payload] or [false, error text]. The handler reads the
// arguments by name and may rewrite in-out ones.
struct MethodSpec {
    contracts::MethodContract contract;
    MethodHandler handler;
};

// The methods a server publishes, by module and name, each under its contract.
class ModuleRegistry {
public:
    void add(const contracts::MethodContract &contract, MethodHandler handler);
    bool hasModule(const QString &module) const { return modules_.contains(module); }
    const MethodSpec *find(const QString &module, const QString &method) const;
    // The methods of the module's contract that nobody registered.
    QStringList missing(const contracts::ModuleContract &module) const;

private:
    QMap<QString, QMap<QString, MethodSpec>> modules_;
};

// Raised by a login that is refused for another reason than the password (too many attempts):
// the text is the operator's.
class LoginRefused : public ds::Error {
public:
    using Error::Error;
};

// Checks passwords and session tokens.
class Authenticator {
public:
    virtual ~Authenticator() = default;
    // The new session's token and operator; nullopt for an unknown operator or a wrong password.
    // `peer` is the caller's address (without its port). Throws LoginRefused.
    virtual std::optional<std::pair<QString, Session>> login(const QString &operatorCode, const QString &password,
                                                             const QString &peer) = 0;
    // The session of a token; nullopt for a missing, expired or forged one.
    virtual std::optional<Session> resume(const QString &token) = 0;
    // Ends the session of a token (nothing for an unknown one).
    virtual void logout(const QString &token) = 0;
};

// Builds the reply envelope of an enveloped method.
QVariant successReply(const QVariant &payload);
QVariant failureReply(const QString &message);

} // namespace rpc
