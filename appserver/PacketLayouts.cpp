/*
 * Builds the column lists of the server's packets, each as a new vector returned by value, so
 * nothing is shared between calls and a caller may alter its copy freely. Each entry gives a
 * column's name and kind, and for text its width.
 */
#include "PacketLayouts.h"

using ds::FieldDef;

namespace appserver {

QVector<FieldDef> gridFields()
{
    // IDMARCADO is a fixed-width text here and in the branch and service lists, while
    // IDRESTRAPROVCARD, also one wide, is a plain text.
    return {FieldDef::dateTime("DTLIMAPROVMATR"),    FieldDef::fixedText("IDMARCADO", 1),
            FieldDef::text("CDFILIAL", 4),           FieldDef::text("NMFILIAL", 30),
            FieldDef::text("CDSERVFILI", 5),         FieldDef::text("NMSERVICO", 40),
            FieldDef::dateTime("DTAPROCARDFILI"),    FieldDef::text("CDOPERAPROCARDMATR", 12),
            FieldDef::text("NMOPERADOR", 40),        FieldDef::dateTime("DTAPROCARDMATR"),
            FieldDef::text("DSOBSAPROCARDMATR", 80), FieldDef::dateTime("DTMESCARDAPROV"),
            FieldDef::text("IDRESTRAPROVCARD", 1)};
}

QVector<FieldDef> observationFields()
{
    return {FieldDef::dateTime("DTMESCARDAPROVMATR"), FieldDef::text("DSGERAPROCARDMATR", 2000)};
}

QVector<FieldDef> groupFields()
{
    return {FieldDef::text("CDGRUPFILI", 10), FieldDef::text("NMGRUPFILI", 40)};
}

QVector<FieldDef> branchFields()
{
    return {FieldDef::fixedText("IDMARCADO", 1), FieldDef::text("CDFILIAL", 4), FieldDef::text("NMFILIAL", 30)};
}

QVector<FieldDef> serviceFields()
{
    return {FieldDef::fixedText("IDMARCADO", 1), FieldDef::text("CDCHAVE", 9), FieldDef::text("NMFILIAL", 30),
            FieldDef::text("CDSERVFILI", 5), FieldDef::text("NMSERVICO", 40)};
}

QVector<FieldDef> monthFields()
{
    // DTMESCARD is a text in this packet, though the CARDAPIO column of that name is matched as
    // int8; the only date-time here is DTORDENA.
    return {FieldDef::text("DTMESCARD", 18), FieldDef::dateTime("DTORDENA")};
}

QVector<FieldDef> parameterFields()
{
    return {FieldDef::text("CDTIPOCUSTO", 2)};
}

QVector<FieldDef> costTypeFields()
{
    return {FieldDef::text("CDTIPOCUSTO", 2), FieldDef::text("NMTIPOCUSTO", 40)};
}

} // namespace appserver
