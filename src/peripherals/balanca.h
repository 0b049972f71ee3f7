#pragma once
// Scale decoder: turns what a scale sends into a weight and a stability
// verdict. Knows nothing of ports; the reading thread feeds it.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>

namespace vorka {

class TBalanca {
public:
    TBalanca();

    // Settings (1-based positions).
    std::int16_t PosicaoCaracterEstabilizacao = 0;
    QString CaracterPesoEstavel;
    std::int16_t PosicaoInicioPeso = 0;
    std::int16_t TamanhoPeso = 0;
    std::int16_t CasasDecimaisPeso = 0;
    std::int16_t UtilizaEstabilizacaoBalanca = 0;
    std::int16_t QuantidadeVerificacoesPeso = 0;
    bool UtilizaProtocoloPrt1 = false;
    std::int16_t ProtocoloCapturaPeso = 0;
    std::int32_t CaracterInicioString = 0;
    std::int16_t TamanhoBuffer = 0;
    std::int16_t FormaEnvioPeso = 0;
    std::int16_t PosicaoInicioIndicadorPesagem = 0;
    std::int16_t TamanhoIndicadorPesagem = 0;
    bool StringProcessada = false;
    QDateTime UltimaLeituraBalanca;

    long double Peso() const { return FPeso; }
    bool PesoEstavel() const { return FPesoEstavel; }
    // The last reading's weight field held a number (else the weight is the
    // one kept from before).
    bool PesoDecodificado() const { return m_pesoDecodificado; }

    // Decodes one reading; a null variant reads as empty. Never raises.
    void processarString(const QVariant& leitura);
    void processarString(const QString& leitura);
    // Appends a network chunk and, when a whole reading is there, puts it in
    // `leitura` (left as it was while the accumulator is still short). Never raises.
    void geraStringLeitura(const QString& pedaco, QString& leitura);

private:
    QString extrairCaracterEstabilizacao(const QString& leitura) const;
    long double fatorCasasDecimais() const;
    long double extrairPeso(const QString& leitura) const;
    long double extrairSequenciaPesagem(const QString& leitura);
    long double extrairPesoProtocolo2(const QString& leitura);
    void processar(const QString& leitura);
    void manterPesoAnterior();

    long double FPeso = 0;
    bool FPesoEstavel = false;
    long double FPesoAnterior = 0;
    bool FPesoEstavelAnterior = false;
    long double FPesoAnteriorChecagem = 0;
    std::int32_t QuantidadeVezesPesoVerificado = 0;
    std::int32_t QuantidadeChecagemPeso = 0;
    long double vSeqPesagemAnterior = 0;
    QString FStringSerial;
    mutable bool m_pesoDecodificado = false;
};

}  // namespace vorka
