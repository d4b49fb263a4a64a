#pragma once

#include "CodigosErro.h"
#include "Query.h"

#include <QString>
#include <QVariant>

namespace station {

// What the lot step reads of the reading thread's fields for the current box.
struct TDadosLoteSeparacao
{
    double ORDEM_PRODUCAO = 0; // the chosen order (bind ORDEM_PRODUCAO of Q_DetalhesProduto)
    QString FSequencialProduto; // product key
    QVariant data_producao; // production date of the box (date, or date and time)
    double Peso_Gravar = 0; // box weight, kg (net or standard)
    double p_tara = 0; // tare, kg
    QString FPecas; // piece count as read
    QString FNumeroCaixa; // pre-label serial
    int vLinhaProducao = 0; // line of the pre-label
    QVariant codigo_empresa; // company of the pre-label's line
};

// The separation-lot and sample step of a box. Owned by the reading thread and run on its
// session with the thread's query copies (their statements are those of
// LoteSeparacaoStatements.h); ad-hoc statements go through an auxiliary query of its own on the
// same alias.
class TLoteSeparacao
{
public:
    // Bind names of Q_DestinoOP.
    static constexpr auto kDestinoOrdem = "id_tabela_pcp";
    static constexpr auto kDestinoProduto = "sequencial_produto";

    TLoteSeparacao(db::Query &Q_DestinoOP, db::Query &Q_LoteSeparacao, db::Query &Q_PreEtiquetaQtdAmostra,
        db::Query &Q_InsereLoteSeparacao, db::Query &Q_PreEtiqueta, db::Query &Q_AlteraPreEtiqueta,
        db::Query &Q_BuscaOPAtiva);
    TLoteSeparacao(const TLoteSeparacao &) = delete;
    TLoteSeparacao &operator=(const TLoteSeparacao &) = delete;

    // Opens Q_DestinoOP on the destination settings of the order and product (box check 17);
    // true when the destination uses separation lots, i.e. when Executa is to run.
    bool AbreDestinoOP(double ordemProducao, const QString &sequencialProduto);

    // Runs the lot step for the box, with Q_DestinoOP open on its destination settings. Sets
    // vERRO to the box's refusal (ERROR_0018, ERROR_0020, ERROR_0021 or the composed ERROR_0022
    // text); leaves it untouched otherwise. Does nothing when vERRO is not empty. Database
    // failures are raised (trumo::DatabaseError), as are a production date that is not a date
    // and a serial or piece count that is not a number. True when the step wrote (the lot and the
    // pre-label): those writes stand even when it refused the box as a sample.
    bool Executa(const TDadosLoteSeparacao &dados, TRejeicao &vERRO);

    // Rounding of the interval rule: to the nearest integer, halves to the even one.
    static double ArredondaPar(double valor);

private:
    db::Query &Q_DestinoOP;
    db::Query &Q_LoteSeparacao;
    db::Query &Q_PreEtiquetaQtdAmostra;
    db::Query &Q_InsereLoteSeparacao;
    db::Query &Q_PreEtiqueta;
    db::Query &Q_AlteraPreEtiqueta;
    db::Query &Q_BuscaOPAtiva;
    db::Query Q_Aux;
};

} // namespace station
