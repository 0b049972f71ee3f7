#pragma once
// What must hold in the plant database after any fault (a lost connection, a
// killed process, hostile conveyor traffic): each check answers the rows that
// break it, so a failing test says which boxes are wrong.
#include <QSqlDatabase>
#include <QStringList>

namespace vorka::teste {

// Violations found on db (empty when all hold). Checks:
//  - at most one production entry per pre-label;
//  - every entry has its production-log row, and every "entry written" log
//    row its entry;
//  - no pre-label filled in by a box (put in a lot) without an entry;
//  - each separation lot weighs the sum of its pre-labels.
//  - every accepted box has a label status (printed, failed or unknown);
//  - every box a station accepted since its weighing log began has one
//    weighing record, matching its entry; the box's last record has its
//    label status; each station's chain links and hashes.
QStringList ViolacoesInvariantes(QSqlDatabase db);

}  // namespace vorka::teste

// In a test: EXPECT_INVARIANTES(db); prints every violation.
#define EXPECT_INVARIANTES(db)                                                           \
    do {                                                                                 \
        const QStringList violacoes_ = vorka::teste::ViolacoesInvariantes(db);          \
        EXPECT_TRUE(violacoes_.isEmpty()) << violacoes_.join(u'\n').toStdString();       \
    } while (0)
