/*
 * Turns a definition and its rows into a flat list of bands, splits that list into pages, and
 * paints one page at a time. The constructor does the lasting work in a fixed order: binding
 * fields to packet columns, making bands, then paginating. Each step reads what the one before it
 * stored. Painting only reads that state, apart from the fonts, which are built on first use.
 * Pagination and painting share the same band heights and continued-header rule, so a change to
 * the drawn layout must be matched in the measurements.
 */
#include "reporting/ReportDocument.h"

#include "host/HostError.h"

#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

using host::HostError;

namespace {

constexpr double pointsPerMm = 72.0 / 25.4;
// Ten millimetres come to about 28.35 points.
constexpr double margin = reportPageMarginMm * pointsPerMm;
constexpr double pageLineHeight = 13;
constexpr double columnHeaderHeight = 16;
constexpr double groupHeaderHeight = 15;
constexpr double detailHeight = 12;
constexpr double footerHeight = 14;
constexpr double grandTotalHeight = 20;

// Indexed by Qt's day of the week less one, so the list has to start on Monday.
const QStringList weekdays = {"Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado", "Domingo"};

// A font `size` points high in the painter's point units: sized in user-space pixels so that the
// painter's scale to the device applies to it like to everything else, unhinted so that the
// glyphs' advances scale with it. A spacing between letters of a twentieth of a point keeps the
// shaping from joining letters into ligatures: the PDF's text is then searched and copied as typed
// ("filial", never with an "fi" ligature).
QFont reportFont(int size, bool bold = false, bool italic = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(size);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setBold(bold);
    f.setItalic(italic);
    // The spacing acts on text drawn through a QFont, as for the band without rows. Glyph runs
    // take their glyphs straight from the characters, with no shaping.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);
    return f;
}

// Measuring the ellipsis and placing the glyphs use the same flags; with different ones, a cut
// text could miss the edge of its box.
constexpr QRawFont::LayoutFlags advanceFlags =
    QRawFont::LayoutFlags(QRawFont::KernedAdvances) | QRawFont::UseDesignMetrics;

double widthOf(const QRawFont &font, const QList<quint32> &glyphs)
{
    double width = 0;
    for (const QPointF &a : font.advancesForGlyphIndexes(glyphs, advanceFlags))
        width += a.x();
    return width;
}

// A font's glyphs, its height and the ellipsis that ends a text cut to its room.
struct GlyphFont {
    explicit GlyphFont(const QFont &font)
        : raw(QRawFont::fromFont(font)), ellipsis(raw.glyphIndexesForString(QStringLiteral("…"))),
          ellipsisWidth(widthOf(raw, ellipsis))
    {
    }

    // The baseline of a line of this font placed in `box` as `alignment` says (centred or at the bottom).
    double baseline(const QRectF &box, Qt::Alignment alignment) const
    {
        // y grows downwards, so the descent is taken off the bottom edge. In a box from 0 to 12
        // with ascent 8 and descent 2, the baseline is at 10 at the bottom, and at (12 - 10) / 2 +
        // 8 = 9 when centred.
        if (alignment & Qt::AlignBottom)
            return box.bottom() - raw.descent();
        return box.top() + (box.height() - raw.ascent() - raw.descent()) / 2 + raw.ascent();
    }

    // The order of these members matters: the constructor computes the ellipsis from raw and its
    // width from both, and members are initialised in the order they are declared.
    QRawFont raw;
    QList<quint32> ellipsis;
    double ellipsisWidth;
};

// A line of glyphs in one font: texts are added at their places and the line is drawn as one
// run, without the shaping and the layout of a text drawn on its own.
class GlyphLine {
public:
    explicit GlyphLine(const GlyphFont &font) : font_(font)
    {
        glyphs_.reserve(128);
        positions_.reserve(128);
    }

    // `text` in `box`, on the left or the right, centred or at the bottom; a text wider than the
    // box is cut with an ellipsis.
    void add(const QString &text, const QRectF &box, Qt::Alignment alignment)
    {
        if (text.isEmpty())
            return;
        const QList<quint32> glyphs = font_.raw.glyphIndexesForString(text);
        const QList<QPointF> advances = font_.raw.advancesForGlyphIndexes(glyphs, advanceFlags);
        double whole = 0;
        for (const QPointF &a : advances)
            whole += a.x();
        const bool cut = whole > box.width();
        int kept = glyphs.size();
        if (cut) {
            whole = 0;
            // Keeps glyphs only while the ellipsis still fits after them. With a box 20 wide, an
            // ellipsis of 8 and six glyphs of 5, the text measures 30 and is cut: two glyphs are
            // kept (10 + 8 = 18), as a third would need 23.
            for (kept = 0; kept < glyphs.size() && whole + advances[kept].x() + font_.ellipsisWidth <= box.width();
                 ++kept)
                whole += advances[kept].x();
            // From here `whole` is the width really drawn, which right alignment needs. In a box
            // narrower than the ellipsis it stays 0 and nothing is added.
            if (whole + font_.ellipsisWidth <= box.width())
                whole += font_.ellipsisWidth;
        }
        const double baseline = font_.baseline(box, alignment);
        double x = alignment & Qt::AlignRight ? box.right() - whole : box.left();
        for (int i = 0; i < kept; ++i) {
            glyphs_ << glyphs[i];
            positions_ << QPointF(x, baseline);
            x += advances[i].x();
        }
        // For a text on the right, x has been summed back up to the edge less the ellipsis, so
        // rounding may carry it slightly past; the tolerance keeps the ellipsis from being dropped
        // then.
        if (cut && x + font_.ellipsisWidth <= box.right() + 0.001)
            for (const quint32 g : font_.ellipsis) {
                glyphs_ << g;
                positions_ << QPointF(x, baseline);
            }
    }

    void draw(QPainter &painter) const
    {
        if (glyphs_.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(font_.raw);
        // The run points into this line's lists without copying them, so they must stay unchanged
        // until the drawing call returns.
        run.setRawData(glyphs_.constData(), positions_.constData(), int(glyphs_.size()));
        painter.drawGlyphRun(QPointF(0, 0), run);
    }

private:
    // Held by reference: the font must outlive the line. The painting methods pass fonts owned by
    // the document's typography.
    const GlyphFont &font_;
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
};

} // namespace

// The document's fonts, once: a text drawn on its own is looked up in the font cache, shaped and
// laid out each time, most of a page's drawing.
struct ReportDocument::Typography {
    Typography()
        : pageTitle(reportFont(11, true)), pageLine(reportFont(8)), columnTitle(reportFont(7, true)),
          outerGroup(reportFont(9, true)), innerGroup(reportFont(8, true)), groupTotal(reportFont(8, false, true)),
          grandTotal(reportFont(9, true)), pageFooter(reportFont(7)), detail(reportFont(8))
    {
    }

    GlyphFont pageTitle, pageLine, columnTitle, outerGroup, innerGroup, groupTotal, grandTotal, pageFooter, detail;
};

const ReportDocument::Typography &ReportDocument::typography() const
{
    // Built on the first call, even though the method is const, through the mutable pointer.
    // Pagination uses fixed heights only, so a document that is never painted creates no fonts.
    if (!typography_)
        typography_ = std::make_shared<const Typography>();
    return *typography_;
}

ReportDocument::ReportDocument(ReportDefinition definition, ds::DataPacket rows, ReportRunInfo run)
    : def_(std::move(definition)), rows_(std::move(rows)), run_(std::move(run))
{
    // value() goes through columnOf_, so the fields must be bound before makeBands compares rows,
    // and paginate needs the finished bands.
    bindFields();
    makeBands();
    paginate();
}

// Appends one packet column per declared field, in declaration order, so that a field's index in
// the definition is also its index in columnOf_. The first fault throws, which abandons the
// construction of the document.
void ReportDocument::bindFields()
{
    for (const ReportField &f : def_.fields) {
        const int column = rows_.fieldIndex(f.name);
        const auto fail = [&](const QString &why) {
            throw HostError(QStringLiteral("Definição de relatório inválida: %1, linha %2: %3")
                                .arg(def_.file)
                                .arg(f.line)
                                .arg(why));
        };
        // Must come before the kind is read: a missing field has a negative column, which cannot
        // index the packet's fields.
        if (column < 0)
            fail(QStringLiteral("o servidor não enviou o campo %1.").arg(f.name));
        const ds::FieldKind kind = rows_.fields()[column].kind;
        // The first test demands that both sides be text or neither; the second rejects a date
        // field sent as some other non-text kind. Date and DateTime fields both have to arrive as
        // DateTime.
        if ((f.type == ReportFieldType::Text) != ds::isTextKind(kind) ||
            (f.type != ReportFieldType::Text && kind != ds::FieldKind::DateTime))
            fail(QStringLiteral("o servidor enviou o campo %1 com outro tipo.").arg(f.name));
        columnOf_.push_back(column);
    }
}

// Walks the rows once, comparing each with the one before. With two totalled levels and rows
// (A,x), (A,y), (B,y), row 1 closes and reopens level 1 only. Row 2 closes level 1, then level 0,
// and reopens both, although y itself did not change.
void ReportDocument::makeBands()
{
    const int n = rowCount();
    const int levels = def_.groups.size();
    QVector<int> groupStart(levels, 0);
    for (int r = 0; r < n; ++r) {
        // The outermost level whose value changes here; every level inside it starts again too.
        int changed = r == 0 ? 0 : levels;
        // Stops at the outermost difference. Without one, `changed` stays equal to `levels` and
        // the row adds only its detail band.
        for (int l = 0; r > 0 && l < levels; ++l)
            if (value(r, def_.groups[l].field) != value(r - 1, def_.groups[l].field)) {
                changed = l;
                break;
            }
        // Footers go from the innermost level outwards, and before groupStart is overwritten
        // below, since they need the start of the group being closed. Row r already belongs to the
        // next group, so it serves as the exclusive end.
        for (int l = levels - 1; r > 0 && l >= changed; --l)
            if (def_.groups[l].totals)
                bands_.push_back({Band::GroupFooter, quint8(l), r, groupStart[l]});
        for (int l = changed; l < levels; ++l) {
            groupStart[l] = r;
            bands_.push_back({Band::GroupHeader, quint8(l), r, r});
        }
        bands_.push_back({Band::Detail, 0, r, r});
    }
    // No later row closes the last groups, so they end at n. Without rows no group was opened and
    // there is nothing to close.
    for (int l = levels - 1; n > 0 && l >= 0; --l)
        if (def_.groups[l].totals)
            bands_.push_back({Band::GroupFooter, quint8(l), n, groupStart[l]});
    if (n == 0 && !def_.emptyText.isEmpty())
        bands_.push_back({Band::NoRows, 0, 0, 0});
    // Added even when there are no rows; every count is then 0.
    if (!def_.totals.isEmpty())
        bands_.push_back({Band::GrandTotal, 0, n, 0});
}

// Reads the groups back from the footer bands, so an inner group comes before the outer one that
// contains it. A footer's `row` is the end of its range, not a row of the group.
QVector<ReportDocument::GroupRows> ReportDocument::totalledGroups() const
{
    QVector<GroupRows> groups;
    for (const Band &b : bands_)
        if (b.kind == Band::GroupFooter)
            groups.push_back({b.level, b.first, b.row});
    return groups;
}

// Both paginate and renderPage advance by these heights; a band painted taller than its value here
// would run into the next one.
double ReportDocument::bandHeight(const Band &band) const
{
    switch (band.kind) {
    case Band::GroupHeader:
        return groupHeaderHeight;
    case Band::Detail:
        return detailHeight;
    case Band::GroupFooter:
    case Band::NoRows:
        return footerHeight;
    case Band::GrandTotal:
        return grandTotalHeight;
    }
    return 0;
}

QSizeF ReportDocument::pageSizePoints() const
{
    const QSizeF a4(210 * pointsPerMm, 297 * pointsPerMm);
    return def_.orientation == PageOrientation::Landscape ? a4.transposed() : a4;
}

// paintPageFrame arrives at the same position by its own steps, so the two must change together.
// With two header lines it is 28.35 + 26 + 4 + 16 = 74.35 points.
double ReportDocument::bodyTop() const
{
    return margin + def_.header.size() * pageLineHeight + 4 + columnHeaderHeight;
}

// Leaves 4 points between the body and the footer's rule. A portrait page with one footer line
// ends its body at about 796.54; with two header lines that leaves room for 60 ungrouped detail
// lines of 12 points.
double ReportDocument::bodyBottom() const
{
    return pageSizePoints().height() - margin - def_.footer.size() * pageLineHeight - 4;
}

void ReportDocument::paginate()
{
    const double room = bodyBottom() - bodyTop();
    // The first page exists even when there are no bands, so pageCount() is at least 1.
    pageStarts_.push_back(0);
    double y = 0;
    for (int b = 0; b < bands_.size(); ++b) {
        // A group header keeps the headers inside it and the first detail line on its page.
        double needed = bandHeight(bands_[b]);
        // Adds the following band for as long as the current one is a header. An outer header, an
        // inner one and the detail need 15 + 15 + 12 = 42 points together.
        for (int next = b; bands_[next].kind == Band::GroupHeader && next + 1 < bands_.size(); ++next)
            needed += bandHeight(bands_[next + 1]);
        // The test on y lets a band that needs more than a whole page stay at the top of the first
        // one instead of leaving that page blank.
        if (y > 0 && y + needed > room) {
            pageStarts_.push_back(b);
            // Reserves the space of the repeated headers that renderPage paints first: 30 points
            // when the page opens on a detail line under two levels.
            y = continuedLevels(b) * groupHeaderHeight;
        }
        y += bandHeight(bands_[b]);
    }
}

int ReportDocument::continuedLevels(int band) const
{
    const Band &b = bands_[band];
    switch (b.kind) {
    case Band::GroupHeader:
    // Inner groups are already closed at this point, so only the levels outside the footer's own
    // are repeated.
    case Band::GroupFooter: // the total names its own group
        return b.level;
    case Band::Detail:
        return def_.groups.size();
    case Band::NoRows:
    case Band::GrandTotal:
        return 0;
    }
    return 0;
}

QString ReportDocument::cellText(int row, const ReportColumn &column) const
{
    const QVariant &v = value(row, column.field);
    // Leaves before any conversion, so a null date prints nothing.
    if (v.isNull() || !v.isValid())
        return {};
    const QDateTime dt = v.toDateTime();
    switch (column.format) {
    case ReportFormat::Text:
        if (def_.fields[column.field].type == ReportFieldType::Text)
            return v.toString();
        return dt.toString(def_.fields[column.field].type == ReportFieldType::Date
                               ? QStringLiteral("dd/MM/yyyy")
                               : QStringLiteral("dd/MM/yyyy hh:mm"));
    case ReportFormat::Date:
        return dt.toString(QStringLiteral("dd/MM/yyyy"));
    case ReportFormat::Time:
        return dt.toString(QStringLiteral("hh:mm"));
    case ReportFormat::DateTime:
        return dt.toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    case ReportFormat::Weekday:
        // Wednesday is day 3 and takes index 2, "Quarta". An invalid date has day 0, and value()
        // answers index -1 with an empty string instead of failing.
        return weekdays.value(dt.date().dayOfWeek() - 1);
    case ReportFormat::Month:
        return dt.toString(QStringLiteral("MM/yyyy"));
    }
    return {};
}

QString ReportDocument::groupText(int row, const ReportGroup &group) const
{
    QString out = group.text;
    for (int f = 0; f < def_.fields.size(); ++f) {
        const QString place = QLatin1Char('{') + def_.fields[f].name + QLatin1Char('}');
        if (out.contains(place))
            out.replace(place, cellText(row, ReportColumn{f, ReportFormat::Text, 0, {}, 0}));
    }
    return out;
}

QVector<int> ReportDocument::countTotals(int first, int last) const
{
    QVector<int> counts(def_.totals.size(), 0);
    for (int t = 0; t < def_.totals.size(); ++t) {
        const ReportTotal &total = def_.totals[t];
        for (int r = first; r < last; ++r) {
            const QVariant &v = value(r, total.field);
            const bool filled = v.isValid() && !v.isNull() && !v.toString().isEmpty();
            // Adds 1 when the comparison holds. For the values "a", an empty string and null,
            // Filled gives 1, Empty 2 and All 3.
            counts[t] += total.count == ReportCount::All || (total.count == ReportCount::Filled) == filled;
        }
    }
    return counts;
}

QString ReportDocument::totalsText(const QVector<int> &counts) const
{
    QStringList parts;
    for (int t = 0; t < def_.totals.size(); ++t)
        parts << QStringLiteral("%1: %2").arg(def_.totals[t].caption).arg(counts[t]);
    return parts.join(QStringLiteral("     "));
}

QString ReportDocument::pagePlaces(const QString &text, int page) const
{
    QString out = text;
    out.replace(QLatin1String("{title}"), run_.title);
    out.replace(QLatin1String("{code}"), def_.code);
    out.replace(QLatin1String("{operatorName}"), run_.operatorName);
    out.replace(QLatin1String("{operator}"), run_.operatorCode);
    out.replace(QLatin1String("{date}"), run_.runAt.toString(QStringLiteral("dd/MM/yyyy")));
    out.replace(QLatin1String("{time}"), run_.runAt.toString(QStringLiteral("hh:mm")));
    // The number of pages is known here because pagination ended in the constructor.
    out.replace(QLatin1String("{pages}"), QString::number(pageCount()));
    out.replace(QLatin1String("{page}"), QString::number(page + 1));
    return out;
}

void ReportDocument::paintPageFrame(QPainter &p, int page) const
{
    const Typography &type = typography();
    const double width = pageSizePoints().width() - 2 * margin;
    double y = margin;
    for (int i = 0; i < def_.header.size(); ++i) {
        GlyphLine line(i == 0 ? type.pageTitle : type.pageLine);
        const QRectF box(margin, y, width, pageLineHeight);
        line.add(pagePlaces(def_.header[i].left, page), box, Qt::AlignLeft | Qt::AlignVCenter);
        line.add(pagePlaces(def_.header[i].right, page), box, Qt::AlignRight | Qt::AlignVCenter);
        line.draw(p);
        y += pageLineHeight;
    }
    y += 4;
    GlyphLine titles(type.columnTitle);
    double x = margin;
    for (const ReportColumn &c : def_.columns) {
        const double w = c.widthMm * pointsPerMm;
        // One point is left free on each side so that neighbouring texts do not touch. paintDetail
        // steps through the columns in the same way, which keeps the titles above their cells.
        titles.add(c.caption, QRectF(x + 1, y, w - 2, columnHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter);
        x += w;
    }
    titles.draw(p);
    p.setPen(QPen(Qt::black, 0.8));
    p.drawLine(QPointF(margin, y), QPointF(margin + width, y));
    p.drawLine(QPointF(margin, y + columnHeaderHeight), QPointF(margin + width, y + columnHeaderHeight));
    const double bottom = bodyBottom() + 4;
    p.drawLine(QPointF(margin, bottom), QPointF(margin + width, bottom));
    for (int i = 0; i < def_.footer.size(); ++i) {
        GlyphLine line(type.pageFooter);
        const QRectF box(margin, bottom + i * pageLineHeight, width, pageLineHeight);
        line.add(pagePlaces(def_.footer[i].left, page), box, Qt::AlignLeft | Qt::AlignVCenter);
        line.add(pagePlaces(def_.footer[i].right, page), box, Qt::AlignRight | Qt::AlignVCenter);
        line.draw(p);
    }
}

void ReportDocument::paintGroupHeader(QPainter &p, int level, int row, double y, bool continued) const
{
    const ReportGroup &g = def_.groups[level];
    const double width = pageSizePoints().width() - 2 * margin;
    // Each level moves in by 4 mm, about 11.34 points, and the box narrows by as much so that the
    // right edge stays at the margin.
    const double indent = level * 4 * pointsPerMm;
    GlyphLine line(level == 0 ? typography().outerGroup : typography().innerGroup);
    line.add(g.caption + QStringLiteral(": ") + groupText(row, g) +
                 (continued ? QStringLiteral(" (continuação)") : QString()),
             QRectF(margin + indent, y, width - indent, groupHeaderHeight), Qt::AlignLeft | Qt::AlignBottom);
    line.draw(p);
}

void ReportDocument::paintBand(QPainter &p, const Band &band, double y) const
{
    const double width = pageSizePoints().width() - 2 * margin;
    switch (band.kind) {
    case Band::GroupHeader:
        paintGroupHeader(p, band.level, band.row, y, false);
        break;
    case Band::Detail:
        paintDetail(p, band.row, y);
        break;
    case Band::GroupFooter: {
        // The totals are counted anew from the rows whenever the band is painted; the band holds
        // only the range.
        const ReportGroup &g = def_.groups[band.level];
        const double indent = band.level * 4 * pointsPerMm;
        GlyphLine line(typography().groupTotal);
        // The arg() call with several strings replaces them in one pass, so a % sign inside a
        // caption or a value is not taken for another place.
        line.add(QStringLiteral("Total de %1 %2 — %3")
                     .arg(g.caption.toLower(), groupText(band.first, g), totalsText(countTotals(band.first, band.row))),
                 QRectF(margin + indent, y, width - indent, footerHeight), Qt::AlignLeft | Qt::AlignVCenter);
        line.draw(p);
        break;
    }
    case Band::NoRows:
        // Drawn as ordinary text, since this band occurs at most once in a document. The font it
        // sets on the painter is undone by the restore in renderPage.
        p.setFont(reportFont(8, false, true));
        p.drawText(QRectF(margin, y, width, footerHeight), Qt::AlignLeft | Qt::AlignVCenter, def_.emptyText);
        break;
    case Band::GrandTotal: {
        p.setPen(QPen(Qt::black, 0.8));
        // The rule lies 3 points into the band and the text takes the 17 points left below it.
        p.drawLine(QPointF(margin, y + 3), QPointF(margin + width, y + 3));
        GlyphLine line(typography().grandTotal);
        line.add(QStringLiteral("Total geral — ") + totalsText(countTotals(0, band.row)),
                 QRectF(margin, y + 3, width, grandTotalHeight - 3), Qt::AlignLeft | Qt::AlignVCenter);
        line.draw(p);
        break;
    }
    }
}

void ReportDocument::paintDetail(QPainter &p, int row, double y) const
{
    GlyphLine line(typography().detail);
    double x = margin;
    for (const ReportColumn &c : def_.columns) {
        const double w = c.widthMm * pointsPerMm;
        line.add(cellText(row, c), QRectF(x + 1, y, w - 2, detailHeight), Qt::AlignLeft | Qt::AlignVCenter);
        x += w;
    }
    line.draw(p);
}

// `page` must lie between 0 and pageCount() - 1, as it indexes pageStarts_ directly. Saving and
// restoring the painter keeps the pens, font and hint set here from reaching the caller.
void ReportDocument::renderPage(QPainter &p, int page) const
{
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    paintPageFrame(p, page);
    const int end = page + 1 < pageStarts_.size() ? pageStarts_[page + 1] : bands_.size();
    double y = bodyTop();
    if (page > 0) { // the first page starts with the first band, which opens every group
        const Band &first = bands_[pageStarts_[page]];
        // A footer's `row` may be the next group's first row, or one past the last row, so the
        // footer's first counted row stands for the open groups. For a header or a detail line,
        // its own row lies in them.
        const int openRow = first.kind == Band::GroupFooter ? first.first : first.row;
        for (int level = 0; level < continuedLevels(pageStarts_[page]); ++level) {
            paintGroupHeader(p, level, openRow, y, true);
            y += groupHeaderHeight;
        }
    }
    for (int b = pageStarts_[page]; b < end; ++b) {
        paintBand(p, bands_[b], y);
        y += bandHeight(bands_[b]);
    }
    p.restore();
}
