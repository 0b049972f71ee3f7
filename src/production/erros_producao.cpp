/*
 * Builds the ERROR_0022 refusal from the order's identifier and the kilograms still to be weighed,
 * shown with two decimals.
 */
#include "production/erros_producao.h"

#include "common/formato.h"

namespace vorka {

QString TextoErro0022(const QString& idTabelaPcp, double restante) {
    return QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( ") + idTabelaPcp +
           QStringLiteral(" ), falta pesar ") + FormatFloat(QStringLiteral("#,##0.00"), restante) +
           QStringLiteral(" Kg, é necessário concluir a mesma!");
}

}  // namespace vorka
