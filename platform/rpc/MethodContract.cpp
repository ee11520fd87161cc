/*
 * Checks calls and replies against declared contracts, and prints those contracts as
 * documentation. checkArguments compares kinds one by one, while checkPayload has fault walk the
 * reply's shape recursively and reports the first mismatch as a ContractError. The same Payload
 * tree drives both fault and describe, so a new payload kind has to be handled in both, and in
 * shapeName. Texts for errors are in Portuguese; those for the tables are in English.
 */
#include "platform/rpc/MethodContract.h"

#include "platform/dataset/DataPacket.h"

#include <QStringList>
#include <stdexcept>

namespace contracts {

namespace {

QString valueName(const QVariant &v)
{
    // Tested first because a variant can have a type and still be null, and would otherwise be
    // named by that type.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("nulo");
    if (v.metaType() == QMetaType::fromType<ds::DataPacket>())
        return QStringLiteral("um pacote de dados");
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return QStringLiteral("um valor lógico");
    case QMetaType::QString:
        return QStringLiteral("um texto");
    case QMetaType::QDateTime:
        return QStringLiteral("uma data");
    case QMetaType::QVariantList:
        return QStringLiteral("uma lista de %1 elementos").arg(v.toList().size());
    default:
        // Types not listed above end here too, so a new kind of reply value needs its own case to
        // be named properly.
        return QStringLiteral("um número");
    }
}

QString shapeName(const Payload &p)
{
    switch (p.kind) {
    case Payload::Boolean:
        return QStringLiteral("um valor lógico");
    case Payload::Text:
        return QStringLiteral("um texto");
    case Payload::Packet:
        return QStringLiteral("um pacote de dados");
    case Payload::Array:
        return QStringLiteral("uma lista de %1 elementos").arg(p.elements.size());
    // fault accepts Any before it compares shapes, so "um valor" does not appear in its messages.
    case Payload::Any:
        break;
    }
    return QStringLiteral("um valor");
}

bool isBoolean(const QVariant &v)
{
    const int id = v.metaType().id();
    // Whole numbers count as Booleans whatever their value; a floating-point number does not.
    return id == QMetaType::Bool || id == QMetaType::Int || id == QMetaType::LongLong;
}

// What is wrong with `v` for the shape `p`; empty when nothing is.
QString fault(const Payload &p, const QVariant &v)
{
    // The two alternatives come before the shape, so a payload that allows Null or an error text
    // accepts it whatever its kind, arrays included.
    if (p.orNull && (!v.isValid() || v.isNull()))
        return {};
    if (p.orText && v.metaType().id() == QMetaType::QString)
        return {};
    bool fits = true;
    switch (p.kind) {
    case Payload::Any:
        return {};
    case Payload::Boolean:
        fits = isBoolean(v);
        break;
    case Payload::Text:
        fits = v.metaType().id() == QMetaType::QString;
        break;
    case Payload::Packet:
        fits = v.metaType() == QMetaType::fromType<ds::DataPacket>();
        break;
    case Payload::Array:
        // The size must match exactly, which also keeps the indexing of `p.elements` below within
        // range.
        fits = v.metaType().id() == QMetaType::QVariantList && v.toList().size() == qsizetype(p.elements.size());
        break;
    }
    if (!fits)
        return QStringLiteral("era esperado %1, veio %2").arg(shapeName(p), valueName(v));
    if (p.kind == Payload::Array) {
        const QVariantList list = v.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            // For a shape of Boolean and text, the list [true, 5] passes at element 0 and fails at
            // 1, giving "no elemento 1, era esperado um texto, veio um número". Elements count
            // from 0 here, unlike arguments in messages, and nested arrays add one such prefix per
            // level.
            const QString inner = fault(p.elements[size_t(i)], list[i]);
            if (!inner.isEmpty())
                return QStringLiteral("no elemento %1, %2").arg(i).arg(inner);
        }
    }
    return {};
}

QString describe(const Payload &p)
{
    QString text;
    switch (p.kind) {
    case Payload::Boolean:
        text = QStringLiteral("Boolean");
        break;
    case Payload::Text:
        text = QStringLiteral("text");
        break;
    case Payload::Any:
        text = QStringLiteral("any value");
        break;
    case Payload::Packet:
        text = QStringLiteral("packet `%1`").arg(p.layout);
        break;
    case Payload::Array: {
        QStringList parts;
        for (const Payload &e : p.elements)
            parts << describe(e);
        // Semicolons part the elements because an element's own description may hold a comma, as
        // in "[Boolean; text, or Null]".
        text = QLatin1Char('[') + parts.join(QStringLiteral("; ")) + QLatin1Char(']');
        break;
    }
    }
    if (p.orText)
        text += QStringLiteral(", or an error text");
    if (p.orNull)
        text += QStringLiteral(", or Null");
    return text;
}

// The number shown for the three text kinds is the field's declared size; the other kinds have
// none to show.
QString describe(const ds::FieldDef &f)
{
    switch (f.kind) {
    case ds::FieldKind::String:
        return QStringLiteral("%1 (text %2)").arg(f.name).arg(f.size);
    case ds::FieldKind::FixedString:
        return QStringLiteral("%1 (fixed text %2)").arg(f.name).arg(f.size);
    case ds::FieldKind::Memo:
        return QStringLiteral("%1 (long text %2)").arg(f.name).arg(f.size);
    case ds::FieldKind::DateTime:
        return QStringLiteral("%1 (date-time)").arg(f.name);
    case ds::FieldKind::Integer:
        return QStringLiteral("%1 (integer)").arg(f.name);
    case ds::FieldKind::Float:
        return QStringLiteral("%1 (float)").arg(f.name);
    case ds::FieldKind::Boolean:
        return QStringLiteral("%1 (Boolean)").arg(f.name);
    }
    return f.name;
}

QString describe(const Argument &a)
{
    switch (a.kind) {
    case ArgKind::Text:
        return a.name;
    case ArgKind::TextInOut:
        return a.name + QStringLiteral(" (in-out)");
    case ArgKind::Date:
        return a.name + QStringLiteral(" (date)");
    case ArgKind::Variant:
        return a.name + QStringLiteral(" (variant)");
    }
    return a.name;
}

} // namespace

QString kindName(ArgKind kind)
{
    switch (kind) {
    case ArgKind::Text:
        return QStringLiteral("texto");
    case ArgKind::TextInOut:
        return QStringLiteral("texto de entrada e saída");
    case ArgKind::Date:
        return QStringLiteral("data");
    case ArgKind::Variant:
        return QStringLiteral("variante");
    }
    // Reached only by a value outside the enum, since the switch covers the named kinds.
    return QStringLiteral("desconhecido");
}

Payload Payload::nullable() const
{
    // Works on a copy, so a shape shared between contracts stays as it was. Chained with
    // orErrorText, the result allows both alternatives.
    Payload p = *this;
    p.orNull = true;
    return p;
}

Payload Payload::orErrorText() const
{
    Payload p = *this;
    p.orText = true;
    return p;
}

void MethodContract::checkArguments(const QVector<ArgKind> &kinds) const
{
    // The count is compared first, so that the loop can index both lists by the same position.
    if (kinds.size() != arguments.size())
        throw ContractError(
            QStringLiteral("%1 recebe %2 argumentos, não %3.").arg(name).arg(arguments.size()).arg(kinds.size()));
    for (qsizetype i = 0; i < kinds.size(); ++i)
        if (kinds[i] != arguments[i].kind)
            throw ContractError(QStringLiteral("O argumento %1 (%2) de %3 deve ser %4, não %5.")
                                    .arg(i + 1)
                                    .arg(arguments[i].name, name, kindName(arguments[i].kind), kindName(kinds[i])));
}

void MethodContract::checkPayload(const QVariant &value) const
{
    // An empty text from fault means the value fits; anything else becomes the tail of the error.
    const QString wrong = fault(payload, value);
    if (!wrong.isEmpty())
        throw ContractError(QStringLiteral("Resposta inesperada de %1: %2.").arg(name, wrong));
}

// The reference points into `methods`, so it holds only while this contract lives and its list is
// unchanged. An unknown name is a programming fault, hence logic_error and not ContractError.
const MethodContract &ModuleContract::method(const QString &methodName) const
{
    for (const MethodContract &m : methods)
        if (m.name == methodName)
            return m;
    throw std::logic_error(QStringLiteral("%1 has no method %2").arg(name, methodName).toStdString());
}

QString ModuleContract::markdownTable() const
{
    QString table = QStringLiteral("| Method | Arguments | Payload |\n|---|---|---|\n");
    for (const MethodContract &m : methods) {
        QStringList args;
        for (const Argument &a : m.arguments)
            args << describe(a);
        QString reply = describe(m.payload);
        // Marks the methods whose result travels bare, since runCall wraps the result of an
        // enveloped one.
        if (!m.enveloped)
            reply += QStringLiteral(" (no envelope)");
        if (!m.meaning.isEmpty())
            reply += QStringLiteral(": ") + m.meaning;
        // One arg call fills the three cells at once, so a "%" followed by a digit in a method's
        // meaning is left as written.
        table += QStringLiteral("| `%1` | %2 | %3 |\n")
                     .arg(m.name, args.isEmpty() ? QStringLiteral("—") : args.join(QStringLiteral(", ")), reply);
    }
    // The leading newline leaves a blank line that ends the first table; without it Markdown would
    // read these lines as more of its rows.
    table += QStringLiteral("\n| Packet | Fields |\n|---|---|\n");
    for (const Layout &l : layouts) {
        QStringList fields;
        for (const ds::FieldDef &f : l.fields())
            fields << describe(f);
        table += QStringLiteral("| `%1` | %2 |\n").arg(l.name, fields.join(QStringLiteral(", ")));
    }
    return table;
}

} // namespace contracts
