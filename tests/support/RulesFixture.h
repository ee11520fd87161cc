#pragma once

#include "tests/support/ServerFixture.h"
#include "tests/support/Sql.h"
#include "tests/support/StoredStamps.h"

#include <QDate>

// A small company for the server's rules, around `today` (the month is today's):
//   0001/00001  approved by the branch, deadline ahead             -> can be approved
//   0001/00002  not approved by the branch                         -> never approved
//   0002/00001  restricted branch, cost 20 over the contract's 18  -> left out
//   0003/00001  already approved by OUTRO                          -> keeps its stamp
//   0004/00001  approved by the branch, deadline yesterday         -> too late
//   0004/00002  approved by the head office, deadline yesterday    -> cannot be withdrawn
// Operators: MATRIZ and OUTRO may approve, SEMACESSO may not; all see every branch.
inline const QDateTime OldStamp(QDate(2020, 1, 2), QTime(3, 4, 5));

inline void fillRules(ServerFixture &f, const QDate &today)
{
    appserver::Database &db = f.db();
    f.addOperator("MATRIZ", "Ana Matriz", true, "senha-matriz");
    f.addOperator("OUTRO", "Otávio Outro", true, "senha-outro");
    f.addOperator("SEMACESSO", "Sem Acesso", false, "senha-sem");
    sql(db, "INSERT INTO TIPOCUSTO VALUES ('01', 'Custo Padrão')");
    sql(db, "INSERT INTO TIPOCUSTO VALUES ('02', 'Custo Contratual')");
    sql(db, "INSERT INTO GRUPOFILIAL VALUES ('0000000001', 'Sul')");
    sql(db, "INSERT INTO GRUPOFILIAL VALUES ('0000000002', 'Norte')");
    using appserver::storedStamp;
    const qint64 month = appserver::storedMonth(today);
    const qint64 ahead = storedStamp(today.addDays(10), QTime(23, 0));
    const qint64 past = storedStamp(today.addDays(-1), QTime(23, 0));
    const qint64 branchOk = storedStamp(today.addDays(-2), QTime(9, 0));
    const qint64 old = storedStamp(OldStamp);
    struct B {
        const char *code, *group, *cost, *restricted;
    };
    for (const B &b : {B{"0001", "0000000001", "01", "N"}, B{"0002", "0000000001", "02", "S"},
                       B{"0003", "0000000002", "01", "N"}, B{"0004", "0000000002", "01", "N"}}) {
        sql(db, "INSERT INTO FILIAL VALUES (?, ?, ?, ?, ?)",
            {b.code, QStringLiteral("Filial %1").arg(b.code), b.group, b.cost, b.restricted});
        for (const char *op : {"MATRIZ", "OUTRO", "SEMACESSO"})
            sql(db, "INSERT INTO FILIOPER VALUES (?, ?)", {op, b.code});
    }
    sql(db, "INSERT INTO RESTRICAO VALUES ('0002', '02', 18.0)");
    struct M {
        const char *branch, *service;
        QVariant branchApproval, deadline, approval, op;
        double cost;
    };
    const QVariant none(QMetaType::fromType<QString>());
    for (const M &m : {M{"0001", "00001", branchOk, ahead, noStamp(), none, 15},
                       M{"0001", "00002", noStamp(), ahead, noStamp(), none, 15},
                       M{"0002", "00001", branchOk, ahead, noStamp(), none, 20},
                       M{"0003", "00001", branchOk, ahead, old, "OUTRO", 15},
                       M{"0004", "00001", branchOk, past, noStamp(), none, 15},
                       M{"0004", "00002", branchOk, past, old, "OUTRO", 15}}) {
        sql(db, "INSERT INTO SERVFILI VALUES (?, ?, ?)",
            {m.branch, m.service, QStringLiteral("Serviço %1").arg(m.service)});
        sql(db,
            "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, DTLIMAPROVMATR, DTAPROCARDMATR, "
            "CDOPERAPROCARDMATR, NMOPERADOR, VLCUSTOREFEICAO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {m.branch, m.service, month, m.branchApproval, m.deadline, m.approval, m.op,
             m.op.isNull() ? none : QVariant("Otávio Outro"), m.cost});
    }
}

// Beside fillRules' company, for the screens' tests: 0002/00002, a restricted branch's menu that
// keeps within its contract (cost 10), approved by the branch, deadline ahead -> can be approved.
inline void addMenuWithinContract(ServerFixture &f, const QDate &today)
{
    sql(f.db(), "INSERT INTO SERVFILI VALUES ('0002', '00002', 'Jantar')");
    sql(f.db(),
        "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, DTLIMAPROVMATR, "
        "VLCUSTOREFEICAO) VALUES ('0002', '00002', ?, ?, ?, 10)",
        {appserver::storedMonth(today), appserver::storedStamp(today.addDays(-2), QTime(9, 0)),
         appserver::storedStamp(today.addDays(10), QTime(23, 0))});
}
