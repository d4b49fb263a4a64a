#pragma once

#include "Etiqueta.h"
#include "GeraEtiquetaProducao.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVariant>

namespace db {
class Query;
}

// The station's two labels: the box label of every registered box and the error label of a
// rejected box on a line that asks for it. These run on the reading thread, with what the cycle
// knows about the box; the label itself is produced by a label job (TGeraEtiquetaTesteira).
namespace labels {

// The layout of a box: the order item's layout (its reprocess layout on "RP" lines when the
// company asks for it; a null layout gives 0 without falling back), else the product material's
// layout when that is active, else 0. Q_Layout_Ordem and Q_Layout carry sql::Q_Layout_Ordem and
// sql::Q_Layout and run on the calling thread's session; Q_DetalhesProduto is the box's detail
// record (nullptr or not open: no product, no order).
double BuscaLayout(db::Query &Q_Layout_Ordem, db::Query &Q_Layout, const db::Query *Q_DetalhesProduto,
    const QString &Operacao, const QVariant &informarLayoutReprocesso);

// What the cycle knows about a registered box, for its label.
struct TDadosEtiquetaCaixa
{
    // Station settings: the workstation's first printer port as stored, the company's
    // informar_layout_reprocesso, the line's codigo_fabrica.
    QString portaImpressora1;
    QVariant informarLayoutReprocesso;
    QString codigoFabrica;

    // The box (the reading thread's fields of the same names).
    QString FCodigoProduto;
    QString FPecas;
    double Peso_Gravar = 0;
    double taraAgregada = 0;
    double tara_embalagem = 0;
    double peso_embalagem_externa = 0;
    int vLinhaProducao = 0;
    QString Operacao;
    QString Origem;
    QString numero_lote;
    QVariant data_producao;
    QDateTime p_data;
    double idioma = 0;
    double idioma_padrao = 0;

    // The reading thread's statements: its layout copies and the box's detail record.
    db::Query *Q_Layout_Ordem = nullptr;
    db::Query *Q_Layout = nullptr;
    const db::Query *Q_DetalhesProduto = nullptr;
};

// The box label job (one copy per `copias`, printed straight to the port under the print lock).
// Throws trumo::Error when it cannot be filled (detail record not open, no validity or
// production date, a database failure while choosing the layout, …).
TEtiqueta MontaEtiquetaCaixa(int copias, const QString &numeroCaixa, const TDadosEtiquetaCaixa &dados);

enum class ResultadoEtiquetaCaixa {
    SemEtiqueta, // the box has no product code: no label
    Enviada, // the job runs on its own; nobody waits for it
    Preparada, // the job is filled (PreparaEtiquetaCaixa)
    FalhaPreparacao, // the job could not be filled: the cycle records ERROR_9992
};
// Fills the box label job into *etiqueta: Preparada, SemEtiqueta, or FalhaPreparacao with the
// failure's text in *motivo. A database failure that lost the session is not a preparation
// failure: it is thrown (the box's registration cannot go on either).
ResultadoEtiquetaCaixa PreparaEtiquetaCaixa(int copias, const QString &numeroCaixa, const TDadosEtiquetaCaixa &dados,
    TEtiqueta *etiqueta, QString *motivo = nullptr);
// Fills and submits the box label job and returns at once (a label nobody keeps account of: the
// station's cycle hands its labels to the owed-label ledger instead). On FalhaPreparacao
// *motivo holds the failure's text.
ResultadoEtiquetaCaixa ImprimeEtiqueta(
    int copias, const QString &numeroCaixa, const TDadosEtiquetaCaixa &dados, QString *motivo = nullptr);

// Lets a stop request cut short the reading thread's wait for an error label.
class EsperaEtiqueta
{
public:
    // Any thread: wakes the current wait now and keeps later ones from waiting.
    void interromper();
    void rearmar();
    bool interrompida() const;

private:
    friend bool ImpressaoErro(int, const QString &, double, const QString &, const QVariant &, EsperaEtiqueta *);
    void vincula(const ConclusaoEtiquetaPtr &conclusao);

    mutable QMutex m_mutex;
    ConclusaoEtiquetaPtr m_atual;
    bool m_interrompida = false;
};

// The error label's job record (see ImpressaoErro).
TEtiqueta MontaEtiquetaErro(
    int copias, const QString &identificador, double idioma, const QString &portaImpressora1, double idLayoutErro);

// The error label of a rejected box: a spooler job (no print lock) with the line's error layout,
// the station record's identifier as its box number, the session's company and the language
// (14 when 0), printed to the workstation's first port (trimmed). Waits until the job has ended,
// looking every 100 ms; a stop request (espera, or an interruption request of the calling
// thread) ends the wait early while the job goes on. True when the job ran; false when it could
// not be filled or submitted.
bool ImpressaoErro(int copias, const QString &identificador, double idioma, const QString &portaImpressora1,
    const QVariant &idLayoutErro, EsperaEtiqueta *espera = nullptr);

// The validity date of a box label, from the detail record as the order resolution computes it;
// null when there is none.
QVariant ValidadeEtiqueta(
    const db::Query &detalhes, const QDateTime &p_data, const QString &Operacao, const QString &Origem);

// The box label job of a registered box, rebuilt from its stock entry (the latest one of that box
// number not reversed), for layout idLayout. Throws trumo::Error("Caixa N não encontrada") when
// there is none.
TEtiqueta EtiquetaCaixaRegistrada(const QString &numeroCaixa, double idLayout, const QString &alias);

// The same for the stock entry idLoteEntrada, with layout idLayout or, when that is null, the
// layout BuscaLayout chooses for the box now (its stock entry standing in for the cycle's detail
// record). Throws trumo::Error when the stock entry does not exist.
TEtiqueta EtiquetaDaEntrada(double idLoteEntrada, const QVariant &idLayout, const QString &alias);

// The label job a preview of layout idLayout for "box" caixa stands for: the box label of the
// registered box of that number, else the error label of the station record of that identifier.
// Throws trumo::Error when neither exists.
TEtiqueta EtiquetaParaPrevia(double idLayout, const QString &caixa, const QString &alias);

} // namespace labels
