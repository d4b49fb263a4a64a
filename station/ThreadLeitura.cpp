#include "ThreadLeitura.h"

#include "CicloStatements.h"
#include "LoteSeparacaoStatements.h"
#include "OrdemProducaoStatements.h"
#include "RegistroStatements.h"
#include "Rotinas.h"
#include "StationStatements.h"

namespace {

// The thread's statements and their texts, in the order they are made.
struct Instrucao
{
    std::unique_ptr<db::Query> TThreadLeitura::*query;
    const char *sql;
};

const Instrucao kInstrucoes[] = {
    {&TThreadLeitura::Q_InsereLoteEntrada, station::sql::Q_InsereLoteEntrada},
    {&TThreadLeitura::Q_PreEtiquetaCaixa, station::sql::Q_PreEtiquetaCaixa},
    {&TThreadLeitura::Q_PreEtiquetaAlfa, station::sql::Q_PreEtiquetaAlfa},
    {&TThreadLeitura::Q_CaixaUtilizada, station::sql::Q_CaixaUtilizada},
    {&TThreadLeitura::Q_PreEtiquetaLeitor, station::sql::PreEtiquetaLeitor},
    {&TThreadLeitura::Q_SqLoteEntrada, station::sql::SqLoteEntrada},
    {&TThreadLeitura::Q_SqProducaoAutomatica, station::sql::SqProducaoAutomatica},
    {&TThreadLeitura::Q_EntradaGravada, station::sql::EntradaGravada},
    {&TThreadLeitura::Q_InsereProducao_Automatica, station::sql::Q_InsereProducao_Automatica},
    {&TThreadLeitura::Q_LinhaProducao, station::sql::Q_LinhaProducao},
    {&TThreadLeitura::Q_ValidarEtiqueta, station::sql::Q_ValidarEtiqueta},
    {&TThreadLeitura::Q_DestinoOP, station::sql::Q_DestinoOP},
    {&TThreadLeitura::Q_LoteSeparacao, station::sql::Q_LoteSeparacao},
    {&TThreadLeitura::Q_PreEtiquetaQtdAmostra, station::sql::Q_PreEtiquetaQtdAmostra},
    {&TThreadLeitura::Q_InsereLoteSeparacao, station::sql::Q_InsereLoteSeparacao},
    {&TThreadLeitura::Q_PreEtiqueta, station::sql::Q_PreEtiqueta},
    {&TThreadLeitura::Q_AlteraPreEtiqueta, station::sql::Q_AlteraPreEtiqueta},
    {&TThreadLeitura::Q_BuscaOPAtiva, station::sql::Q_BuscaOPAtiva},
};

} // namespace

// Runs on the user-interface thread: everything the thread takes from the station is taken here.
TThreadLeitura::TThreadLeitura(StationContext contexto, StationDevices &dispositivos, Monitor monitor)
    : m_dispositivos(&dispositivos), m_monitor(std::move(monitor)), m_contexto(std::move(contexto))
{
    const QVariant rendimento = trumo::LeConfiguracao(QStringLiteral("utiliza_rendimento"));
    utiliza_rendimento = rendimento.isNull() ? QVariant(0) : rendimento;
    m_linha = station::CriaLinha(m_contexto);
    // A line without the flag prints no error labels.
    caixa.vImprimiEtiquetaErro = m_contexto.linha.value(QStringLiteral("imprime_etiqueta_erro")).toInt();
    vControleValor = m_contexto.vControleValor;
    CriaQueries();
}

TThreadLeitura::~TThreadLeitura()
{
    // Deleted on its finished() signal, it may still be running that signal's slots: its members
    // go once it is done.
    wait();
    LiberaQueries();
    m_linha.reset();
}

void TThreadLeitura::CriaQueries()
{
    for (const Instrucao &i : kInstrucoes) {
        auto q = std::make_unique<db::Query>();
        q->setSql(QString::fromUtf8(i.sql));
        this->*i.query = std::move(q);
    }
    m_resolucao = std::make_unique<station::ResolucaoOrdem>(m_contexto, *Q_LinhaProducao);
    m_lote = std::make_unique<station::TLoteSeparacao>(*Q_DestinoOP, *Q_LoteSeparacao, *Q_PreEtiquetaQtdAmostra,
        *Q_InsereLoteSeparacao, *Q_PreEtiqueta, *Q_AlteraPreEtiqueta, *Q_BuscaOPAtiva);
}

QStringList TThreadLeitura::textos() const
{
    QStringList t;
    for (const Instrucao &i : kInstrucoes) {
        if (const auto &q = this->*i.query)
            t << q->sql();
    }
    if (m_resolucao)
        t << m_resolucao->textos();
    return t;
}

// The statements belong to the thread's session: they are dropped on the thread, before that
// session closes.
void TThreadLeitura::LiberaQueries()
{
    m_transacaoCaixa.desfaz();
    m_lote.reset();
    m_resolucao.reset();
    for (const Instrucao &i : kInstrucoes)
        (this->*i.query).reset();
}

void TThreadLeitura::ZeraVariaveisThread()
{
    caixa = caixa.proxima();
    m_respondida = false;
    m_linha->novaCaixa();
    if (m_resolucao)
        m_resolucao->novaCaixa();
}
