/*
 * Checks how a report definition text becomes a ReportDefinition, and how a faulty one is refused.
 * One valid text of sixteen lines serves as the base: it is parsed whole and compared part by
 * part, then the fault rows mostly replace one of its lines and expect a HostError with an exact
 * message. Two further tests go through loadReportDefinition, one with the shipped approval report
 * and one with a path that does not exist.
 */
#include "host/HostError.h"
#include "reporting/ReportDefinition.h"

#include <QtTest>

using host::ReportParamType;

// A small valid definition; the fault cases change one line of it.
static const QStringList valid = {
    "report-definition 1",                             // 1
    "code R1",                                         // 2
    "title \"Título \\\"um\\\"\"",                     // 3
    "page A4 portrait",                                // 4
    "parameter P_A string",                            // 5
    "parameter P_B date",                              // 6
    "field CDFILIAL text",                             // 7
    "field DTMES date",                                // 8
    "field DTAPROV datetime",                          // 9
    "group CDFILIAL \"Filial\" \"{CDFILIAL}\" totals", // 10
    "column DTMES month 20 \"Mês\"",                   // 11
    "column DTAPROV time 20 \"Hora\"",                 // 12
    "total \"Aprovados\" filled DTAPROV",              // 13
    "total \"Linhas\" rows",                           // 14
    "header \"{title}\" \"Página {page} de {pages}\"", // 15
    "footer \"{operator}\"",                           // 16
};

class TestReportDefinition : public QObject {
    Q_OBJECT

    static QString replaced(int line, const QString &text)
    {
        // Works on a copy, so the shared list stays intact for the next row. line counts from 1
        // like the numbers beside the list and has to be within 1 to 16: replaced(4, ...) writes
        // lines[3]. The number of lines does not change, so the other lines keep their numbers.
        QStringList lines = valid;
        lines[line - 1] = text;
        return lines.join('\n');
    }

private slots:
    void aValidDefinitionIsReadWhole()
    {
        // Joins with CRLF but ends with plain LF and a # line, so one pass covers both line
        // endings and comments. The file name has to be R1, since the code is checked against it.
        const ReportDefinition d = parseReportDefinition(valid.join("\r\n") + "\n# the end\n", "/x/R1.report");
        QCOMPARE(d.version, 1);
        QCOMPARE(d.code, QString("R1"));
        // The quotes are escaped in the definition and come out bare.
        QCOMPARE(d.title, QString("Título \"um\""));
        QCOMPARE(d.parameters.size(), 2);
        QCOMPARE(d.parameters[1].name, QString("P_B"));
        QCOMPARE(d.parameters[1].type, ReportParamType::Date);
        QCOMPARE(d.fields.size(), 3);
        QCOMPARE(d.groups.size(), 1);
        QVERIFY(d.groups[0].totals);
        QCOMPARE(d.groups[0].caption, QString("Filial"));
        QCOMPARE(d.columns.size(), 2);
        QCOMPARE(d.columns[1].format, ReportFormat::Time);
        // A column refers to its field by position in d.fields, counting from 0: DTAPROV is
        // declared third, hence 2.
        QCOMPARE(d.columns[1].field, 2);
        // The source line is kept with the column, counting from 1; a CRLF counts as one line end,
        // otherwise this would not be 12.
        QCOMPARE(d.columns[1].line, 12);
        QCOMPARE(d.totals[0].count, ReportCount::Filled);
        QCOMPARE(d.totals[1].count, ReportCount::All);
        QCOMPARE(d.header.size(), 1);
        // Places in braces are kept as written; parsing checks their names but does not fill them
        // in.
        QCOMPARE(d.header[0].right, QString("Página {page} de {pages}"));
        // The footer line gives one text only, so its right side is empty.
        QCOMPARE(d.footer[0].right, QString());
    }

    void theShippedApprovalReportDeclaresTheScreensParameters()
    {
        // Reads the real report file, found relative to this test, so a change to its parameters,
        // orientation, groups or empty text has to be matched here.
        const ReportDefinition d = loadReportDefinition(QFINDTESTDATA("../../reports/QMV31510.report"));
        QStringList names;
        for (const host::ReportParam &p : d.parameters)
            names << p.name;
        // The comparison covers order as well as names, and the type checks below rely on it: 5
        // and 6 are the two P_DTMESAPROV dates and 7 is P_CARDAPROV.
        QCOMPARE(names, QStringList({"P_CDGRUPO", "L_FILIAL1", "L_SERVICO1", "L_FILIAL2", "L_SERVICO2",
                                     "P_DTMESAPROVINI", "P_DTMESAPROVFIN", "P_CARDAPROV"}));
        QCOMPARE(d.emptyText, QString("Nenhum cardápio no período e filtros escolhidos."));
        QCOMPARE(d.parameters[5].type, ReportParamType::Date);
        QCOMPARE(d.parameters[6].type, ReportParamType::Date);
        QCOMPARE(d.parameters[7].type, ReportParamType::String);
        QCOMPARE(d.orientation, PageOrientation::Landscape);
        QCOMPARE(d.groups.size(), 2);
    }

    void faultsNameTheFileTheLineAndTheReason_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty file") << "" << 1 << "arquivo vazio: falta 'report-definition 1'.";
        QTest::newRow("version missing first")
            << replaced(1, "code R0") << 1 << "a primeira instrução deve ser 'report-definition 1'.";
        QTest::newRow("newer version") << replaced(1, "report-definition 2") << 1
                                       << "versão '2' do formato não suportada (esta versão lê a 1).";
        QTest::newRow("unknown directive") << replaced(4, "paper A4") << 4 << "instrução desconhecida 'paper'.";
        QTest::newRow("unterminated text") << replaced(3, "title \"Título") << 3 << "texto sem as aspas de fechamento.";
        // In the definition this is a backslash followed by the letter n, not a line break; only a
        // quote or another backslash may be escaped.
        QTest::newRow("bad escape") << replaced(3, "title \"a\\n\"") << 3
                                    << "barra invertida só pode preceder \" ou \\ num texto.";
        QTest::newRow("title not quoted")
            << replaced(3, "title Título") << 3 << "o título entre aspas era esperado, veio Título.";
        QTest::newRow("paper") << replaced(4, "page A3 portrait") << 4 << "papel 'A3' não suportado: só A4.";
        QTest::newRow("orientation") << replaced(4, "page A4 sideways") << 4
                                     << "'sideways' não é um de: portrait, landscape.";
        QTest::newRow("parameter type") << replaced(6, "parameter P_B number") << 6
                                        << "'number' não é um de: string, date.";
        // The fault is placed on the second declaration, and giving it another type does not make
        // it a different parameter.
        QTest::newRow("parameter twice") << replaced(6, "parameter P_A date") << 6
                                         << "parâmetro P_A declarado duas vezes.";
        QTest::newRow("lower-case name")
            << replaced(5, "parameter p_a string") << 5
            << "nome inválido 'p_a': letras maiúsculas, algarismos e _, começando por letra.";
        QTest::newRow("too many words") << replaced(5, "parameter P_A string extra") << 5
                                        << "a forma é: parameter NOME string|date";
        QTest::newRow("field twice") << replaced(8, "field CDFILIAL date") << 8
                                     << "campo CDFILIAL declarado duas vezes.";
        // Fields have to come before the columns that use them, because each name is looked up
        // among those already read.
        QTest::newRow("undeclared column field")
            << replaced(11, "column DTX month 20 \"Mês\"") << 11 << "o campo DTX não foi declarado antes (field).";
        // DTMES is declared as a plain date and has no time of day to show; DTAPROV, a datetime,
        // is accepted with the same format in the valid text.
        QTest::newRow("time of a date") << replaced(11, "column DTMES time 20 \"Mês\"") << 11
                                        << "o formato time pede um campo datetime.";
        QTest::newRow("weekday of a text") << replaced(11, "column CDFILIAL weekday 20 \"Dia\"") << 11
                                           << "o formato weekday pede um campo date ou datetime.";
        QTest::newRow("zero width") << replaced(11, "column DTMES month 0 \"Mês\"") << 11
                                    << "largura '0' inválida: milímetros, maior que zero.";
        QTest::newRow("columns wider than the page")
            << replaced(12, "column DTAPROV time 171 \"Hora\"") << 12
            << "as colunas somam 191 mm e passam da largura útil da página (190 mm).";
        // A group's text may only name declared fields, and NMFILIAL is not among the three of the
        // valid text.
        QTest::newRow("unknown place in a group") << replaced(10, "group CDFILIAL \"Filial\" \"{NMFILIAL}\"") << 10
                                                  << "marca desconhecida {NMFILIAL} no texto \"{NMFILIAL}\".";
        QTest::newRow("group flag") << replaced(10, "group CDFILIAL \"Filial\" \"{CDFILIAL}\" total") << 10
                                    << "'total' no lugar de 'totals'.";
        QTest::newRow("unknown place in the header")
            << replaced(15, "header \"{titulo}\"") << 15 << "marca desconhecida {titulo} no texto \"{titulo}\".";
        QTest::newRow("open place") << replaced(16, "footer \"{operator\"") << 16
                                    << "'{' sem '}' no texto \"{operator\".";
        // A count of filled or empty values needs a field to look at, while rows counts every row
        // and takes none.
        QTest::newRow("count without field") << replaced(13, "total \"Aprovados\" filled") << 13
                                             << "'filled' e 'empty' pedem um campo; 'rows' não leva campo.";
        // Here empty is the instruction that gives the text for a report without rows, not the
        // count of the same name used in a total.
        QTest::newRow("empty without its text") << replaced(14, "empty") << 14 << "a forma é: empty \"TEXTO\"";
        QTest::newRow("title twice") << replaced(4, "title \"Outro\"") << 4
                                     << "instrução repetida (já dada na linha 3).";
        // A comment takes the title's place, so the text still has 16 lines. That something is
        // missing is known only at the end, hence the last line is reported.
        QTest::newRow("no title") << replaced(3, "# no title") << 16 << "falta a instrução 'title'.";
        // The expected code comes from the file name in the path handed to the parser,
        // /defs/R1.report.
        QTest::newRow("code of another file")
            << replaced(2, "code R2") << 2 << "o código R2 não é o do nome do arquivo (R1).";
        // Blanks both column lines instead of removing them, which keeps the last line at 16. The
        // total on DTAPROV stays valid, as it refers to the field and not to a column.
        QStringList noColumns = valid;
        noColumns[10] = noColumns[11] = "";
        QTest::newRow("no columns") << noColumns.join('\n') << 16 << "o relatório não tem colunas (column).";
    }

    void faultsNameTheFileTheLineAndTheReason()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, reason);
        try {
            parseReportDefinition(text, "/defs/R1.report");
            // Reached only if the parser let the faulty text through. QFAIL records the failure
            // and returns; it does not throw, so the handler below is not involved.
            QFAIL("accepted");
        } catch (const host::HostError &e) {
            // The whole message is compared, so a change of wording, path or line number in the
            // parser has to be repeated in the rows above.
            QCOMPARE(
                e.message(),
                QStringLiteral("Definição de relatório inválida: /defs/R1.report, linha %1: %2").arg(line).arg(reason));
        }
    }

    void anUnreadableFileIsNamed()
    {
        try {
            loadReportDefinition("/nonexistent/R1.report");
            QFAIL("accepted");
        } catch (const host::HostError &e) {
            // Only the beginning is fixed, up to the path; whatever follows it is left open and is
            // printed if the check fails.
            QVERIFY2(e.message().startsWith("Não foi possível ler a definição de relatório /nonexistent/R1.report"),
                     qPrintable(e.message()));
        }
    }
};

QTEST_MAIN(TestReportDefinition)
#include "tst_reportdefinition.moc"
