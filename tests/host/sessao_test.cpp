// Library synchronisation with the host: session rows, language, company,
// per-thread connections.
#include "common/banco.h"
#include "common/rotinas_banco.h"
#include "production/datamodule.h"
#include "host/lib.h"
#include "support/biblioteca.h"

#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryFile>
#include "common/configuracao.h"
#include "common/erros.h"
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

// The asterisks in the pattern are plain characters to SQL like and only the percent sign is a
// wildcard, so this counts rows whose name starts with *BDE*. The count covers what the given
// connection can see, so the choice of connection matters to the caller.
int ContarLinhasSessao(QSqlDatabase& db) {
    QSqlQuery q(db);
    q.exec(QStringLiteral("select count(*) from vorka.vorka_session where name like '*BDE*%'"));
    q.next();
    return q.value(0).toInt();
}

// Runs fn on a fresh worker thread and waits for it.
template <typename F>
void NaThread(F fn) {
    // An exception that left the thread function would end the process. It is kept here instead
    // and thrown again in the calling thread, which is what lets a caller wrap NaThread in
    // EXPECT_THROW.
    std::exception_ptr erro;
    QThread* t = QThread::create([&] {
        try {
            fn();
        } catch (...) {
            erro = std::current_exception();
        }
    });
    // The loop below waits in slices of 10 ms and handles events in between, so a worker that
    // waits for a call queued to this thread can go on. A single unbounded wait would block both.
    t->start();
    while (!t->wait(10)) QCoreApplication::processEvents();
    // Deleting a QThread that still runs aborts the program, so this comes after wait has returned
    // true. From then on erro can be read without a lock too, because the worker is done writing
    // it.
    delete t;
    if (erro) std::rethrow_exception(erro);
}

}  // namespace

TEST(Sessao, ParametrosViramListaELinhasSomem) {
    VORKA_EXIGIR_BANCO(b);
    HostTeste host(b);
    // The three pairs cover an ordinary value, a null value, which must still give an entry ending
    // in the equals sign, and a name with the marker in its middle, where X*BDE*Y must come out as
    // XY.
    host.Sincronizar({{QStringLiteral("SERVER NAME"), QStringLiteral("srv:1/db")},
                      {QStringLiteral("VAZIO"), QString()},
                      {QStringLiteral("X*BDE*Y"), QStringLiteral("v")}});
    const QStringList p = DataModule_Library->Database1->Params();
    EXPECT_EQ(p, (QStringList{"SERVER NAME=srv:1/db", "VAZIO=", "XY=v"}));
    EXPECT_EQ(ContarLinhasSessao(host.Conexao()), 0);
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->ActiveLanguage(), 1);
}

TEST(Sessao, SemLinhasListaVazia) {
    VORKA_EXIGIR_BANCO(b);
    HostTeste host(b);
    host.Sincronizar({});
    EXPECT_TRUE(DataModule_Library->Database1->Params().isEmpty());
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->ActiveLanguage(), 1);
}

TEST(Sessao, IdiomaDoParametro) {
    VORKA_EXIGIR_BANCO(b);
    // The whole text has to be a number: " 2x" contains a 2 but still gives language 1, as the
    // empty and the non-numeric values do.
    const QList<QPair<QString, int>> casos = {{"2", 2}, {"3", 3}, {"", 1}, {"abc", 1}, {" 2x", 1}};
    for (const auto& [valor, esperado] : casos) {
        // Each case gets its own host, so a language set by one case cannot pass for the result of
        // the next.
        HostTeste host(b);
        host.Sincronizar({{QStringLiteral("LANGUAGE"), valor}});
        EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->ActiveLanguage(), esperado) << valor.toStdString();
    }
}

TEST(Sessao, SessaoDeOutraConexaoNaoEhLida) {
    // Rows left by another database session stay where they are.
    VORKA_EXIGIR_BANCO(b);
    QSqlDatabase outra = AbrirConexao(b, QStringLiteral("outra_sessao"));
    {
        QSqlQuery q(outra);
        // The value 3 differs from the default language 1, so reading this foreign row by mistake
        // would show up in the language check below.
        ASSERT_TRUE(q.exec(QStringLiteral("insert into vorka.vorka_session (name, c_value, n_value) values ('*BDE*LANGUAGE', '3', 1)")));
    }
    {
        HostTeste host(b);
        host.Sincronizar({});
        EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->ActiveLanguage(), 1);
    }
    // Counted after the host is gone, so the row has outlived both the synchronisation and the
    // host's teardown.
    EXPECT_EQ(ContarLinhasSessao(outra), 1);
    outra.close();
    // Qt wants no live handle to a connection when it is removed, so the handle is emptied first.
    // The query above sits in its own block for the same reason.
    outra = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("outra_sessao"));
}

TEST(Sessao, ConexaoDaThreadAplicaEmpresaPadrao) {
    VORKA_EXIGIR_BANCO(b);
    // A null company means the parameter is left out altogether, while "x" is sent but is not a
    // number. Both must end in company 1.
    const QList<QPair<QString, QVariant>> casos = {{QString(), 1}, {QStringLiteral("7"), 7}, {QStringLiteral("x"), 1}};
    for (const auto& [empresa, esperado] : casos) {
        HostTeste host(b);
        QList<QPair<QString, QString>> params = {{QStringLiteral("LANGUAGE"), QStringLiteral("1")}};
        if (!empresa.isNull()) params.append({QStringLiteral("DEFAULT COMPANY"), empresa});
        host.Sincronizar(params);
        QVariant naThread;
        QString usuario, papel;
        NaThread([&] {
            naThread = EmpresaAtual();
            usuario = UsuarioBanco();
            // A Qt database connection may only be used in the thread that opened it, so the query
            // is created and destroyed inside the worker and only plain values are carried out.
            Consulta q;
            q.SQL(QStringLiteral("select current_user::text u")).Open();
            papel = q.Campo(QStringLiteral("u")).toString();
        });
        EXPECT_EQ(naThread.toInt(), esperado.toInt()) << empresa.toStdString();
        EXPECT_EQ(usuario, QStringLiteral("vorka"));
        // The two names differ on purpose: UsuarioBanco gives vorka, while the statements of the
        // session run under the role vorka_user.
        EXPECT_EQ(papel, QStringLiteral("vorka_user"));
        // The host's own connection is left as it is.
        EXPECT_TRUE(EmpresaAtual().isNull());
    }
}

TEST(Sessao, SenhaDoPapelErradaRecusaConexao) {
    VORKA_EXIGIR_BANCO(b);
    // The table keeps the SHA-256 hash of the role password, so a connection is accepted with
    // "certa" and refused with the "errada" written to the settings file below.
    ExecutarSqlAdmin(b, QStringLiteral("insert into vorka.papel_senha values ('VORKA_USER', sha256(convert_to('certa','UTF8')))"));
    HostTeste host(b);
    host.Sincronizar({});
    QTemporaryFile ini;
    ASSERT_TRUE(ini.open());
    ini.write("[Database]\nRolePassword=errada\n");
    // Without the flush the text could still sit in this object's buffer when the settings are
    // read through the file name.
    ini.flush();
    DefinirArquivoConfiguracao(ini.fileName());
    EXPECT_THROW(NaThread([] { EmpresaAtual(); }), EBancoDados);
    {
        // The block ends the life of the QSettings object, which writes the new password to disk
        // before the next worker thread connects.
        QSettings s(ini.fileName(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Database/RolePassword"), QStringLiteral("certa"));
    }
    EXPECT_NO_THROW(NaThread([] { EmpresaAtual(); }));
    // The settings path is shared by the whole process and the temporary file disappears with this
    // test, so later tests must not be left pointing at it.
    DefinirArquivoConfiguracao(QString());
}

TEST(Sessao, NomeDeConexaoSemDiferencaDeCaixa) {
    VORKA_EXIGIR_BANCO(b);
    HostTeste host(b);
    host.Sincronizar({});
    EXPECT_EQ(ProcurarConexao(QStringLiteral("data_base")), DataModule_Library->Database1);
    EXPECT_EQ(ProcurarConexao(QStringLiteral("DATA_BASE")), DataModule_Library->Database1);
    Consulta q(QStringLiteral("dAtA_bAsE"));
    q.SQL(QStringLiteral("select 1 as um")).Open();
    // Field names ignore case as well: the column is called um and is read as UM.
    EXPECT_EQ(q.Campo(QStringLiteral("UM")).toInt(), 1);
}

TEST(Sessao, DBSyncFechaConsultasAbertas) {
    VORKA_EXIGIR_BANCO(b);
    HostTeste host(b);
    host.Sincronizar({});
    Consulta q;
    q.SQL(QStringLiteral("select generate_series(1,3) n")).Open();
    ASSERT_TRUE(q.Active());
    // Synchronising a second time over the same connection must close the query opened above. The
    // assertion before it proves that the query really was open.
    DBSync(&host.Conexao());
    EXPECT_FALSE(q.Active());
}
