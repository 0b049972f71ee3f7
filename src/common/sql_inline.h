#pragma once
// Every SQL statement that stays inline in the code (short statements, and
// statements assembled from a few names) is listed here as well, with real
// names filled in, so that the query check of the tests prepares it against
// the schema just like the resource files. Add a line when you add one.
#include <QList>
#include <QString>

namespace vorka {

struct SqlInline {
    const char* origem;  // where the statement is used
    const char* texto;   // the statement, as the code sends it
};

inline const QList<SqlInline>& SqlInlineLista() {
    static const QList<SqlInline> lista = {
        // Data module and session
        {"TDataModule_Library: session rows", "select * from vorka.vorka_session where name like '*BDE*%' order by n_value"},
        {"TDataModule_Library: leave session rows", "delete from vorka.vorka_session where name like '*BDE*%'"},
        {"TDataModule_Library: role", "SELECT vorka.habilitar_papel(:senha)"},
        {"TDataModule_Library: formats", "SELECT VORKA.SET_NLS_PARAMETERS()"},
        {"TDataModule_Library: company", "SELECT VORKA.PKG_VORKA_SET_EMPRESA(:empresa)"},
        // Shared database routines
        {"DataHoraServidor", "SELECT statement_timestamp()::timestamp AS \"Data\""},
        {"EmpresaAtual", "select vorka.pkg_vorka_get_empresa() EMPRESA"},
        {"NomeEmpresa", "select RAZAO_SOCIAL NOME from VORKA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"},
        {"LogotipoEmpresa", "SELECT LOGOTIPO FROM VORKA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = VORKA.PKG_VORKA_GET_EMPRESA()"},
        {"UsuarioBanco", "SELECT session_user AS \"USER\""},
        {"ValorConfiguracao(utiliza_rendimento)", "SELECT utiliza_rendimento FROM VORKA.CONFIG_VORKA"},
        {"ProximoSequencial", "SELECT nextval(:seq::regclass) SEQUENCIAL"},
        {"ExcluirClausulaIn", "DELETE FROM VORKA.CLAUSULA_IN WHERE CHAVE = :Chave"},
        {"InserirClausulaIn(número)", "INSERT INTO VORKA.CLAUSULA_IN ( CHAVE , \nNUMERO ) \nVALUES ( :CHAVE , CAST(:DADOS AS numeric) )"},
        {"InserirClausulaIn(data)",
         "INSERT INTO VORKA.CLAUSULA_IN ( CHAVE , \nDATA )\nVALUES ( :CHAVE , to_timestamp(:DADOS, CASE WHEN length(:DADOS) > 10 "
         "THEN 'DD/MM/YYYY HH24:MI:SS' ELSE 'DD/MM/YYYY' END)::timestamp )"},
        {"InserirClausulaIn(texto)", "INSERT INTO VORKA.CLAUSULA_IN ( CHAVE , \nCARACTER ) \nVALUES ( :CHAVE , :DADOS )"},
        {"MarcarUtilizacaoLayout", " select \n   vorka_ven.pkg_layout_exp_setar_data_utilizacao(:id_layout_exp); \n"},
        // BuscarValor as the production loop and the labels call it
        {"BuscarValor: product's shelf life", "SELECT DIAS_VALIDADE FROM VORKA_VEN.PRODUTO WHERE CODIGO_PRODUTO = :1"},
        {"BuscarValor: movement species",
         "SELECT CODIGO_ESPECIE FROM VORKA_MAT.TIPO_MOVIMENTACAO WHERE CODIGO_TIPO_MOVIMENTACAO = :1"},
        {"BuscarValor: company of a line", "SELECT CODIGO_EMPRESA FROM VORKA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :1"},
        {"BuscarValor: station's scale parameters",
         "SELECT ID_PARAMETRO_BALANCA FROM VORKA_PCP.PARAMETRO_BALANCA WHERE upper(ESTACAO) = :1"},
        // Error window
        {"TF_Erro.Translate", "SELECT vorka.pkg_erro_mensagem_erro(:mensagem) MENSAGEM"},
        {"TF_Erro.Translate: record inconsistencies", "SELECT VORKA_FIS.PKG_INCONSISTENCIA_CONTABIL_GRAVA_INCONSISTENCIA()"},
        {"TF_Erro.Translate: reset inconsistencies", "SELECT VORKA_FIS.PKG_INCONSISTENCIA_CONTABIL_ZERA_INCONSISTENCIA()"},
        {"TF_Erro.Translate: empty the list", "DELETE FROM VORKA_FIS.INCONSISTENCIA_CONTABILIZACAO"},
    };
    return lista;
}

}  // namespace vorka
