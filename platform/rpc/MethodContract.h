#pragma once

#include "platform/dataset/Error.h"
#include "platform/dataset/FieldDef.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <vector>

namespace contracts {

// A broken contract: a call or a reply of another shape than its method's table says. The text
// names the method and what was wrong.
class ContractError : public ds::Error {
public:
    using Error::Error;
};

// How an argument travels: a text by value, a text the server may rewrite (the caller's variable
// takes what the server left in it), a date-time, or any value (a data packet or Null).
enum class ArgKind { Text, TextInOut, Date, Variant };

// The operator's name of a kind, as error texts give it ("texto de entrada e saída").
QString kindName(ArgKind kind);

struct Argument {
    QString name; // the caller's variable, as error texts and the protocol document name it
    ArgKind kind;
};

// A packet the module sends: its name in the protocol document and its fields in order.
struct Layout {
    QString name;
    QVector<ds::FieldDef> (*fields)();
};

// The shape of a reply's payload. `orNull` and `orText` admit Null (a call that sends no grid)
// and an error text that the screen reports; an array lists its elements' shapes in order; a
// packet names its layout.
struct Payload {
    enum Kind { Boolean, Text, Packet, Array, Any } kind = Any;
    QString layout;
    std::vector<Payload> elements;
    bool orNull = false;
    bool orText = false;

    static Payload boolean() { return {Boolean, {}, {}, false, false}; }
    static Payload text() { return {Text, {}, {}, false, false}; }
    static Payload any() { return {Any, {}, {}, false, false}; }
    static Payload packet(const Layout &layout) { return {Packet, layout.name, {}, false, false}; }
    static Payload array(std::vector<Payload> elements) { return {Array, {}, std::move(elements), false, false}; }
    Payload nullable() const;
    Payload orErrorText() const;
};

// One method of a server module as both sides see it: its name as called, its arguments in
// order, whether its reply comes in the envelope [true, payload] / [false, error text], and the
// payload's shape.
struct MethodContract {
    QString module;
    QString name;
    QVector<Argument> arguments;
    bool enveloped = true;
    Payload payload;
    QString meaning; // what the payload tells, for the protocol document

    // Raises ContractError unless `kinds` are this method's arguments, in count and kinds.
    void checkArguments(const QVector<ArgKind> &kinds) const;
    // Raises ContractError unless `value` has the payload's shape.
    void checkPayload(const QVariant &value) const;
};

// A server module: its name as published and its methods in the order the screens first call
// them.
struct ModuleContract {
    QString name;
    QVector<MethodContract> methods;
    QVector<Layout> layouts;

    // The method of that name; a name the table does not hold is a programming fault
    // (std::logic_error).
    const MethodContract &method(const QString &methodName) const;
    // The module's methods and packets as the tables of the protocol document (docs/wire.md)
    // list them.
    QString markdownTable() const;
};

} // namespace contracts
