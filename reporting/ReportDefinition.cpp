/*
 * Turns the line-based text of a report definition into a ReportDefinition, or throws a HostError
 * at the first fault. Parser takes one line at a time: tokenize() cuts it into bare and quoted
 * words, and directive() checks their form and adds the result to def_. What only the whole text
 * can show is left to finish(). Groups, columns and totals refer to fields already read, so the
 * order of lines matters. line_ is shared by these steps as the place of a fault and as the origin
 * stored with an item.
 */
#include "reporting/ReportDefinition.h"

#include "host/HostError.h"
#include "platform/settings/FileProblems.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using host::HostError;
using host::ReportParam;
using host::ReportParamType;

// Groups, columns and totals keep the index found here instead of the name, so the fields must not
// be reordered once they are read. The comparison is case-sensitive, and an unknown name gives -1.
int ReportDefinition::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return i;
    return -1;
}

namespace {

constexpr int supportedVersion = 1;

// quoted is kept beside the text because the quotes are stripped: rows and "rows" have the same
// text, but only the bare one can be a keyword.
struct Token {
    QString text;
    bool quoted = false;
};

// Parses one definition file; every fault is a HostError naming the file and the line.
class Parser {
public:
    // The file name is stored at once because fail() puts it into its messages.
    Parser(const QString &text, const QString &file) : text_(text) { def_.file = file; }

    ReportDefinition run()
    {
        const QStringList lines = text_.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            // Lines count from 1, which leaves 0 free to mean "not seen yet" in once() and "the
            // current line" in fail().
            line_ = i + 1;
            QString text = lines[i];
            // Splitting at \n leaves the \r of a CRLF line end on the piece; it is dropped here.
            if (text.endsWith('\r'))
                text.chop(1);
            const QVector<Token> tokens = tokenize(text);
            // A blank line or one with only a comment has no tokens and is passed over, even ahead
            // of the version line.
            if (!tokens.isEmpty())
                directive(tokens);
        }
        line_ = lines.size();
        finish();
        return def_;
    }

private:
    // finish() passes the line of an earlier instruction when the fault belongs there; elsewhere
    // the current one is used. As the function does not return, callers such as choice() can end
    // with it and need no value after it.
    [[noreturn]] void fail(const QString &reason, int line = 0) const
    {
        throw HostError(QStringLiteral("Definição de relatório inválida: %1, linha %2: %3")
                            .arg(def_.file)
                            .arg(line ? line : line_)
                            .arg(reason));
    }

    // White space separates tokens, and a '#' where a token could begin drops the rest of the
    // line. Inside a bare word '#' is an ordinary character, so A#1 stays whole. A quote ends a
    // bare word without a space: a"b" gives the two tokens a and b, the second one quoted.
    QVector<Token> tokenize(const QString &line) const
    {
        QVector<Token> out;
        int i = 0;
        const int n = line.size();
        while (i < n) {
            const QChar c = line[i];
            if (c.isSpace()) {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                Token t{QString(), true};
                ++i;
                bool closed = false;
                while (i < n) {
                    const QChar d = line[i++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    if (d == '\\') {
                        // The end of the line is tested first, so that no character is read past
                        // it. With a valid escape the backslash is dropped: a\"b becomes a"b.
                        if (i >= n || (line[i] != '"' && line[i] != '\\'))
                            fail(QStringLiteral("barra invertida só pode preceder \" ou \\ num texto."));
                        t.text += line[i++];
                    } else {
                        t.text += d;
                    }
                }
                // Each line is cut up on its own, so a text cannot run on into the next one.
                if (!closed)
                    fail(QStringLiteral("texto sem as aspas de fechamento."));
                // An empty text is kept as a token, so "" still counts as an argument.
                out.push_back(t);
            } else {
                Token t;
                while (i < n && !line[i].isSpace() && line[i] != '"')
                    t.text += line[i++];
                out.push_back(t);
            }
        }
        return out;
    }

    // The counts include the instruction word itself, so a field line with name and type has 3. It
    // has to run before t[1] and later tokens are read, as those accesses rely on it.
    void expectCount(const QVector<Token> &t, int least, int most, const char *form) const
    {
        if (t.size() < least || t.size() > most)
            fail(QStringLiteral("a forma é: %1").arg(QString::fromUtf8(form)));
    }

    QString word(const Token &t, const char *what) const
    {
        if (t.quoted)
            fail(QStringLiteral("%1 sem aspas era esperado, veio \"%2\".").arg(QString::fromUtf8(what), t.text));
        return t.text;
    }

    QString quoted(const Token &t, const char *what) const
    {
        if (!t.quoted)
            fail(QStringLiteral("%1 entre aspas era esperado, veio %2.").arg(QString::fromUtf8(what), t.text));
        return t.text;
    }

    QString name(const Token &t) const
    {
        // Only plain capitals, digits and _ pass, starting with a letter: CD_1 is valid, 1CD and
        // cd are not.
        static const QRegularExpression valid(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
        const QString n = word(t, "um nome");
        if (!valid.match(n).hasMatch())
            fail(QStringLiteral("nome inválido '%1': letras maiúsculas, algarismos e _, começando por letra.").arg(n));
        return n;
    }

    int declaredField(const Token &t) const
    {
        const QString n = name(t);
        const int index = def_.fieldIndex(n);
        if (index < 0)
            fail(QStringLiteral("o campo %1 não foi declarado antes (field).").arg(n));
        return index;
    }

    // Gives the value paired with the keyword, compared case-sensitively. The keys passed on the
    // way are collected, so when none fits the message can list them all.
    template <typename E> E choice(const Token &t, const QList<QPair<const char *, E>> &options) const
    {
        const QString w = word(t, "uma palavra-chave");
        QStringList names;
        for (const auto &[key, value] : options) {
            if (w == QLatin1String(key))
                return value;
            names << QLatin1String(key);
        }
        fail(QStringLiteral("'%1' não é um de: %2.").arg(w, names.join(QStringLiteral(", "))));
    }

    // Checks the {place} marks of a text against the allowed names.
    void checkPlaces(const QString &text, const std::function<bool(const QString &)> &allowed) const
    {
        int i = 0;
        // Goes from each '{' to the next '}': "{page}/{pages}" checks page, then pages. A '}'
        // without an opening brace is plain text, while {} puts an empty name to the test.
        while ((i = text.indexOf('{', i)) >= 0) {
            const int end = text.indexOf('}', i);
            if (end < 0)
                fail(QStringLiteral("'{' sem '}' no texto \"%1\".").arg(text));
            const QString place = text.mid(i + 1, end - i - 1);
            if (!allowed(place))
                fail(QStringLiteral("marca desconhecida {%1} no texto \"%2\".").arg(place, text));
            i = end + 1;
        }
    }

    void pageLine(const QVector<Token> &t, QVector<ReportPageLine> &into, const char *form)
    {
        expectCount(t, 2, 3, form);
        static const QSet<QString> places = {"title", "code", "operator", "operatorName",
                                             "date",  "time", "page",     "pages"};
        ReportPageLine l{quoted(t[1], "o texto da esquerda"),
                         t.size() > 2 ? quoted(t[2], "o texto da direita") : QString(), line_};
        // Both sides go through the same check; a missing right side is an empty string and has no
        // marks. The set is static, so the lambda can use it without a capture.
        for (const QString &s : {l.left, l.right})
            checkPlaces(s, [](const QString &p) { return places.contains(p); });
        into.push_back(l);
    }

    void directive(const QVector<Token> &t)
    {
        const QString d = word(t[0], "uma instrução");
        // Version 0 means that no version line has been accepted yet, and until then no other
        // instruction gets through. Afterwards this block is skipped and a second version line is
        // refused.
        if (def_.version == 0) {
            if (d != QLatin1String("report-definition"))
                fail(QStringLiteral("a primeira instrução deve ser 'report-definition %1'.").arg(supportedVersion));
            expectCount(t, 2, 2, "report-definition VERSÃO");
            bool ok = false;
            const int version = word(t[1], "a versão").toInt(&ok);
            if (!ok || version != supportedVersion)
                fail(QStringLiteral("versão '%1' do formato não suportada (esta versão lê a %2).")
                         .arg(t[1].text)
                         .arg(supportedVersion));
            def_.version = version;
            return;
        }
        if (d == QLatin1String("report-definition")) {
            fail(QStringLiteral("'report-definition' repetido."));
        } else if (d == QLatin1String("code")) {
            expectCount(t, 2, 2, "code CÓDIGO");
            // The stored line serves twice: it marks the instruction as given, and finish()
            // reports a code that differs from the file name there.
            once(codeLine_);
            def_.code = name(t[1]);
        } else if (d == QLatin1String("title")) {
            expectCount(t, 2, 2, "title \"TÍTULO\"");
            once(titleLine_);
            def_.title = quoted(t[1], "o título");
        } else if (d == QLatin1String("page")) {
            expectCount(t, 3, 3, "page A4 portrait|landscape");
            // The page line may be left out: finish() does not ask for it, and the orientation
            // then keeps the initial value of ReportDefinition.
            once(paperLine_);
            if (word(t[1], "o papel") != QLatin1String("A4"))
                fail(QStringLiteral("papel '%1' não suportado: só A4.").arg(t[1].text));
            def_.orientation = choice<PageOrientation>(
                t[2], {{"portrait", PageOrientation::Portrait}, {"landscape", PageOrientation::Landscape}});
        } else if (d == QLatin1String("parameter")) {
            expectCount(t, 3, 3, "parameter NOME string|date");
            const QString n = name(t[1]);
            // Only parameters are compared with each other, so a parameter may share its name with
            // a field.
            for (const ReportParam &p : def_.parameters)
                if (p.name == n)
                    fail(QStringLiteral("parâmetro %1 declarado duas vezes.").arg(n));
            // The file gives just name and type; the value starts as a null QVariant.
            def_.parameters.push_back(ReportParam{
                n,
                choice<ReportParamType>(t[2], {{"string", ReportParamType::String}, {"date", ReportParamType::Date}}),
                QVariant()});
        } else if (d == QLatin1String("field")) {
            expectCount(t, 3, 3, "field NOME text|date|datetime");
            const QString n = name(t[1]);
            if (def_.fieldIndex(n) >= 0)
                fail(QStringLiteral("campo %1 declarado duas vezes.").arg(n));
            def_.fields.push_back(ReportField{n,
                                              choice<ReportFieldType>(t[2], {{"text", ReportFieldType::Text},
                                                                             {"date", ReportFieldType::Date},
                                                                             {"datetime", ReportFieldType::DateTime}}),
                                              line_});
        } else if (d == QLatin1String("group")) {
            expectCount(t, 4, 5, "group CAMPO \"TÍTULO\" \"TEXTO\" [totals]");
            ReportGroup g{declaredField(t[1]), quoted(t[2], "o título do grupo"), quoted(t[3], "o texto do grupo"),
                          false, line_};
            if (t.size() == 5) {
                // The optional fifth word has one permitted value, so a misspelling is reported
                // instead of being read as "no totals".
                if (word(t[4], "totals") != QLatin1String("totals"))
                    fail(QStringLiteral("'%1' no lugar de 'totals'.").arg(t[4].text));
                g.totals = true;
            }
            // The marks in a group's text are names of declared fields, unlike the fixed set in
            // page headers and footers. The group's title is not checked for marks.
            checkPlaces(g.text, [this](const QString &p) { return def_.fieldIndex(p) >= 0; });
            def_.groups.push_back(g);
        } else if (d == QLatin1String("column")) {
            column(t);
        } else if (d == QLatin1String("total")) {
            expectCount(t, 3, 4, "total \"TÍTULO\" filled|empty CAMPO, ou total \"TÍTULO\" rows");
            ReportTotal total{quoted(t[1], "o título do total"), ReportCount::All, 0, line_};
            total.count = choice<ReportCount>(
                t[2], {{"filled", ReportCount::Filled}, {"empty", ReportCount::Empty}, {"rows", ReportCount::All}});
            // Three tokens are right exactly when the count is rows. With "rows" and a field the
            // left side is true and the right one false, so the line fails; "filled" without a
            // field fails the other way round.
            if ((total.count == ReportCount::All) != (t.size() == 3))
                fail(QStringLiteral("'filled' e 'empty' pedem um campo; 'rows' não leva campo."));
            // For rows the field stays 0, which is also the index of the first field, so count has
            // to be looked at before field is used.
            if (t.size() == 4)
                total.field = declaredField(t[3]);
            def_.totals.push_back(total);
        } else if (d == QLatin1String("empty")) {
            expectCount(t, 2, 2, "empty \"TEXTO\"");
            once(emptyLine_);
            def_.emptyText = quoted(t[1], "o texto sem linhas");
        } else if (d == QLatin1String("header")) {
            pageLine(t, def_.header, "header \"ESQUERDA\" [\"DIREITA\"]");
        } else if (d == QLatin1String("footer")) {
            pageLine(t, def_.footer, "footer \"ESQUERDA\" [\"DIREITA\"]");
        } else {
            fail(QStringLiteral("instrução desconhecida '%1'.").arg(d));
        }
    }

    void column(const QVector<Token> &t)
    {
        expectCount(t, 5, 5, "column CAMPO text|date|time|datetime|weekday|month LARGURA_MM \"TÍTULO\"");
        ReportColumn c;
        c.line = line_;
        c.field = declaredField(t[1]);
        c.format = choice<ReportFormat>(t[2], {{"text", ReportFormat::Text},
                                               {"date", ReportFormat::Date},
                                               {"time", ReportFormat::Time},
                                               {"datetime", ReportFormat::DateTime},
                                               {"weekday", ReportFormat::Weekday},
                                               {"month", ReportFormat::Month}});
        // Depends on declaredField() above, which has already refused an unknown name, so the
        // index is within range.
        const ReportFieldType type = def_.fields[c.field].type;
        // Time and datetime need a field that holds a time of day. Date, weekday and month also
        // take a date field, and text takes any type: "time" on a date field is refused, "weekday"
        // on it passes.
        if (c.format == ReportFormat::Time || c.format == ReportFormat::DateTime) {
            if (type != ReportFieldType::DateTime)
                fail(QStringLiteral("o formato %1 pede um campo datetime.").arg(t[2].text));
        } else if (c.format != ReportFormat::Text && type == ReportFieldType::Text) {
            fail(QStringLiteral("o formato %1 pede um campo date ou datetime.").arg(t[2].text));
        }
        bool ok = false;
        c.widthMm = word(t[3], "a largura").toDouble(&ok);
        if (!ok || c.widthMm <= 0 || c.widthMm > 1000)
            fail(QStringLiteral("largura '%1' inválida: milímetros, maior que zero.").arg(t[3].text));
        c.caption = quoted(t[4], "o título da coluna");
        def_.columns.push_back(c);
    }

    void once(int &seenAt)
    {
        if (seenAt)
            fail(QStringLiteral("instrução repetida (já dada na linha %1).").arg(seenAt));
        seenAt = line_;
    }

    void finish()
    {
        // Any other first instruction would have failed earlier, so version 0 at this point means
        // the text had no instruction at all.
        if (def_.version == 0)
            fail(QStringLiteral("arquivo vazio: falta 'report-definition %1'.").arg(supportedVersion));
        if (!codeLine_)
            fail(QStringLiteral("falta a instrução 'code'."));
        if (!titleLine_)
            fail(QStringLiteral("falta a instrução 'title'."));
        if (def_.columns.isEmpty())
            fail(QStringLiteral("o relatório não tem colunas (column)."));
        const QString base = QFileInfo(def_.file).completeBaseName();
        if (!base.isEmpty() && base != def_.code)
            fail(QStringLiteral("o código %1 não é o do nome do arquivo (%2).").arg(def_.code, base), codeLine_);
        // The long and short side of A4 in millimetres; the margin is taken off on both sides.
        const double page = def_.orientation == PageOrientation::Landscape ? 297 : 210;
        double used = 0;
        for (const ReportColumn &c : def_.columns) {
            used += c.widthMm;
            // Tested after each column so that the message points to the one that goes over the
            // edge. Widths that fill the space exactly pass.
            if (used > page - 2 * reportPageMarginMm)
                fail(QStringLiteral("as colunas somam %1 mm e passam da largura útil da página (%2 mm).")
                         .arg(used)
                         .arg(page - 2 * reportPageMarginMm),
                     c.line);
        }
    }

    // A reference, not a copy: the caller's text has to outlive the parser.
    // parseReportDefinition() meets this by using a temporary parser within one expression.
    const QString &text_;
    ReportDefinition def_;
    int line_ = 0;
    // 0 in any of these means that the instruction has not been read.
    int codeLine_ = 0, titleLine_ = 0, paperLine_ = 0, emptyLine_ = 0;
};

} // namespace

ReportDefinition parseReportDefinition(const QString &text, const QString &file)
{
    return Parser(text, file).run();
}

ReportDefinition loadReportDefinition(const QString &file)
{
    QFile f(file);
    // A file that cannot be opened raises the same HostError type as a faulty one, so one handler
    // covers both.
    if (!f.open(QIODevice::ReadOnly))
        throw HostError(QStringLiteral("Não foi possível ler a definição de relatório %1: %2.")
                            .arg(file, settings::whyUnreadable(file)));
    // The file is opened without text translation, so CRLF line ends reach the parser and run()
    // removes the \r. The name goes along for the messages and for the comparison with the code.
    return parseReportDefinition(QString::fromUtf8(f.readAll()), file);
}
