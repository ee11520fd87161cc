/*
 * Builds field definitions and decides which values a field may hold. The static factories fill a
 * definition through make(), and the fluent modifiers return altered copies, so a chain leaves its
 * starting definition untouched. storedType() ties a field kind to one variant type: accepts()
 * tests against it without converting, while normalized() converts to it and throws DataSetError
 * when it can't. The two have to agree, so that a value out of normalized() passes accepts().
 */
#include "platform/dataset/FieldDef.h"

#include "platform/dataset/DataSetError.h"

#include <QDateTime>

namespace ds {

QString fieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String:
        return QStringLiteral("texto");
    case FieldKind::FixedString:
        return QStringLiteral("texto fixo");
    case FieldKind::DateTime:
        return QStringLiteral("data e hora");
    case FieldKind::Integer:
        return QStringLiteral("inteiro");
    case FieldKind::Float:
        return QStringLiteral("número real");
    case FieldKind::Boolean:
        return QStringLiteral("lógico");
    case FieldKind::Memo:
        return QStringLiteral("texto longo");
    }
    return QStringLiteral("desconhecido");
}

static FieldDef make(const QString &name, FieldKind kind, int size)
{
    FieldDef def;
    def.name = name;
    def.kind = kind;
    def.size = size;
    return def;
}

FieldDef FieldDef::text(const QString &name, int size)
{
    return make(name, FieldKind::String, size);
}
FieldDef FieldDef::fixedText(const QString &name, int size)
{
    return make(name, FieldKind::FixedString, size);
}
FieldDef FieldDef::memo(const QString &name, int size)
{
    return make(name, FieldKind::Memo, size);
}
FieldDef FieldDef::dateTime(const QString &name)
{
    return make(name, FieldKind::DateTime, 0);
}
FieldDef FieldDef::integer(const QString &name)
{
    return make(name, FieldKind::Integer, 0);
}
FieldDef FieldDef::floating(const QString &name)
{
    return make(name, FieldKind::Float, 0);
}
FieldDef FieldDef::boolean(const QString &name)
{
    return make(name, FieldKind::Boolean, 0);
}

FieldDef FieldDef::label(const QString &text) const
{
    FieldDef d = *this;
    d.displayLabel = text;
    return d;
}
FieldDef FieldDef::width(int characters) const
{
    FieldDef d = *this;
    d.displayWidth = characters;
    return d;
}
FieldDef FieldDef::hidden() const
{
    FieldDef d = *this;
    d.visible = false;
    return d;
}
FieldDef FieldDef::readOnlyField() const
{
    FieldDef d = *this;
    d.readOnly = true;
    return d;
}
FieldDef FieldDef::mask(const QString &m) const
{
    FieldDef d = *this;
    d.editMask = m;
    return d;
}
FieldDef FieldDef::noProviderFlags() const
{
    FieldDef d = *this;
    d.providerFlags = 0;
    return d;
}
FieldDef FieldDef::asCalculated() const
{
    FieldDef d = *this;
    d.calculated = true;
    return d;
}

// The first match in list order wins, and the caller gets a copy it can restyle without touching
// the list.
FieldDef fieldNamed(const QVector<FieldDef> &defs, const QString &name)
{
    for (const FieldDef &f : defs)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    throw DataSetError(QStringLiteral("O campo '%1' não faz parte do leiaute.").arg(name));
}

// An explicit width wins. Otherwise the text kinds take their size, so size 4 gives 4 characters,
// and size 0 gives 10.
int FieldDef::effectiveDisplayWidth() const
{
    if (displayWidth > 0)
        return displayWidth;
    switch (kind) {
    case FieldKind::DateTime:
        return 18;
    case FieldKind::Integer:
        return 10;
    case FieldKind::Float:
        return 10;
    case FieldKind::Boolean:
        return 5;
    default:
        return size > 0 ? size : 10;
    }
}

// The text kinds share QString through the default branch. A type changed here needs the same
// change in normalized(), or accepts() would refuse its results.
static int storedType(FieldKind kind)
{
    switch (kind) {
    case FieldKind::DateTime:
        return QMetaType::QDateTime;
    case FieldKind::Integer:
        return QMetaType::LongLong;
    case FieldKind::Float:
        return QMetaType::Double;
    case FieldKind::Boolean:
        return QMetaType::Bool;
    default:
        return QMetaType::QString;
    }
}

// The type must match exactly: a variant holding a plain int 5 is refused by an Integer field
// until normalized() has turned it into a qlonglong.
bool FieldDef::accepts(const QVariant &value) const
{
    return !value.isValid() || value.metaType().id() == storedType(kind);
}

QVariant FieldDef::normalized(const QVariant &value) const
{
    if (!value.isValid())
        return {};
    // Only builds the exception; the branches throw it. The three texts go into one arg() call, so
    // a value that itself contains %2 is not substituted again.
    const auto fail = [&] {
        return DataSetError(QStringLiteral("O valor '%1' não é válido para o campo de %2 '%3'.")
                                .arg(value.toString(), fieldKindName(kind), name));
    };
    switch (kind) {
    case FieldKind::String:
    case FieldKind::FixedString:
    case FieldKind::Memo: {
        // A text that fits is returned as the same variant, with no new string built; with size 4,
        // 'ABCDE' becomes 'ABCD'. Size 0 means no limit.
        if (value.metaType().id() == QMetaType::QString) {
            const QString &text = *static_cast<const QString *>(value.constData());
            return size > 0 && text.size() > size ? QVariant(text.left(size)) : value;
        }
        QString text = value.toString();
        if (size > 0 && text.size() > size)
            text.truncate(size);
        return text;
    }
    case FieldKind::DateTime: {
        if (value.metaType().id() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            throw fail();
        return dt;
    }
    case FieldKind::Integer: {
        // The flag tells a failed conversion from a genuine 0, so 'abc' throws instead of being
        // stored as 0.
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (!ok)
            throw fail();
        return n;
    }
    case FieldKind::Float: {
        bool ok = false;
        const double x = value.toDouble(&ok);
        if (!ok)
            throw fail();
        return x;
    }
    case FieldKind::Boolean:
        // QVariant::toBool() would take 'N' as true, so the accepted spellings are matched here
        // and other texts throw.
        if (value.metaType().id() == QMetaType::QString) {
            const QString s = value.toString().trimmed().toUpper();
            if (s == "S" || s == "T" || s == "TRUE" || s == "1")
                return true;
            if (s == "N" || s == "F" || s == "FALSE" || s == "0")
                return false;
            throw fail();
        }
        return value.toBool();
    }
    return value;
}

} // namespace ds
