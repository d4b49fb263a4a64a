#pragma once

#include "LoteSeparacao.h"
#include "ProducaoAutomatizada.h"
#include "Query.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The start of the production day: before hora_inicio_dia ("HH:MM") the boxes still belong to
// the previous day. No start hour: the server's date.
QDate DiaProducao(const QString &horaInicioDia, const QString &horaTransacao, const QDate &dataServidor);

// The origin of a box's stock entry from its line's process type: D gives P; E, M, I and T give
// themselves; anything else keeps the previous origin.
QString OrigemProcesso(const QString &tipoProcesso, const QString &origemAnterior);

// The reading thread of a running station. Its constructor runs on the user-interface thread
// and takes from the window everything the thread needs; afterwards the thread only touches the
// window's thread-safe mailboxes. Every statement runs through the thread's own copies, on the
// session that db::Connections gives the calling thread.
class TThreadLeitura : public QThread
{
    Q_OBJECT
public:
    explicit TThreadLeitura(TF_ProducaoAutomatizada *janela, QLineEdit *edit = nullptr);
    ~TThreadLeitura() override;

    // Order and product resolution (OrdemProducao.cpp).
    void BuscaDetalhesProduto(const QString &codigo);
    void BuscaOrdemProducao(const QString &codigo);
    void CalculaDatas();
    void CalculaTara();
    void VerificaQuantidadeProduzida();
    double SugerePesoPadrao(const QString &codigo);
    // Warehouse of the order resolved for the current box (0 when none). When neither the process
    // nor the line names a warehouse, the box takes this one, read after the resolution: the
    // order query is then the current box's, also for the first box of a station.
    double AlmoxarifadoOrdem() const;

    void ZeraVariaveisThread();
    void CriaQueries();
    void LiberaQueries();

    const StationContext &contexto() const { return m_contexto; }

    // Status.
    QPointer<QLineEdit> FEdit;
    QString vEsteira;
    int vImprimiEtiquetaErro = 0;
    QString vERRO;
    std::atomic<bool> pesagemAtiva {false};

    // The reading string of the box and its parts.
    QString FRetorno;
    QString FCodigoProduto;
    QString FNumeroCaixa;
    QString FTemperatura;
    QString FTipoLinha;
    QString FPecas;
    QString FPeso;
    QString FPesoUN;

    // The box.
    double Peso_Gravar = 0;
    double vPesoPadraoReal = 0;
    double pesopadraoMinimo = 0;
    double pesopadraoMaximo = 0;
    int vLinhaProducao = 0;
    QString Operacao;
    QString v_origem;
    QString Origem;
    double codigo_almoxarifado = 0;
    bool producao = false;
    bool reprocessa = false;
    bool reimpressao = false;
    QVariant utiliza_rendimento;
    double vIdLoteEntrada = 0;
    double idioma = 0;

    // Order and product of the box.
    QString numero_op;
    double vIdProcesso = 0;
    double idioma_padrao = 0;
    QString FSequencialProduto;
    double parametro_lote = 0;
    QString numero_lote;
    double peso_minimo = 0;
    double peso_maximo = 0;
    double peca_minima = 0;
    double peca_maxima = 0;
    QVariant data_producao; // QDateTime or null
    QVariant data_abate;
    QVariant data_impressa;
    QDateTime p_data;
    QVariant data_Validade;
    QString sexo;
    bool utilizaControlePC = false;

    // Tares (kg).
    double vUtilizaEmbalagemPlastica = 0;
    double peso_embalagem_externa = 0;
    double tara_embalagem = 0;
    double peso_embalagem_agregado = 0;
    double taraAgregada = 0;
    double p_pesoCarretilha = 0;
    double p_pesoGancheira = 0;
    double p_tara = 0;

    // Copies of the window's statements, named as the window's.
    std::unique_ptr<db::Query> Q_Balanca;
    std::unique_ptr<db::Query> Q_ListaBalanca;
    std::unique_ptr<db::Query> Q_DetalhesProduto;
    std::unique_ptr<db::Query> Q_OrdemProducao;
    std::unique_ptr<db::Query> Q_Prioridade_OP;
    std::unique_ptr<db::Query> Q_OrdemProducaoDefault;
    std::unique_ptr<db::Query> Q_InsereLoteEntrada;
    std::unique_ptr<db::Query> Q_Tara;
    std::unique_ptr<db::Query> Q_Aux;
    std::unique_ptr<db::Query> Q_InsereProducao_Automatica;
    std::unique_ptr<db::Query> Q_Layout_Ordem;
    std::unique_ptr<db::Query> Q_Layout;
    std::unique_ptr<db::Query> Q_LinhaProducao;
    std::unique_ptr<db::Query> Q_ValidarEtiqueta;
    std::unique_ptr<db::Query> Q_DestinoOP;
    std::unique_ptr<db::Query> Q_LoteSeparacao;
    std::unique_ptr<db::Query> Q_PreEtiquetaQtdAmostra;
    std::unique_ptr<db::Query> Q_InsereLoteSeparacao;
    std::unique_ptr<db::Query> Q_PreEtiqueta;
    std::unique_ptr<db::Query> Q_AlteraPreEtiqueta;
    std::unique_ptr<db::Query> Q_BuscaOPAtiva;
    // The company parameters, reread for the current start-of-day hour and server time.
    std::unique_ptr<db::Query> Q_Parametros;

    // The cycle (Ciclo.cpp).
    // Creation, on the user-interface thread: the line controller's devices; false when the
    // start is refused (the warning has been shown).
    bool VerificarPerifericos();
    // Releases the devices at a stop (user-interface thread).
    void DesconectarThread();
    // Asks the thread to end and wakes its waits.
    void Termina();
    QString GetValue();
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();
    // The monitor log file written when the cycle ended.
    const QString &arquivoLog() const { return m_arquivoLog; }

    QString v_especieMovimento;
    bool vHabilitado_UE = false;

protected:
    void run() override;

private:
    struct Copia
    {
        QString alias;
        QString sql;
    };

    // The server clock and the production day are read once per resolution, so that every
    // step sees the same time; outside a resolution each step reads them afresh.
    class Escopo
    {
    public:
        explicit Escopo(TThreadLeitura &t);
        ~Escopo();
        Escopo(const Escopo &) = delete;
        Escopo &operator=(const Escopo &) = delete;

    private:
        TThreadLeitura &m_t;
    };

    void ZeraResolucao();
    void AtualizaParametros();
    QDateTime AgoraServidor();
    QDate DiaProducaoAtual();
    double Empresa() const;
    QVariant CampoLinha(const QString &nome) const;
    QVariant Parametro(const QString &nome) const;
    double ProcessoAtual() const;

    enum class Registro { Caixa, Rejeicao, Excecao };
    void NaJanela(std::function<void(TF_ProducaoAutomatizada &)> f);
    void Log(const QString &texto);
    void Responde();
    void SalvaLog();
    void VerificaCaixa();
    void RegistraCaixa();
    void RejeitaCaixa();
    void GravaRegistro(Registro tipo);
    double ProximoId(const char *sql, const char *campo);
    void AbreLinhaDaCaixa();
    QString AguardaMensagem(Mailbox &caixa, bool aplipack);
    QString LeituraSocket();

    std::unique_ptr<station::TLoteSeparacao> m_lote;
    QStringList m_log;
    QString m_arquivoLog;
    QVariant m_empresaPreEtiqueta;
    // The box number and the rejected box's record, for the box and error labels.
    QString m_numeroCaixa;
    QString m_idRegistroErro;

    TF_ProducaoAutomatizada *const m_janela;
    StationContext m_contexto;
    std::vector<Copia> m_copias;
    Copia m_parametros;
    int m_escopos = 0;
    QDateTime m_agoraServidor;
    QDate m_diaProducao;
    bool m_parametrosAtuais = false;
};
