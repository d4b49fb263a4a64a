#include "ThreadLeitura.h"

namespace {

// The window's statements the thread copies, in the order the copies are made.
struct CopiaQuery
{
    std::unique_ptr<db::Query> TThreadLeitura::*copia;
    db::Query TF_ProducaoAutomatizada::*original;
};

const CopiaQuery kCopias[] = {
    {&TThreadLeitura::Q_Balanca, &TF_ProducaoAutomatizada::Q_Balanca},
    {&TThreadLeitura::Q_ListaBalanca, &TF_ProducaoAutomatizada::Q_ListaBalanca},
    {&TThreadLeitura::Q_DetalhesProduto, &TF_ProducaoAutomatizada::Q_DetalhesProduto},
    {&TThreadLeitura::Q_OrdemProducao, &TF_ProducaoAutomatizada::Q_OrdemProducao},
    {&TThreadLeitura::Q_Prioridade_OP, &TF_ProducaoAutomatizada::Q_Prioridade_OP},
    {&TThreadLeitura::Q_OrdemProducaoDefault, &TF_ProducaoAutomatizada::Q_OrdemProducaoDefault},
    {&TThreadLeitura::Q_InsereLoteEntrada, &TF_ProducaoAutomatizada::Q_InsereLoteEntrada},
    {&TThreadLeitura::Q_Tara, &TF_ProducaoAutomatizada::Q_Tara},
    {&TThreadLeitura::Q_Aux, &TF_ProducaoAutomatizada::Q_Aux},
    {&TThreadLeitura::Q_InsereProducao_Automatica, &TF_ProducaoAutomatizada::Q_InsereProducao_Automatica},
    {&TThreadLeitura::Q_Layout_Ordem, &TF_ProducaoAutomatizada::Q_Layout_Ordem},
    {&TThreadLeitura::Q_Layout, &TF_ProducaoAutomatizada::Q_Layout},
    {&TThreadLeitura::Q_LinhaProducao, &TF_ProducaoAutomatizada::Q_LinhaProducao},
    {&TThreadLeitura::Q_ValidarEtiqueta, &TF_ProducaoAutomatizada::Q_ValidarEtiqueta},
    {&TThreadLeitura::Q_DestinoOP, &TF_ProducaoAutomatizada::Q_DestinoOP},
    {&TThreadLeitura::Q_LoteSeparacao, &TF_ProducaoAutomatizada::Q_LoteSeparacao},
    {&TThreadLeitura::Q_PreEtiquetaQtdAmostra, &TF_ProducaoAutomatizada::Q_PreEtiquetaQtdAmostra},
    {&TThreadLeitura::Q_InsereLoteSeparacao, &TF_ProducaoAutomatizada::Q_InsereLoteSeparacao},
    {&TThreadLeitura::Q_PreEtiqueta, &TF_ProducaoAutomatizada::Q_PreEtiqueta},
    {&TThreadLeitura::Q_AlteraPreEtiqueta, &TF_ProducaoAutomatizada::Q_AlteraPreEtiqueta},
    {&TThreadLeitura::Q_BuscaOPAtiva, &TF_ProducaoAutomatizada::Q_BuscaOPAtiva},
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

// Runs on the user-interface thread: everything read from the window is read here.
TThreadLeitura::TThreadLeitura(TF_ProducaoAutomatizada *janela, QLineEdit *edit)
    : m_janela(janela), m_contexto(janela->contexto())
{
    FEdit = edit ? edit : janela->edtprogresso;
    vEsteira = m_contexto.linha.value(QStringLiteral("fornecedor_esteira_automat")).toString();
    // A line without the flag prints no error labels.
    vImprimiEtiquetaErro = m_contexto.linha.value(QStringLiteral("imprime_etiqueta_erro")).toInt();
    for (const CopiaQuery &c : kCopias) {
        const db::Query &original = janela->*c.original;
        m_copias.push_back({original.alias(), original.sql()});
    }
    m_parametros = {janela->Q_Parametros.alias(), janela->Q_Parametros.sql()};
    CriaQueries();
}

TThreadLeitura::~TThreadLeitura()
{
    LiberaQueries();
}

void TThreadLeitura::CriaQueries()
{
    for (size_t i = 0; i < std::size(kCopias); ++i) {
        auto q = std::make_unique<db::Query>(m_copias[i].alias);
        q->setSql(m_copias[i].sql);
        this->*kCopias[i].copia = std::move(q);
    }
    Q_Parametros = std::make_unique<db::Query>(m_parametros.alias);
    Q_Parametros->setSql(m_parametros.sql);
}

// On the original platform the window owned the copies and they died with it; here the thread
// owns them and frees them on its own thread, before its database session closes.
void TThreadLeitura::LiberaQueries()
{
    for (const CopiaQuery &c : kCopias)
        (this->*c.copia).reset();
    Q_Parametros.reset();
}

void TThreadLeitura::ZeraVariaveisThread()
{
    if (m_janela) {
        m_janela->vRetornoComPortLeitor.clear();
        m_janela->vRetornoComPortBalanca.clear();
    }
    vERRO.clear();
    FCodigoProduto.clear();
    FNumeroCaixa.clear();
    FTemperatura.clear();
    FTipoLinha.clear();
    FPecas.clear();
    FPeso.clear();
    FPesoUN.clear();
    FSequencialProduto.clear();
    FRetorno.clear();
    numero_op.clear();
    data_producao = QVariant();
    data_Validade = QVariant();
    data_abate = QVariant();
    vIdLoteEntrada = 0;
    vPesoPadraoReal = 0;
    vIdProcesso = 0;
}
