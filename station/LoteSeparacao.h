#pragma once

// The separation-lot and sample step of a box: its rules apart from the database, and the step
// itself on the thread's session.
#include "CodigosErro.h"
#include "Query.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace station {

// The rules of the lot step, apart from the database: what it decides from the lot's figures and
// the box. Weights in kg, compared at a millionth of a kilogram.

// The newest lot of the product as it stands before the box.
struct TFigurasLote
{
    double pesoLote = 0; // weighed so far (its pre-labels' net weights)
    double media = 0; // mean net weight of its boxes
    double pesoLimite = 0; // PESO_LIMITE_LOTE
    double amostras = 0; // samples taken so far
    double totalAmostras = 0; // samples the lot takes
    double diasParado = 0; // days since its last weighed box
};

// The box opens a new lot: it would pass the limit of a lot whose samples are complete, or the
// line stood still longer than the destination allows (tempoParada, days).
bool AbreNovoLote(const TFigurasLote &lote, double peso, double tempoParada);
// The situation of a lot the box continues: closed ("F") when one more mean box would pass its
// limit, else open ("A").
QString SituacaoLote(const TFigurasLote &lote, double peso);

// The destination's sampling settings (1 is on, as the host stores them).
struct TColetaLote
{
    double utilizaColeta = 0; // UTILIZA_COLETA_LOTE
    double primeira = 0; // COLETA_PRIMEIRA_CAIXA_LOTE
    double ultima = 0; // COLETA_ULTIMA_CAIXA_LOTE
    double aleatoria = 0; // COLETA_ALEATORIA_CAIXA_LOTE
    double caixasColeta = 0; // QTDE_CAIXA_COLETA_LOTE: interval samples
    double quantidadeProduzir = 0; // QUANTIDADE_PRODUZIR of the order
};

// The lot the box is in, as the step sees it once the box is placed.
struct TLoteDaCaixa
{
    double pesoProduzido = 0; // PESO_PRODUZIDO as shown (before this box, on a lot it continues)
    double pesoLimite = 0; // PESO_LIMITE_LOTE
    double totalAmostras = 0; // TOTAL_AMOSTRAS
    double sequencia = 0; // the box's place in the lot
    double automaticas = 0; // automatic samples so far
    double amostras = 0; // samples counted for the lot (none on a lot this box opened)
    double media = 0; // mean net weight of the lot's boxes
};

// Whether the box is a sample, whether it is refused, whether it is the lot's last label.
struct TAmostraLote
{
    bool amostra = false; // set aside as a sample: refused with ERROR_0020
    std::optional<TRejeicao> recusa; // ERROR_0020, or ERROR_0018 when only first, last or interval samples are taken
    bool ultima = false;
};
TAmostraLote DecideAmostra(const TColetaLote &coleta, const TLoteDaCaixa &lote);

// What the lot step reads of the reading thread's fields for the current box.
struct TDadosLoteSeparacao
{
    double ORDEM_PRODUCAO = 0; // the chosen order (bind ORDEM_PRODUCAO of Q_DetalhesProduto)
    QString FSequencialProduto; // product key
    QVariant data_producao; // production date of the box (date, or date and time)
    // The company's start of the production day ("HH:MM"; empty: midnight). A box weighed before
    // it belongs to the day before, and so does its lot.
    QString horaInicioDia;
    double Peso_Gravar = 0; // box weight, kg (net or standard)
    double p_tara = 0; // tare, kg
    int pecas = 0; // piece count as read
    qint64 idPreEtiqueta = 0; // the pre-label's serial
    int vLinhaProducao = 0; // line of the pre-label
    QVariant codigo_empresa; // company of the pre-label's line
};

// The lot step's lookups and inserts, made from their texts (LoteSeparacaoStatements.h).
struct ConsultasLote
{
    ConsultasLote();
    db::Query Q_DestinoOP, Q_LoteSeparacao, Q_PreEtiquetaQtdAmostra, Q_InsereLoteSeparacao, Q_PreEtiqueta,
        Q_AlteraPreEtiqueta, Q_BuscaOPAtiva;
};

// The separation-lot and sample step of a box, run on the session of the thread that owns it;
// the lot's updates go through statements of its own on the same alias.
class TLoteSeparacao
{
public:
    // Bind names of Q_DestinoOP.
    static constexpr auto kDestinoOrdem = "id_tabela_pcp";
    static constexpr auto kDestinoProduto = "sequencial_produto";

    // The step on statements of its own (the reading thread's).
    TLoteSeparacao();
    // The step on the caller's statements (which the caller may read too).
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

    // The texts of the statements the step runs.
    QStringList textos() const;

    // Rounding of the interval rule: to the nearest integer, halves to the even one.
    static double ArredondaPar(double valor);

private:
    explicit TLoteSeparacao(std::unique_ptr<ConsultasLote> proprias);

    std::unique_ptr<ConsultasLote> m_proprias;
    db::Query &Q_DestinoOP;
    db::Query &Q_LoteSeparacao;
    db::Query &Q_PreEtiquetaQtdAmostra;
    db::Query &Q_InsereLoteSeparacao;
    db::Query &Q_PreEtiqueta;
    db::Query &Q_AlteraPreEtiqueta;
    db::Query &Q_BuscaOPAtiva;
    db::Query Q_AtualizaLoteSeparacao;
    db::Query Q_FechaLoteSeparacao;
    db::Query Q_UltimaSequenciaLote;
};

} // namespace station
