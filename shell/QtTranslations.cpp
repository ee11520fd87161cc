/*
 * Sets the default locale from the session's language and installs Qt's own catalogue for it, with
 * a small table for Portuguese. Both translators belong to the application object, which must
 * exist before the call.
 */
#include "shell/QtTranslations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Texts of Qt's own dialogs that the catalogue installed with Qt lacks, in Portuguese: the file
// dialog's kinds of entry, whose context is newer than the catalogue.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // Keyed by context and source text joined with a bar; an unlisted text gives a null
        // QString, which sends Qt on to the next translator.
        static const QHash<QByteArray, QString> texts = {
            {"QAbstractFileIconProvider|Folder", QStringLiteral("Pasta")},
            {"QAbstractFileIconProvider|Drive", QStringLiteral("Unidade")},
            {"QAbstractFileIconProvider|Shortcut", QStringLiteral("Atalho")},
            {"QAbstractFileIconProvider|Unknown", QStringLiteral("Desconhecido")},
        };
        return texts.value(QByteArray(context) + '|' + sourceText);
    }
    // A QTranslator with no catalogue loaded counts as empty, though this one has texts to give.
    bool isEmpty() const override { return false; }
};

} // namespace

bool useQtTranslations(const QString &language)
{
    const QLocale locale = language.isEmpty() ? QLocale::system() : QLocale(language);
    QLocale::setDefault(locale);
    // Qt asks the translator installed last first, so the catalogue, installed below, wins
    // wherever it has the text. The table stays even when the catalogue fails to load.
    if (locale.language() == QLocale::Portuguese)
        QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
