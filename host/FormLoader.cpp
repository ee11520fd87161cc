#include "host/FormLoader.h"

#include "host/HostError.h"
#include "host/SystemColors.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/Panel.h"

#include <QFile>
#include <QFont>
#include <QXmlStreamReader>

namespace host {

FormLoader::FormLoader(QObject *parent) : QUiLoader(parent)
{
    // Layouts name the classic sans font and give each caption the width that font needs. A face
    // of Arial's width (Liberation Sans) needs up to 6 pixels more per caption ("Código" in a
    // 36-pixel grid column, "QMV31500" in its 50-pixel label); the narrow face fits them all.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans Narrow"));
}

QWidget *FormLoader::createWidget(const QString &className, QWidget *parent, const QString &name)
{
    QWidget *w = nullptr;
    if (className == QLatin1String("TButtonFlat"))
        w = new TButtonFlat(parent);
    else if (className == QLatin1String("TBtnPesquisa"))
        w = new TBtnPesquisa(parent);
    else if (className == QLatin1String("TDateEditPlus"))
        w = new TDateEditPlus(parent);
    else if (className == QLatin1String("TPanel"))
        w = new ui::Panel(parent);
    else if (className == QLatin1String("TDBGrid"))
        w = new ui::DBGrid(parent);
    else if (className == QLatin1String("TDBMemo"))
        w = new ui::DBMemo(parent);
    else
        return QUiLoader::createWidget(className, parent, name);
    w->setObjectName(name);
    return w;
}

static void applyColors(QWidget *root)
{
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const QVariant name = w->property("Color");
        if (name.isValid())
            setBackgroundColor(w, systemColor(name.toString()));
    }
}

// The top-level widget's position in the layout, which the form builder leaves out (it applies
// only the size): the first geometry of the file is the form's own.
static QPoint designedPosition(QIODevice &file)
{
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("rect")) {
            QPoint pos;
            while (xml.readNextStartElement()) {
                const bool x = xml.name() == QLatin1String("x"), y = xml.name() == QLatin1String("y");
                const int value = xml.readElementText().toInt();
                if (x)
                    pos.setX(value);
                else if (y)
                    pos.setY(value);
            }
            return pos;
        }
    return {};
}

QWidget *FormLoader::load(const QString &path, QWidget *parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw HostError(QStringLiteral("O leiaute de tela %1 não pode ser lido: %2").arg(path, file.errorString()));
    FormLoader loader;
    QWidget *w = loader.QUiLoader::load(&file, parent);
    if (!w)
        throw HostError(QStringLiteral("O leiaute de tela %1 não é válido: %2").arg(path, loader.errorString()));
    applyColors(w);
    file.seek(0);
    w->move(designedPosition(file));
    return w;
}

QString screenResource(const QString &screenCode, const QString &file)
{
    const QString translated = QStringLiteral(":/lang/screens/%1/%2").arg(screenCode, file);
    if (QFile::exists(translated))
        return translated;
    return QStringLiteral(":/screens/%1/%2").arg(screenCode, file);
}

} // namespace host
