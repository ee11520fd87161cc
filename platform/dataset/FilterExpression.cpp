/*
 * Compiles a filter text into a tree of nodes and evaluates that tree against a row's values.
 * Parser looks one token ahead and descends from OR through AND and NOT to comparisons, so each
 * level binds tighter than the one before; a text that doesn't fit throws DataSetError with its
 * position. Field names are resolved to indexes while parsing, so matches() only asks its callback
 * for values by index. Operands are brought to comparable types during evaluation.
 */
#include "platform/dataset/FilterExpression.h"

#include "platform/dataset/DataSetError.h"

#include <QDateTime>

namespace ds {

// Which members count depends on the kind: Field uses field, Literal uses literal, Compare uses op
// and both children, IsNull uses negate and left, And and Or use both children, Not uses left
// alone. A node is const once it is linked into its parent.
struct FilterExpression::Node {
    enum Kind { Field, Literal, Compare, IsNull, And, Or, Not } kind;
    int field = -1;
    QVariant literal;
    QString op;
    bool negate = false;
    std::shared_ptr<const Node> left, right;
};

namespace {

using NodePtr = std::shared_ptr<const FilterExpression::Node>;
using Node = FilterExpression::Node;

struct Token {
    enum Kind { End, Name, Text, Number, Op, LParen, RParen } kind = End;
    QString text;
    int pos = 0;
};

class Parser {
public:
    // Loads the first token, since each parse method expects tok_ to hold the token it should look
    // at and leaves it on the first one it didn't use. The field list is held by reference and
    // must outlive the parser.
    Parser(const QString &text, const QVector<FieldDef> &fields) : src_(text), fields_(fields) { advance(); }

    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        if (tok_.kind != Token::End)
            fail(QStringLiteral("'%1' inesperado").arg(tok_.text));
        return n;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw DataSetError(
            QStringLiteral("Filtro inválido \"%1\": %2 na posição %3.").arg(src_, what).arg(tok_.pos + 1));
    }

    bool isKeyword(const char *kw) const
    {
        return tok_.kind == Token::Name && tok_.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }

    void advance()
    {
        while (pos_ < src_.size() && src_[pos_].isSpace())
            ++pos_;
        // Resetting first leaves End as the kind when the text runs out. The position is set
        // before scanning, so an unclosed text is reported at its opening quote.
        tok_ = Token{};
        tok_.pos = pos_;
        if (pos_ >= src_.size())
            return;
        const QChar c = src_[pos_];
        if (c.isLetter() || c == '_') {
            const int start = pos_;
            while (pos_ < src_.size() && (src_[pos_].isLetterOrNumber() || src_[pos_] == '_'))
                ++pos_;
            tok_.kind = Token::Name;
            tok_.text = src_.mid(start, pos_ - start);
        } else if (c.isDigit() || (c == '-' && pos_ + 1 < src_.size() && src_[pos_ + 1].isDigit())) {
            // A minus counts only as the sign of a digit right after it: 'A > -5' reads -5, while
            // 'A > - 5' fails on the lone minus.
            const int start = pos_++;
            while (pos_ < src_.size() && (src_[pos_].isDigit() || src_[pos_] == '.'))
                ++pos_;
            tok_.kind = Token::Number;
            tok_.text = src_.mid(start, pos_ - start);
        } else if (c == '\'') {
            QString text;
            ++pos_;
            for (;;) {
                if (pos_ >= src_.size())
                    fail(QStringLiteral("texto sem fim"));
                // A doubled quote stands for one quote inside the text, so 'D''OESTE' reads as
                // D'OESTE.
                if (src_[pos_] == '\'') {
                    if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '\'') {
                        text += '\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                text += src_[pos_++];
            }
            tok_.kind = Token::Text;
            tok_.text = text;
        } else if (c == '(' || c == ')') {
            tok_.kind = c == '(' ? Token::LParen : Token::RParen;
            tok_.text = c;
            ++pos_;
        } else if (c == '=' || c == '<' || c == '>') {
            QString op(c);
            ++pos_;
            if (pos_ < src_.size() && (src_[pos_] == '=' || (c == '<' && src_[pos_] == '>'))) {
                op += src_[pos_];
                ++pos_;
            }
            tok_.kind = Token::Op;
            tok_.text = op;
        } else {
            tok_.text = c;
            fail(QStringLiteral("caractere inesperado '%1'").arg(c));
        }
    }

    static NodePtr binary(Node::Kind kind, NodePtr l, NodePtr r)
    {
        auto n = std::make_shared<Node>();
        n->kind = kind;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    // 'A = 1 OR B = 2 AND C = 3' becomes Or(A = 1, And(B = 2, C = 3)), as parseAnd() takes the
    // whole AND chain before returning. Repeated ORs nest to the left.
    NodePtr parseOr()
    {
        NodePtr n = parseAnd();
        while (isKeyword("OR")) {
            advance();
            n = binary(Node::Or, n, parseAnd());
        }
        return n;
    }

    NodePtr parseAnd()
    {
        NodePtr n = parseNot();
        while (isKeyword("AND")) {
            advance();
            n = binary(Node::And, n, parseNot());
        }
        return n;
    }

    // NOT covers just the comparison or parenthesis after it: 'NOT A = 1 AND B = 2' negates only A
    // = 1. The recursion lets NOT be repeated.
    NodePtr parseNot()
    {
        if (isKeyword("NOT")) {
            advance();
            return binary(Node::Not, parseNot(), nullptr);
        }
        return parseComparison();
    }

    NodePtr parseComparison()
    {
        // Parentheses enclose conditions, never operands, so '(A) = 1' fails at the closing
        // parenthesis for want of a comparison.
        if (tok_.kind == Token::LParen) {
            advance();
            NodePtr inner = parseOr();
            if (tok_.kind != Token::RParen)
                fail(QStringLiteral("')' esperado"));
            advance();
            return inner;
        }
        NodePtr left = parseOperand();
        if (isKeyword("IS")) {
            advance();
            bool negate = false;
            if (isKeyword("NOT")) {
                negate = true;
                advance();
            }
            if (!isKeyword("NULL"))
                fail(QStringLiteral("NULL esperado"));
            advance();
            auto n = std::make_shared<Node>();
            n->kind = Node::IsNull;
            n->negate = negate;
            n->left = left;
            return n;
        }
        if (tok_.kind != Token::Op)
            fail(tok_.kind == Token::End ? QStringLiteral("comparação esperada no fim")
                                         : QStringLiteral("comparação esperada antes de '%1'").arg(tok_.text));
        auto n = std::make_shared<Node>();
        n->kind = Node::Compare;
        n->op = tok_.text;
        advance();
        n->left = left;
        n->right = parseOperand();
        return n;
    }

    NodePtr parseOperand()
    {
        auto n = std::make_shared<Node>();
        switch (tok_.kind) {
        case Token::Name: {
            if (isKeyword("AND") || isKeyword("OR") || isKeyword("NOT") || isKeyword("IS") || isKeyword("NULL"))
                fail(QStringLiteral("valor esperado antes de '%1'").arg(tok_.text));
            int index = -1;
            for (int i = 0; i < fields_.size(); ++i)
                if (fields_[i].name.compare(tok_.text, Qt::CaseInsensitive) == 0)
                    index = i;
            if (index < 0)
                fail(QStringLiteral("campo desconhecido '%1'").arg(tok_.text));
            n->kind = Node::Field;
            n->field = index;
            break;
        }
        case Token::Text:
            n->kind = Node::Literal;
            n->literal = tok_.text;
            break;
        case Token::Number:
            n->kind = Node::Literal;
            n->literal = tok_.text.contains('.') ? QVariant(tok_.text.toDouble()) : QVariant(tok_.text.toLongLong());
            break;
        default:
            fail(tok_.kind == Token::End ? QStringLiteral("valor esperado no fim")
                                         : QStringLiteral("valor esperado antes de '%1'").arg(tok_.text));
        }
        advance();
        return n;
    }

    QString src_;
    const QVector<FieldDef> &fields_;
    int pos_ = 0;
    Token tok_;
};

// Brings a literal to the kind of the field it is compared with, so that 'S' compares with a
// text field, 10 with a float field and '2024-03-01' with a date-time field.
QVariant coerce(const QVariant &literal, const FieldDef *towards)
{
    if (!towards || !literal.isValid())
        return literal;
    switch (towards->kind) {
    case FieldKind::DateTime: {
        QDateTime dt = QDateTime::fromString(literal.toString(), Qt::ISODate);
        // A text that gives no valid date-time is tried as a date at midnight; one that is neither
        // stays a text, left to the text comparison in compareValues().
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(literal.toString(), Qt::ISODate), QTime(0, 0));
        return dt.isValid() ? QVariant(dt) : literal;
    }
    case FieldKind::Integer:
    case FieldKind::Float:
        return literal.toDouble();
    case FieldKind::Boolean:
        return literal.toBool();
    // A number beside a text field is compared as text, so 10 matches '10' but not '010'.
    default:
        return literal.toString();
    }
}

int compareValues(const QVariant &a, const QVariant &b)
{
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    // Reached when the variants have no common order, such as a text field against a numeric one;
    // both are then compared as case-sensitive text.
    const int s = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
    return s < 0 ? -1 : (s > 0 ? 1 : 0);
}

QVariant valueOfOperand(const Node &n, const FilterExpression::ValueOf &valueOf, const QVector<FieldDef> &fields,
                        const Node *other)
{
    if (n.kind == Node::Field) {
        QVariant v = valueOf(n.field);
        const FieldKind k = fields[n.field].kind;
        // Integers go to double, as coerce() does with the literal, so a stored 10 and a literal
        // 10 or 10.0 meet in one type. A null stays invalid for evaluate() to see.
        if (v.isValid() && (k == FieldKind::Integer || k == FieldKind::Float))
            v = v.toDouble();
        return v;
    }
    const FieldDef *towards = other && other->kind == Node::Field ? &fields[other->field] : nullptr;
    return coerce(n.literal, towards);
}

bool evaluate(const Node &n, const FilterExpression::ValueOf &valueOf, const QVector<FieldDef> &fields)
{
    switch (n.kind) {
    case Node::And:
        return evaluate(*n.left, valueOf, fields) && evaluate(*n.right, valueOf, fields);
    case Node::Or:
        return evaluate(*n.left, valueOf, fields) || evaluate(*n.right, valueOf, fields);
    case Node::Not:
        return !evaluate(*n.left, valueOf, fields);
    case Node::IsNull: {
        const QVariant v = valueOfOperand(*n.left, valueOf, fields, nullptr);
        // Empty text counts as null here, but the Compare branch treats only an invalid value as
        // null.
        const bool isNull = !v.isValid() || (v.metaType().id() == QMetaType::QString && v.toString().isEmpty());
        return n.negate ? !isNull : isNull;
    }
    case Node::Compare: {
        const QVariant a = valueOfOperand(*n.left, valueOf, fields, n.right.get());
        const QVariant b = valueOfOperand(*n.right, valueOf, fields, n.left.get());
        // A null operand makes the comparison false, <> included. The logic is two-valued, so with
        // A null 'A <> 1' is false but 'NOT A = 1' is true.
        if (!a.isValid() || !b.isValid())
            return false;
        const int c = compareValues(a, b);
        if (n.op == "=")
            return c == 0;
        if (n.op == "<>")
            return c != 0;
        if (n.op == "<")
            return c < 0;
        if (n.op == ">")
            return c > 0;
        if (n.op == "<=")
            return c <= 0;
        return c >= 0;
    }
    // The parser puts these only below Compare and IsNull, which read them through
    // valueOfOperand(), so they are not evaluated as conditions.
    case Node::Field:
    case Node::Literal:
        break;
    }
    return false;
}

} // namespace

// The list is copied into the expression first: the parser refers to that copy, and the indexes
// stored in the nodes are later looked up in it.
FilterExpression FilterExpression::parse(const QString &text, const QVector<FieldDef> &fields)
{
    FilterExpression e;
    e.fields_ = fields;
    Parser parser(text, e.fields_);
    e.root_ = parser.parseAll();
    return e;
}

// An expression without a tree matches nothing.
bool FilterExpression::matches(const ValueOf &valueOf) const
{
    return root_ && evaluate(*root_, valueOf, fields_);
}

} // namespace ds
