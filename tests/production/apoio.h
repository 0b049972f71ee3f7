#pragma once
// Window side without widgets, station devices fed through the reception
// buffers, and a small plant in the database for the reading thread.
#include "common/banco.h"
#include "production/aquisicao.h"
#include "production/lado_janela.h"
#include "production/thread_leitura.h"
#include "support/biblioteca.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSqlQuery>
#include <QStringList>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vorka::teste {

class JanelaTeste : public TLadoJanela {
public:
    TBufferRecepcao leitor, balanca, rede;
    TFilaEsteira cliente, servidor;   // the conveyors' message queues
    TCopiaJanela copia;
    std::atomic<bool> erroThread{false}, reinicia{false}, cbReinicia{false};
    std::atomic<int> impressoesErro{0}, atualizacoes{0}, depois{0}, paradas{0}, sif{-1};
    QString controleValor;
    mutable QMutex m;
    QStringList log, status, caixasErro;

    QObject objeto;
    QObject* ObjetoJanela() override { return &objeto; }
    TCopiaJanela CopiarValores() override { return copia; }
    void LimparLog() override { QMutexLocker l(&m); log.clear(); }
    TBuffersRecepcao externos;   // the station's buffers when it has real devices
    TBuffersRecepcao Buffers() override {
        return externos.comPortLeitor ? externos : TBuffersRecepcao{&leitor, &balanca, &rede, &cliente, &servidor};
    }
    QString vControleValor() const override { QMutexLocker l(&m); return controleValor; }
    void setvControleValor(const QString& v) override { QMutexLocker l(&m); controleValor = v; }
    void setcodigoSIF(int s) override { sif = s; }
    bool vErroThread() const override { return erroThread; }
    void setvErroThread(bool v) override { erroThread = v; }
    bool vReiniciaThread() const override { return reinicia; }
    void setvReiniciaThread(bool v) override { reinicia = v; }
    bool cbReiniciaThread() const override { return cbReinicia; }
    void Monitoragem(const QString& msg) override { QMutexLocker l(&m); log << msg; }
    bool ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma) override {
        QMutexLocker l(&m);
        caixasErro << numeroCaixa;
        ++impressoesErro;
        return true;
    }
    void DefinirStatus(const QString& texto) override { QMutexLocker l(&m); status << texto; }
    void AtualizarGrade() override { ++atualizacoes; }
    void PararProcesso() override { ++paradas; }
    void ExecutarDepoisThread(TThreadLeitura*) override { ++depois; }
    int ContarLog(const QString& texto) const {
        QMutexLocker l(&m);
        return int(log.count(texto));
    }
};

// Devices of the station: the scale's text is taken as kilograms as it stands.
class DispositivosTeste : public TDispositivosLeitorBalanca {
public:
    std::atomic<int> fechamentos{0}, limpezas{0}, leituras{0};
    bool BalancaRede() const override { return false; }
    QString TextoBalancaRede(const QString& r) override { return r; }
    QString LeituraGenerica(const QString& texto) override { ++leituras; return texto; }
    void LimparPortas() override { ++limpezas; }
    void FecharPortas() override { ++fechamentos; }
};

// Waits (bounded), pumping the UI thread's queue, until cond holds.
inline bool Aguardar(const std::function<bool()>& cond, int limiteMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > limiteMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline QVariant Valor(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        ADD_FAILURE() << sql.toStdString();
        return {};
    }
    return q.next() ? q.value(0) : QVariant();
}

// A plant with company 1, automated line 10 of the test user (process type
// 'D', factory code 7), product '12' (gross weight 10, pieces 0..99), its
// default order 500 with item 501 (planned 1000 units) and pre-labels 4567
// to 4570 of line 10.
void CriarPlanta(const BancoTeste& b);

// Copied window values for line 10 of company 1.
TCopiaJanela CopiaPadrao(int imprimeEtiquetaErro = 1);

// A fresh reading thread on the window side (not started).
std::unique_ptr<TThreadLeitura> NovaThread(JanelaTeste& j, std::shared_ptr<DispositivosTeste> d = nullptr);

// Barcode of product 12, the pre-label and pieces.
QString CodigoBarras(int preEtiqueta, int pecas = 1, int produto = 12);

// A fresh database with the small plant, the library synchronised with it and
// a window side without widgets. PrepararPlanta runs fixture SQL before the
// library connects.
class PlantaTeste : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
        CriarPlanta(b);
        PrepararPlanta();
        host = std::make_unique<HostTeste>(b);
        host->Sincronizar({});
        janela.copia = CopiaPadrao();
    }
    virtual void PrepararPlanta() {}
    BancoTeste b;
    std::unique_ptr<HostTeste> host;
    JanelaTeste janela;
};

}  // namespace vorka::teste
