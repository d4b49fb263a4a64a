#pragma once

#include "Caixa.h"
#include "LoteSeparacao.h"
#include "ProducaoAutomatizada.h"
#include "Query.h"
#include "StationDevices.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The start of the production day: before hora_inicio_dia ("HH:MM") the boxes still belong to
// the previous day. No start hour: the server's date.
QDate DiaProducao(const QString &horaInicioDia, const QString &horaTransacao, const QDate &dataServidor);

// The origin of a box's stock entry from its line's process type: D gives P; E, M, I and T give
// themselves; anything else keeps the previous origin.
QString OrigemProcesso(const QString &tipoProcesso, const QString &origemAnterior);

// How a reading thread ended, handed to the window when it is over (never a shared flag).
struct TFimThread
{
    bool vErroThread = false; // an exception ended the cycle
    QString vControleValor; // the last controller message consumed, for the next thread
};
Q_DECLARE_METATYPE(TFimThread)

// The reading thread of a running station. Its constructor runs on the user-interface thread
// and takes from the window everything the thread needs (the station context); afterwards the
// thread reaches the devices only through StationDevices and the window only through queued
// notifications. Every statement runs on the session db::Connections gives the thread.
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
    // The thread's statements, made from their constant texts; dropped when the cycle ends.
    void CriaQueries();
    void LiberaQueries();

    const StationContext &contexto() const { return m_contexto; }

    // Status.
    QPointer<QLineEdit> FEdit;
    QString vEsteira;
    int vImprimiEtiquetaErro = 0;
    std::atomic<bool> pesagemAtiva {false};
    QVariant utiliza_rendimento;
    double idioma = 0;
    bool vHabilitado_UE = false;

    // The box in hand.
    station::TCaixa caixa;

    // The thread's statements, named as the host's forms name them.
    std::unique_ptr<db::Query> Q_DetalhesProduto;
    std::unique_ptr<db::Query> Q_OrdemProducao;
    std::unique_ptr<db::Query> Q_Prioridade_OP;
    std::unique_ptr<db::Query> Q_OrdemProducaoDefault;
    std::unique_ptr<db::Query> Q_InsereLoteEntrada;
    std::unique_ptr<db::Query> Q_Tara;
    std::unique_ptr<db::Query> Q_Aux;
    std::unique_ptr<db::Query> Q_InsereProducao_Automatica;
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
    // The box checks in the cycle's order; the first rejection wins.
    void VerificaCaixa();
    // The monitor log file written when the cycle ended.
    const QString &arquivoLog() const { return m_arquivoLog; }

signals:
    // The cycle is over (devices released, log written): how it ended.
    void encerrada(const TFimThread &fim);

protected:
    void run() override;

private:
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

    using Verificacao = std::optional<station::TRejeicao> (TThreadLeitura::*)();
    static const Verificacao kVerificacoes[];

    // The checks that read the database or the station context; the others are plain functions
    // over the box (Caixa.h).
    std::optional<station::TRejeicao> ChecaCodigoProduto();
    std::optional<station::TRejeicao> ChecaSerial();
    std::optional<station::TRejeicao> ChecaCaixaUtilizada();
    std::optional<station::TRejeicao> ChecaPreEtiqueta();
    std::optional<station::TRejeicao> ChecaLinha();
    std::optional<station::TRejeicao> ChecaAmostra();
    std::optional<station::TRejeicao> ChecaPeso();
    std::optional<station::TRejeicao> ChecaPecas();
    std::optional<station::TRejeicao> ChecaProcessoEAlmoxarifado();
    std::optional<station::TRejeicao> ChecaOrdem();
    std::optional<station::TRejeicao> ChecaLimitesPecas();
    std::optional<station::TRejeicao> ChecaPesoLiquido();
    std::optional<station::TRejeicao> ChecaRastreabilidade();
    std::optional<station::TRejeicao> ChecaLoteSeparacao();

    void AtualizaParametros();
    QDateTime AgoraServidor();
    QDate DiaProducaoAtual();
    double Empresa() const;
    QVariant CampoLinha(const QString &nome) const;
    QVariant Parametro(const QString &nome) const;
    // The company parameters of the box's own company (its line's): those the resolution opened
    // for this box when they are that company's, else read afresh.
    QSqlRecord ParametrosDaEmpresaDaCaixa();
    double ProcessoAtual() const;

    enum class Registro { Caixa, Rejeicao, Excecao };
    void NaJanela(std::function<void(TF_ProducaoAutomatizada &)> f);
    void Log(const QString &texto);
    void Responde();
    void SalvaLog();
    void RegistraCaixa();
    void RejeitaCaixa();
    void GravaRegistro(Registro tipo);
    double ProximoId(const char *sql, const char *campo);
    void AbreLinhaDaCaixa();
    std::optional<DeviceMessage> AguardaMensagem(MessageQueue &fila, bool aplipack);
    QString LeituraSocket();

    std::unique_ptr<station::TLoteSeparacao> m_lote;
    QStringList m_log;
    QString m_arquivoLog;
    // The last controller message consumed; it outlives the thread through TFimThread.
    QString vControleValor;

    QPointer<TF_ProducaoAutomatizada> m_janela;
    StationDevices *const m_dispositivos;
    StationContext m_contexto;
    int m_escopos = 0;
    QDateTime m_agoraServidor;
    QDate m_diaProducao;
    bool m_parametrosAtuais = false;
    bool m_parametrosNaCaixa = false; // Q_Parametros was opened for the box in hand
    std::unique_ptr<db::Query> m_parametrosCaixa;
};
