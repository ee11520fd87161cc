#pragma once

#include "platform/dataset/DataPacket.h"
#include "reporting/ReportDefinition.h"

#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QVector>
#include <memory>

class QPainter;

// Who ran a report and when: the page header and footer show it.
struct ReportRunInfo {
    QString title;
    QString operatorCode;
    QString operatorName;
    QDateTime runAt;
};

// A report ready to be shown: its definition, the rows from the server and the pagination. The
// rows are broken into bands (group headers, detail lines, group totals, the report's totals)
// and the bands into pages once, when the document is made; a page's text is laid out and
// painted only when that page is rendered, so no more than the page at hand is ever held. The
// fonts, their metrics and the column titles are made once per document, on the first page
// rendered, and each detail line is drawn as one run of glyphs.
// Coordinates are points (1/72 inch) from the page's top-left corner.
class ReportDocument {
public:
    // Throws HostError naming the definition's file and line when the rows lack a declared field
    // or carry it with another type.
    ReportDocument(ReportDefinition definition, ds::DataPacket rows, ReportRunInfo run);

    const ReportDefinition &definition() const { return def_; }
    const ReportRunInfo &run() const { return run_; }
    const ds::DataPacket &rows() const { return rows_; }
    int rowCount() const { return rows_.rowCount(); }
    int pageCount() const { return pageStarts_.size(); }
    QSizeF pageSizePoints() const;

    // Paints page `page` (0-based) on a painter whose unit is one point.
    void renderPage(QPainter &painter, int page) const;

    // The text of a row's field in the column's format; empty for a null value.
    QString cellText(int row, const ReportColumn &column) const;
    // The caption and text of a group's header for the group that starts at `row`.
    QString groupText(int row, const ReportGroup &group) const;
    // The counts of the definition's totals over the rows [first, last).
    QVector<int> countTotals(int first, int last) const;
    QVariant value(int row, int field) const { return rows_.value(row, columnOf_[field]); }
    // The groups whose totals the report prints, in the order it prints them: the level of the
    // group and its rows [first, end).
    struct GroupRows {
        int level, first, end;
    };
    QVector<GroupRows> totalledGroups() const;

private:
    struct Band {
        enum Kind : quint8 { GroupHeader, Detail, GroupFooter, NoRows, GrandTotal } kind;
        quint8 level;
        int row;   // the group's first row (headers), the row (details), the group's rows' end (footers)
        int first; // footers and the grand total: the first row counted
    };

    void bindFields();
    void makeBands();
    void paginate();
    double bandHeight(const Band &band) const;
    // The groups a page that starts at `band` continues, outermost first: those open there and
    // not introduced on it. Their headers open the page again, marked as continued.
    int continuedLevels(int band) const;
    void paintGroupHeader(QPainter &painter, int level, int row, double y, bool continued) const;
    double bodyTop() const;
    double bodyBottom() const;
    QString pagePlaces(const QString &text, int page) const;
    void paintPageFrame(QPainter &painter, int page) const;
    void paintBand(QPainter &painter, const Band &band, double y) const;
    void paintDetail(QPainter &painter, int row, double y) const;
    struct Typography;
    const Typography &typography() const;
    QString totalsText(const QVector<int> &counts) const;

    ReportDefinition def_;
    ds::DataPacket rows_;
    ReportRunInfo run_;
    QVector<int> columnOf_; // definition field -> packet column
    QVector<Band> bands_;
    QVector<int> pageStarts_; // first band of each page
    mutable std::shared_ptr<const Typography> typography_;
};
