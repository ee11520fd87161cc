#pragma once

#include <QString>

namespace ds {

class ClientDataSet;

// Whether any row of `source`, as it stands now (pending edits included), satisfies `filter`.
// Works on a temporary copy loaded from the source's packet, freed on every path, so that the
// source's cursor, filter and bound controls are never touched.
bool anyRowMatches(const ClientDataSet &source, const QString &filter);

} // namespace ds
