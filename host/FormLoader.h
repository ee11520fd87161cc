#pragma once

#include <QString>
#include <QUiLoader>

namespace host {

// Builds windows from Qt Designer layouts, creating the product's own controls by class name
// (TButtonFlat, TBtnPesquisa, TDateEditPlus, TPanel, TDBGrid, TDBMemo). A widget's dynamic
// property "Color" names its system background colour.
class FormLoader : public QUiLoader {
    Q_OBJECT
public:
    explicit FormLoader(QObject *parent = nullptr);
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override;

    // Loads the layout file into a new widget under `parent`. Throws HostError when the file is
    // missing or not a valid layout.
    static QWidget *load(const QString &path, QWidget *parent);
};

// Where a screen's resource is read from: the language resource module when it carries the
// file, the screen package otherwise.
QString screenResource(const QString &screenCode, const QString &file);

} // namespace host
