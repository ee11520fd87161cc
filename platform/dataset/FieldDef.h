#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace ds {

enum class FieldKind { String, FixedString, DateTime, Integer, Float, Boolean, Memo };

// Which parts of the server's resolving a field takes part in.
enum ProviderFlag { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4 };
constexpr int DefaultProviderFlags = pfInUpdate | pfInWhere;

QString fieldKindName(FieldKind kind);
// Inline: every cell a column appends asks it.
constexpr bool isTextKind(FieldKind kind)
{
    return kind == FieldKind::String || kind == FieldKind::FixedString || kind == FieldKind::Memo;
}

// Definition of one field: what it holds and how controls show it. Built fluently:
//   FieldDef::text("CDFILIAL", 4).label("Código").width(6)
struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::String;
    int size = 0; // characters, text kinds only
    QString displayLabel;
    int displayWidth = 0; // characters; 0 means derived from the size
    bool visible = true;
    bool readOnly = false;
    QString editMask;
    int providerFlags = DefaultProviderFlags;
    bool calculated = false;

    static FieldDef text(const QString &name, int size);
    static FieldDef fixedText(const QString &name, int size);
    static FieldDef memo(const QString &name, int size);
    static FieldDef dateTime(const QString &name);
    static FieldDef integer(const QString &name);
    static FieldDef floating(const QString &name);
    static FieldDef boolean(const QString &name);

    FieldDef label(const QString &text) const;
    FieldDef width(int characters) const;
    FieldDef hidden() const;
    FieldDef readOnlyField() const;
    FieldDef mask(const QString &editMask) const;
    FieldDef noProviderFlags() const;
    FieldDef asCalculated() const;

    // The label a control shows: the display label, or the name when there is none.
    QString caption() const { return displayLabel.isEmpty() ? name : displayLabel; }
    int effectiveDisplayWidth() const;

    // True when the value is null or of the type this kind stores.
    bool accepts(const QVariant &value) const;
    // Brings an assigned value to the stored type (text cut to size, integers to 64 bits).
    // Throws DataSetError when the value cannot be converted.
    QVariant normalized(const QVariant &value) const;

    bool operator==(const FieldDef &other) const = default;
};

// The definition named `name` (case-insensitive) in `defs`, for a data set that dresses a
// packet's layout with its own display settings. Throws DataSetError when there is none.
FieldDef fieldNamed(const QVector<FieldDef> &defs, const QString &name);

} // namespace ds
