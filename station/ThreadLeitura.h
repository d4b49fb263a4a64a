#pragma once

#include "Caixa.h"
#include "ConexaoOPC.h"
#include "Errors.h"
#include "ImpressaoEstacao.h"
#include "LeituraSerial.h"
#include "LogEsteira.h"
#include "LoteSeparacao.h"
#include "MonitorEsteira.h"
#include "Query.h"
#include "StationContext.h"
#include "StationDevices.h"
#include "TransacaoCaixa.h"

#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <atomic>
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

// How the set-up of a thread's devices went (user-interface thread).
struct TCriacaoThread
{
    bool iniciar = true; // false: the start is refused (its warning shown) and no thread runs
    bool pararEstacao = false; // the station stops at once
    bool erro = false; // a device failed its set-up: no automatic restart
};

// The reading thread of a running station. It knows no window: its constructor runs on the
// user-interface thread and takes everything the thread needs (the station context, the devices,
// the monitor its lines go to); afterwards the thread reaches the devices only through
// StationDevices, and reports only through its signals (which reach the station queued and in
// order) and its monitor. Every statement runs on the session db::Connections gives the thread.
class TThreadLeitura : public QThread
{
    Q_OBJECT
public:
    // The monitor takes the thread's lines on the thread; the thread's log file keeps each line as
    // the monitor kept it (none while it is off, and none without a monitor).
    TThreadLeitura(StationContext contexto, StationDevices &dispositivos, std::shared_ptr<MonitorEsteira> monitor = {});
    ~TThreadLeitura() override;

    // Order and product resolution (OrdemProducao.cpp).
    // The box's order, item and detail record (limits, dates, validity, tares, piece control);
    // the refusal when the product has no open order or its item was concluded.
    std::optional<station::TRejeicao> BuscaDetalhesProduto(const QString &codigo);
    // Selects the candidate orders of the product on the box's line (a reprocess line keeps the
    // previous box's).
    void BuscaOrdemProducao(const QString &codigo);
    void CalculaDatas();
    void CalculaTara();
    void VerificaQuantidadeProduzida();
    double SugerePesoPadrao(const QString &codigo);
    // Warehouse of the order resolved for the current box (0 when none). When neither the process
    // nor the line names a warehouse, the box takes this one, read after the resolution: the
    // order query is then the current box's, also for the first box of a station.
    qint64 AlmoxarifadoOrdem() const;

    void ZeraVariaveisThread();
    // The thread's statements, made from their constant texts; dropped when the cycle ends.
    void CriaQueries();
    void LiberaQueries();

    const StationContext &contexto() const { return m_contexto; }

    // Status.
    QString vEsteira;
    int vImprimiEtiquetaErro = 0;
    QVariant utiliza_rendimento;
    double idioma = 0;

    // The box in hand.
    station::TCaixa caixa;

    // The thread's statements, named as the host's forms name them.
    std::unique_ptr<db::Query> Q_DetalhesProduto;
    std::unique_ptr<db::Query> Q_OrdemProducao;
    std::unique_ptr<db::Query> Q_Prioridade_OP;
    std::unique_ptr<db::Query> Q_OrdemProducaoDefault;
    std::unique_ptr<db::Query> Q_InsereLoteEntrada;
    std::unique_ptr<db::Query> Q_Tara;
    // The box's pre-label by number and by "Aplipack" code, and whether a station registered it.
    std::unique_ptr<db::Query> Q_PreEtiquetaCaixa;
    std::unique_ptr<db::Query> Q_PreEtiquetaAlfa;
    std::unique_ptr<db::Query> Q_CaixaUtilizada;
    // The pre-label lookup of a serial label (ResolveEtiquetaSerial).
    std::unique_ptr<db::Query> Q_PreEtiquetaLeitor;
    // The next stock-entry and station-record ids; whether a stock entry reached the database.
    std::unique_ptr<db::Query> Q_SqLoteEntrada;
    std::unique_ptr<db::Query> Q_SqProducaoAutomatica;
    std::unique_ptr<db::Query> Q_EntradaGravada;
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
    // The layout of a box label: the order item's, else the product material's.
    std::unique_ptr<db::Query> Q_Layout_Ordem;
    std::unique_ptr<db::Query> Q_Layout;
    // The company parameters, reread for the current start-of-day hour and server time.
    std::unique_ptr<db::Query> Q_Parametros;

    // The controller tags of a PLC line ("Asuan").
    QString TagServer, TagIdent, TagRead, TagWrite;

    // The cycle (Ciclo.cpp).
    // Creation, on the user-interface thread: the line's devices (controller socket, serial
    // reader and scale, or the PLC's tags).
    TCriacaoThread VerificarPerifericos();
    // Releases the thread's own devices at a stop (user-interface thread); the station releases
    // its controller connections itself.
    void DesconectarThread();
    // The stop's "0" to a PLC's station flag (user-interface thread).
    void EscreveParadaOPC();
    // Asks the thread to end and wakes its waits.
    void Termina();
    // The read stage of one box, by the line's kind: its reading string (empty: no box) and the
    // refusal of a box read that cannot be taken. The device's message and its connection are
    // the box's as soon as they are taken.
    struct LeituraCaixa
    {
        QString texto;
        station::TRejeicao recusa;
    };
    LeituraCaixa GetValue();
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();
    void EscreveFlagOPC(const QString &valor);
    // The box checks in the cycle's order; the first rejection wins.
    void VerificaCaixa();
    // The monitor log file written when the cycle ended.
    const QString &arquivoLog() const { return m_arquivoLog; }

signals:
    // The cycle's status text.
    void status(const QString &texto);
    // A thread starts: the monitor is cleared.
    void limpaMonitor();
    // The database was lost, and found again.
    void bancoIndisponivel(const QString &motivo);
    void bancoDisponivel();
    // A device cannot be used (an empty text: it can again).
    void alertaDispositivo(const QString &chave, const QString &alerta);
    // A box was recorded: the grid is out of date.
    void caixaConcluida();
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

    // The checks that read the database or the station context, and write nothing; the others are
    // plain functions over the box (Caixa.h).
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
    // The separation lot's step (LoteSeparacao.h): opens the box's transaction and writes the
    // lot; its refusal (a sample) keeps those writes with the refusal record.
    std::optional<station::TRejeicao> DecideLoteSeparacao();

    void AtualizaParametros();
    QDateTime AgoraServidor();
    QDate DiaProducaoAtual();
    // The company's start of the production day ("HH:MM"; empty: midnight).
    QString HoraInicioDia();
    double Empresa() const;
    QVariant CampoLinha(const QString &nome) const;
    QVariant Parametro(const QString &nome) const;
    // The company parameters of the box's own company (its line's): those the resolution opened
    // for this box when they are that company's, else read afresh.
    QSqlRecord ParametrosDaEmpresaDaCaixa();
    double ProcessoAtual() const;

    enum class Registro { Caixa, Rejeicao, Excecao, ErroEtiqueta };
    void Log(const QString &texto);
    // "200: Transação OK", or "400: " and the error, to a "Torfresma" controller.
    void Responde(const station::TRejeicao &erro);
    void SalvaLog();
    void Volta();
    // The PLC tags of an "Asuan" line at creation (user-interface thread).
    TCriacaoThread PreparaOPC();
    void GravaRegistroCriacao(const station::TRejeicao &erro);
    LeituraCaixa LeituraOPC();
    // The PLC cannot be reached: said once in the status and the monitor, then tried again after
    // m_pausaPLC; true when it is back (its flag says ready again).
    void PLCDesconectado(const QString &motivo);
    bool ReconectaPLC();
    LeituraCaixa LeituraSerialDaCaixa();
    // The box label of a registered box; on a preparation failure the box gets ERROR_9992 and
    // its record.
    void ImprimeEtiqueta(int copias, const QString &numeroCaixa);
    bool ImpressaoErro(int copias, const QString &identificador, double idioma);
    // The database's failures in a box (Ciclo.cpp): a session lost or a statement timed out.
    void FalhaDoBanco(const trumo::DatabaseError &e);
    void BancoIndisponivel(const QString &causa, const QString &porQue);
    bool Reconecta(QString *motivo, int tentativas);
    void RenovaSessoesPerdidas();
    void DesfazTransacao() noexcept;
    void RegistraCaixa();
    void ConcluiCaixaRegistrada();
    void RegistraNoBanco();
    void RejeitaCaixa();
    void GravaRegistro(Registro tipo);
    qint64 ProximoId(db::Query &sequencia, const char *campo);
    void AbreLinhaSelecionada();
    std::optional<DeviceMessage> AguardaMensagem(MessageQueue &fila, bool aplipack);
    LeituraCaixa LeituraSocket();
    // The box's line and its error-label flag (the resolve stage); its refusal when it is not one.
    std::optional<station::TRejeicao> ResolveLinhaDaCaixa(const LinhaDaEtiqueta &linha);

    std::unique_ptr<station::TLoteSeparacao> m_lote;
    std::unique_ptr<TLogEsteira> m_arquivo;
    QString m_arquivoLog;
    // The box in hand's transaction and what it keeps.
    station::TransacaoCaixa m_transacaoCaixa;
    // The box in hand was registered (committed); its controller was answered.
    bool m_respondida = false;
    // The stock entry of a registration being committed: a session lost meanwhile leaves it
    // unknown whether the commit got through.
    qint64 m_entradaIncerta = 0;
    // The last controller message consumed; it outlives the thread through TFimThread.
    QString vControleValor;

    // What the serial path borrows from the thread while it reads a box.
    CicloLeitura CicloSerial();

    // The serial reader and scale of a serial line; the PLC tags of an "Asuan" line (shared
    // with the flag writes queued to the window, which may run after the thread is gone).
    std::unique_ptr<LeituraSerial> m_serial;
    std::shared_ptr<opc::TConexaoOPC> m_opc;
    std::shared_ptr<std::atomic<TThreadLeitura *>> m_donoMonitor
        = std::make_shared<std::atomic<TThreadLeitura *>>(this);
    int m_pausaOPC = 0; // back-off after a failed poll, ms
    int m_pausaPLC = 0; // while the PLC cannot be reached: the pause before the next attempt, ms
    // Why the PLC did not answer at creation (set on the user-interface thread before the start):
    // the first poll begins as "desconectado".
    QString m_plcAusenteNaCriacao;
    // Lets a stop cut short the wait for an error label.
    labels::EsperaEtiqueta m_esperaEtiqueta;

    StationDevices *const m_dispositivos;
    const std::shared_ptr<MonitorEsteira> m_monitor;
    StationContext m_contexto;
    int m_escopos = 0;
    QDateTime m_agoraServidor;
    QDate m_diaProducao;
    bool m_parametrosAtuais = false;
    bool m_parametrosNaCaixa = false; // Q_Parametros was opened for the box in hand
    std::unique_ptr<db::Query> m_parametrosCaixa;
};
