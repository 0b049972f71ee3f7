#pragma once
// A production day worked out by hand on line 1 of the demo plant
// (2026-03-10), with records of line 2 and of the day before that no figure
// of line 1 may count. Products: 9901 of variable weight, 9902 checked
// against a standard of 5 kg (band -0.1/+0.2).
#include <QString>
#include <QStringList>

namespace vorka::teste {

struct RegistroDia {
    int id;               // id_producao_automatica (and the pre-label / entry ids)
    int linha;
    const char* quando;   // data_criacao
    const char* mensagem; // null: none
    int produto;          // 0: no entry
    const char* peso;     // net recorded
    const char* real;     // real net weight (standard-weight boxes), null: none
    const char* etiqueta; // label status, null: no row
};

inline const RegistroDia kRegistrosDia[] = {
    {101, 1, "2026-03-10 08:00:00", "Gerado Lote Entrada", 9901, "10.000", nullptr, "I"},
    {102, 1, "2026-03-10 08:10:00", "Gerado Lote Entrada", 9901, "12.000", nullptr, "I"},
    {103, 1, "2026-03-10 08:20:00", "Gerado Lote Entrada", 9901, "14.000", nullptr, "F"},
    {104, 1, "2026-03-10 08:30:00", "ERROR_0003: Peso fora do range", 0, nullptr, nullptr, nullptr},
    {105, 1, "2026-03-10 08:35:00", "ERROR_0003: Peso fora do range", 0, nullptr, nullptr, nullptr},
    {106, 1, "2026-03-10 08:40:00", "ERROR_0008: Peso abaixo do permitido", 0, nullptr, nullptr, nullptr},
    {107, 1, "2026-03-10 08:50:00", "Gerado Lote Entrada", 9902, "5.000", "5.050", "I"},
    {108, 1, "2026-03-10 09:05:00", "Gerado Lote Entrada", 9902, "5.000", "5.150", "P"},
    {109, 1, "2026-03-10 09:20:00", "Gerado Lote Entrada", 9902, "5.000", "5.250", "I"},
    {110, 1, "2026-03-10 09:30:00", "ERROR_9992: Erro na impressão da etiqueta testeira", 0, nullptr, nullptr, nullptr},
    {111, 1, "2026-03-10 09:40:00", "Gerado Lote Entrada", 9902, "5.000", "4.950", "I"},
    {112, 1, "2026-03-10 09:42:00", nullptr, 0, nullptr, nullptr, nullptr},
    // Not line 1's day.
    {113, 2, "2026-03-10 09:00:00", "Gerado Lote Entrada", 9901, "30.000", nullptr, "F"},
    {114, 2, "2026-03-10 09:10:00", "ERROR_0003: Peso fora do range", 0, nullptr, nullptr, nullptr},
    {115, 1, "2026-03-09 23:59:00", "Gerado Lote Entrada", 9901, "40.000", nullptr, "P"},
};

// The statements that load the day (on top of the demo plant).
inline QString SqlDiaLinha() {
    QStringList s;
    s << QStringLiteral(
        "insert into vorka_ven.produto (sequencial_produto, codigo_produto, descricao, peso_liquido, permite_peso_padrao, "
        "tipo_peso_padrao, variacao_peso_padrao_minimo, variacao_peso_padrao_maximo) values "
        "(9901, 'V-9901', 'Corte \"variável\"; kg', null, 0, null, 0, 0), "
        "(9902, 'P-9902', 'Bandeja padrão 5 kg', 5.000, 1, 'V', 0.100, 0.200)");
    auto txt = [](const char* t) { return t ? QStringLiteral("'%1'").arg(QString::fromUtf8(t)) : QStringLiteral("null"); };
    for (const RegistroDia& r : kRegistrosDia) {
        if (r.produto) {
            s << QStringLiteral("insert into vorka_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, peso_liquido, data_criacao) "
                                "values (%1, %2, %3, %4, %5)")
                     .arg(r.id).arg(r.linha).arg(r.produto).arg(txt(r.peso), txt(r.quando));
            s << QStringLiteral("insert into vorka_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, tara_total, "
                                "quantidade, data_etiqueta, peso_padrao_real, id_linha_producao, data_criacao) "
                                "values (%1, 'CX%1', %2, %3, 0.500, 4, %4, %5, %6, %4)")
                     .arg(r.id).arg(r.produto).arg(txt(r.peso), txt(r.quando), txt(r.real)).arg(r.linha);
            if (r.etiqueta)
                s << QStringLiteral("insert into vorka_pcp.etiqueta_lote_entrada (id_lote_entrada, situacao, data_criacao) values (%1, %2, %3)")
                         .arg(r.id).arg(txt(r.etiqueta), txt(r.quando));
        }
        s << QStringLiteral("insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, "
                            "id_lote_entrada, data_criacao, mensagem_erro) values (%1, %2, %3, %3, %4, %5)")
                 .arg(r.id).arg(r.linha).arg(r.produto ? QString::number(r.id) : QStringLiteral("null"), txt(r.quando), txt(r.mensagem));
    }
    return s.join(QStringLiteral(";\n"));
}

}  // namespace vorka::teste
