#pragma once
// Pure rules of one reading: cutting the raw text, the checks that need no
// database, the production day, the tare sum and the weight decisions. The
// reading thread feeds them with what it read from devices and database.
#include "common/formato.h"
#include "common/linha_copiada.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace vorka {

// Raw text of a barcode that was not 25 characters long.
inline const QString LEITURA_ZERADA = QStringLiteral("00000000000000000000000000000g");

int MilissegundosDoDia(const QDateTime& dt);
QString CompletarZeros(const QString& texto, int largura);

// Reader path: a 25-character barcode is the start of the raw reading;
// anything else is the zero text with ERROR_0019 and the barcode.
struct TLeituraLeitor {
    QString resultado;
    QString erro;
};
TLeituraLeitor MontarLeituraLeitor(const QString& codigoBarras);

// Grams text appended to the barcode: weight in kg × 1000, then "g".
QString TextoGramas(double pesoKg);

// Fields cut out of the raw reading (positions counted from 1).
struct TCamposLeitura {
    QString codigoProduto;   // FCodigoProduto, leading zeros dropped
    QString numeroCaixa;     // FNumeroCaixa, the 10 characters as they stand
    QString temperatura;     // FTemperatura
    QString tipoLinha;       // FTipoLinha
    QString pecas;           // FPecas
    QString peso;            // FPeso (grams text without its first "g")
    double pesoGravar = 0;   // Peso_Gravar (kg)
};

// Product code and pre-label (the first two checks). Sets erro to ERROR_0001
// when either is missing or all zeros. A non-numeric product code raises.
void CortarCodigos(const QString& retorno, TCamposLeitura& c, QString& erro);
// Weight and pieces (the last two checks); only while erro is empty.
// A non-numeric weight raises; pieces blank or not a number give ERROR_0010.
void CortarPesoPecas(const QString& retorno, const QString& esteira, TCamposLeitura& c, QString& erro);
// Numeric value of a pre-label text (leading zeros dropped); 0 if empty.
double NumeroPreEtiqueta(const QString& numeroCaixa);

// A pending sample (amostra "S" and no collection date) overrides a line
// error (ERROR_0014) and sets ERROR_0018.
bool AmostraPendente(const QVariant& amostra, const QVariant& dataColeta);

// Origin code of a process type.
QString OrigemDoProcesso(const QString& tipoProcesso, const QString& origemAtual);

// Production day: the server's date, or the day before while the server's
// "HH24:MI" sorts before the plant's day start.
QDate DataProducaoDoDia(const QDate& dataServidor, const QString& horaInicioDia, const QString& horaTransacao);

struct TEntradaDatas {
    QDateTime servidor;          // server date-time
    QString horaInicioDia, horaTransacao;
    bool detalheAberto = false;
    QVariant detalheDataProducao, detalheDataAbate, detalheDataEtiqueta;
};
struct TDatas {
    QVariant data_producao, data_abate, data_impressa;
    QDateTime p_data;
};
TDatas CalcularDatasPuras(const TEntradaDatas& e);

struct TEntradaTara {
    int utiliza_embalagem_plastica = 0;
    double peso_embalagem_plastica = 0, peso_embalagem = 0, tara_embalagem = 0;
    double tara_embalagem_prg = 0, tara_total = 0;
    QString tipo_classificacao;
    int utiliza_gancheira = 0;
    double parametro_tara_carretilha = 0, parametro_tara_gancheira = 0;
    double produto_tara_carretilha = 0, produto_tara_gancheira = 0;
    double vTaraTotalRecipiente = 0;
};
struct TTara {
    double p_tara = 0, tara_embalagem = 0, peso_embalagem_externa = 0, peso_embalagem_agregado = 0;
    double taraAgregada = 0, p_pesoCarretilha = 0, p_pesoGancheira = 0;
    int vUtilizaEmbalagemPlastica = 0;
};
TTara CalcularTaraPura(const TEntradaTara& e);

// Weight limits: the configured ones when above 0, else 70 % and 170 % of
// the gross weight.
void LimitesPeso(double limiteMinimo, double limiteMaximo, double pesoBruto, double& minimo, double& maximo);

struct TEntradaPeso {
    double pecas = 0, peca_minima = 0, peca_maxima = 0;
    double pesoLido = 0, p_tara = 0;   // gross weight read, tare
    int permite_peso_padrao = 0;
    QString tipo_peso_padrao;
    double peso_liquido = 0, variacao_minima = 0, variacao_maxima = 0;
    double peso_minimo = 0, peso_maximo = 0;
};
struct TDecisaoPeso {
    QString erro;
    double Peso_Gravar = 0;   // net weight to record
    double vPesoPadraoReal = 0, pesopadraoMinimo = 0, pesopadraoMaximo = 0;
};
TDecisaoPeso DecidirPeso(const TEntradaPeso& e);

// The scale's identity for the weighing log, from the station's scale
// parameters (Q_ParametrosProducao) and the conveyor maker: "key=value"
// parts joined by "; " (model, parameter item, address, conveyor), only
// those known; empty when nothing is.
QString IdentidadeBalanca(const TLinhaCopiada& parametrosProducao, const QString& esteira);

}  // namespace vorka
