#include "ThreadLeitura.h"

#include "CicloStatements.h"
#include "EtiquetaStatements.h"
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
    {&TThreadLeitura::Q_DetalhesProduto, station::sql::Q_DetalhesProduto},
    {&TThreadLeitura::Q_OrdemProducao, station::sql::Q_OrdemProducao},
    {&TThreadLeitura::Q_Prioridade_OP, station::sql::Q_Prioridade_OP},
    {&TThreadLeitura::Q_OrdemProducaoDefault, station::sql::Q_OrdemProducaoDefault},
    {&TThreadLeitura::Q_InsereLoteEntrada, station::sql::Q_InsereLoteEntrada},
    {&TThreadLeitura::Q_Tara, station::sql::Q_Tara},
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
    {&TThreadLeitura::Q_Layout_Ordem, labels::sql::Q_Layout_Ordem},
    {&TThreadLeitura::Q_Layout, labels::sql::Q_Layout},
    {&TThreadLeitura::Q_Parametros, station::sql::Q_Parametros},
};

} // namespace

QString OrigemProcesso(const QString &tipoProcesso, const QString &origemAnterior)
{
    if (tipoProcesso == QLatin1String("D"))
        return QStringLiteral("P");
    for (const char *propria : {"E", "M", "I", "T"}) {
        if (tipoProcesso == QLatin1String(propria))
            return tipoProcesso;
    }
    return origemAnterior;
}

// Runs on the user-interface thread: everything the thread takes from the station is taken here.
TThreadLeitura::TThreadLeitura(
    StationContext contexto, StationDevices &dispositivos, std::shared_ptr<MonitorEsteira> monitor)
    : m_dispositivos(&dispositivos), m_monitor(std::move(monitor)), m_contexto(std::move(contexto))
{
    const QVariant rendimento = trumo::LeConfiguracao(QStringLiteral("utiliza_rendimento"));
    utiliza_rendimento = rendimento.isNull() ? QVariant(0) : rendimento;
    vEsteira = m_contexto.linha.value(QStringLiteral("fornecedor_esteira_automat")).toString();
    // A line without the flag prints no error labels.
    vImprimiEtiquetaErro = m_contexto.linha.value(QStringLiteral("imprime_etiqueta_erro")).toInt();
    vControleValor = m_contexto.vControleValor;
    CriaQueries();
}

TThreadLeitura::~TThreadLeitura()
{
    // Deleted on its finished() signal, it may still be running that signal's slots: its members
    // go once it is done.
    wait();
    m_donoMonitor->store(nullptr);
    LiberaQueries();
    if (m_opc)
        m_opc->DesconectarThread();
}

void TThreadLeitura::CriaQueries()
{
    for (const Instrucao &i : kInstrucoes) {
        auto q = std::make_unique<db::Query>();
        q->setSql(QString::fromUtf8(i.sql));
        this->*i.query = std::move(q);
    }
    m_lote = std::make_unique<station::TLoteSeparacao>(*Q_DestinoOP, *Q_LoteSeparacao, *Q_PreEtiquetaQtdAmostra,
        *Q_InsereLoteSeparacao, *Q_PreEtiqueta, *Q_AlteraPreEtiqueta, *Q_BuscaOPAtiva);
}

// The statements belong to the thread's session: they are dropped on the thread, before that
// session closes.
void TThreadLeitura::LiberaQueries()
{
    m_transacaoCaixa.desfaz();
    m_lote.reset();
    m_parametrosCaixa.reset();
    for (const Instrucao &i : kInstrucoes)
        (this->*i.query).reset();
}

void TThreadLeitura::ZeraVariaveisThread()
{
    caixa = caixa.proxima();
    m_respondida = false;
    if (m_serial)
        m_serial->ZeraLeituras();
    m_parametrosNaCaixa = false;
}
