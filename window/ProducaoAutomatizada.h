#pragma once

// The station window, its date editor, and the pointer to the latest window made.

#include "ContagemTurno.h"
#include "DispositivosEstacao.h"
#include "ErrorTableReport.h"
#include "MainTableModel.h"
#include "MonitorEsteira.h"
#include "Query.h"
#include "StationContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PainelEtiqueta;
class PainelResultado;
class QPrinter;
namespace labels {
class LivroEtiquetas;
}
class TF_PainelTurno;
class TF_ProducaoAutomatizada;
class TThreadLeitura;

// The most recently created station window.
extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
struct TFimThread;

// The date editor of the window: it can be empty (shown blank), like the original's.
class DateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);
    bool isEmpty() const { return date() == minimumDate(); }
    void clearDate() { setDate(minimumDate()); }
};

// The station window. It owns the line's devices (DispositivosEstacao) and the monitor
// (MonitorEsteira), lends them to each reading thread and shows what the thread and the devices
// report; it never shares a flag with the thread. Its controls and statements are its own: the
// host reaches them through Qt's object tree (their object names), tests through JanelaTeste.
class TF_ProducaoAutomatizada : public QDialog
{
    Q_OBJECT
public:
    enum class Estado { Parado, Executando };
    // What the status line says, by its colours.
    enum class EstadoStatus { Neutro, Aguardando, Pesando, Parado, Falha };

    static constexpr int kTimerThreadInterval = 1'500'000;
    // The recycle interval (ms); TRUMO_TIMER_THREAD_MS overrides it for tests and demos.
    static int timerThreadInterval();
    static void setTimerThreadInterval(int ms);

    explicit TF_ProducaoAutomatizada(QWidget *parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

    EstadoStatus estadoStatus() const;
    // The state a status text stands for (unknown texts: waiting while running) and its colours
    // (text, background).
    static EstadoStatus EstadoDoStatus(const QString &texto, bool executando);
    static std::pair<QColor, QColor> CoresStatus(EstadoStatus estado);
    Estado estado() const { return m_estado; }
    bool running() const { return m_estado == Estado::Executando; }

    static QColor corDelphi(int valor);
    static const QColor clGreen;
    static const QColor clMedGray;

    int etiquetasPendentes() const { return m_etiquetasPendentes; }
    int etiquetasAguardando() const { return m_etiquetasAguardando; }

    // The shift panel of the chosen line and date, made on first use; it refreshes with the grid.
    TF_PainelTurno *PainelTurno();
    // The station's error table on a printer, as the window prints it.
    void ImprimeTabelaErros(QPrinter &impressora);

signals:
    void gridRefreshed();
    // The number of owed labels changed (the headless host prints it).
    void etiquetasPendentesMudaram(int pendentes);
    // The live labels waiting for the printer changed.
    void etiquetasAguardandoMudou(int aguardando);
    // Every monitor line, once, as it is added (the headless host prints them).
    void linhaMonitor(const QString &linha);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Esc: closes like the title bar does, and never while the station runs.
    void reject() override;

private:
    friend class JanelaTeste;

    void FormShow();
    void Q_EmpresaAfterScroll();
    void ControlaProcesso(bool iniciar);
    void HabilitaInicio();
    void btnInicioClick();
    void btnatualizarClick();
    void btnTabelaErrosClick();
    void btnPainelTurnoClick();
    // The owed labels' list, where the operator reprints some or all.
    void btnReimprimirPendentesClick();
    void cbMonitorarClick();
    void edtprogressoChange();
    // Loads the company logo into the error table once per window.
    void ppRListErrorBeforePrint();

    // What a reading thread reports, on this thread.
    // A grid refresh asked for from any thread; requests made while one is already queued are
    // one refresh, so a fast line does not re-query the grid for every box.
    void PedeAtualizacaoGrade();
    // A status text of the cycle. A problem of the database or a device stays on the status line
    // until it is over; the cycle's text shows again then.
    void MostraStatus(const QString &texto);
    // The reading thread lost the database, and found it again.
    void MostraBancoIndisponivel(const QString &motivo);
    void BancoDisponivel();
    // A device of the line cannot be used (a port gone, a controller away or refused): the
    // status line says so until the same key is cleared (an empty text), and the monitor keeps
    // each new alert. Several devices may be missing at once; the status shows them all.
    void AlertaDispositivo(const QString &chave, const QString &alerta) { DefineAlerta(chave, alerta, true); }
    // Clears the monitor at a thread's start; the alerts still standing stay on it.
    void LimpaMonitor();
    // The end of a reading thread (its cycle is over and it has finished).
    void ExecutarDepoisThread(TThreadLeitura *encerrada, const TFimThread &fim);

    // A line of the window's own on the monitor, when monitoring is on: shown at once, after the
    // lines the reading thread left waiting.
    void Monitoragem(const QString &mensagem);
    // The status line and the start button show their Portuguese source texts in the chosen
    // language; the state (or the text's own) gives the status line its colours.
    void MostraTexto(const QString &fonte, std::optional<EstadoStatus> estado = std::nullopt);
    // Several texts at once (the standing device alerts), each shown in the chosen language.
    void MostraTextos(const QStringList &fontes, std::optional<EstadoStatus> estado = std::nullopt);
    void MostraBotao(const QString &fonte);
    // The at-a-glance panel from the rows the grid has just read.
    void AtualizaResultado(double linha);
    // A label whose layout does not exist: the monitor and the log say which box and line.
    void AvisaLayoutAusente(double idLayout, const QString &caixa, bool etiquetaErro);
    void TimerThreadTimer();
    void setPainelInicio(const QColor &cor, bool habilitado);
    void setTitleBar(bool podeFechar);
    void appendMonitor();
    void AtualizaGradePedida();
    void buildUi();
    void connectEvents();

    // The station as it stands, for a new reading thread.
    StationContext contexto();
    // A reading thread for the station as it stands (not started, devices not set up); its
    // monitor lines go to the window's monitor.
    std::unique_ptr<TThreadLeitura> NovaThreadLeitura();
    // Creates and prepares the reading thread; false (and no thread) when the start is refused.
    bool CriaThread();
    bool CriaThreadNaSessao();
    bool BancoAlcancavel();
    void IniciaThread();
    void AguardaFimDaThread();

    // The station's current reading thread (none while stopped).
    QPointer<TThreadLeitura> ThreadLeitura;

    // How the last thread ended; written on this thread only, from the thread's queued result.
    bool vErroThread = false;
    bool vReiniciaThread = false;
    // The last controller message consumed; it outlives each reading thread.
    QString vControleValor;
    int codControleConexao = 0;

    // Station context statements.
    db::Query Q_Empresa;
    db::Query Q_Parametros;
    db::Query Q_Processo;
    db::Query Q_ValidaTodasLinhasAplipack;
    db::Query Q_ParametrosProducao;
    // The error table and its report.
    db::Query Q_ListError;
    TRelatorioListaErros ppRListError;

    // Controls (named as in the original window).
    QLabel *Label1, *Label2, *Label3;
    QComboBox *DBLookupComboBox1;
    DateEdit *cxDateEdit1;
    QLineEdit *edtestacao;
    QFrame *pnInicio;
    QPushButton *btnInicio;
    QLineEdit *edtprogresso;
    QToolButton *btnatualizar, *btnTabelaErros, *btnPainelTurno;
    // The last box and the shift's counts; the last label this station printed.
    PainelResultado *pnResultado;
    PainelEtiqueta *pnEtiqueta;
    // The labels this workstation owes (registered boxes whose labels were not printed while they
    // were the box's at the printer), and the list to reprint them from.
    QLabel *lblEtiquetasPendentes;
    QPushButton *btnReimprimirPendentes;
    QTableView *cxGrid1;
    MainTableModel *MainTable;
    QFrame *pnERROR_9999, *pnERROR_0005;
    QLabel *lbERROR_9999, *lbERROR_0005, *lblTituloLegenda, *lblTituloAtalho, *Label4;
    QCheckBox *cbReiniciaThread, *cbMonitorar;
    QPlainTextEdit *mmMonitorar;
    QTimer *TimerThread;

    // The monitor's lines, from every thread; mmMonitorar shows them.
    const std::shared_ptr<MonitorEsteira> m_monitor = std::make_shared<MonitorEsteira>();
    static constexpr int kIntervaloMonitorMs = 100;
    // How long a closing window waits for the controller to take the last reply.
    static constexpr int kPrazoRespostaFinalMs = 5000;
    static constexpr int kLinhasMonitor = 5000;
    QTimer *m_timerMonitor = nullptr;
    static constexpr qint64 kIntervaloStatusMs = 50;
    QElapsedTimer m_ultimoStatus; // the cycle's last status change
    QTimer *m_timerStatus = nullptr; // changes closer than that are painted when it ends
    std::atomic<bool> m_atualizacaoPendente {false};
    static constexpr qint64 kIntervaloGradeMs = 1000;
    QElapsedTimer m_ultimaAtualizacao; // the last refresh a request made
    QTimer *m_timerGrade = nullptr; // a request too soon after the last refresh waits for it
    Estado m_estado = Estado::Parado;
    QString m_statusCiclo; // the cycle's last status text
    QString m_alertaBanco; // the database is unavailable
    QMap<QString, QString> m_alertasDispositivo; // by device: what cannot be used, and why
    // A start asked for while the previous thread is still finishing: it runs when that thread
    // has released the devices.
    bool m_inicioPendente = false;
    bool m_cliqueDaReciclagem = false; // the recycle's own Parar/Iniciar clicks are under way
    QPointer<TF_PainelTurno> m_painelTurno;
    station::ContagemTurno m_contagem;
    station::TConsultaContagem m_consultaContagem;
    // The workstation's owed-label ledger; it prints every registered box's label.
    labels::LivroEtiquetas *m_livroEtiquetas = nullptr;
    int m_etiquetasPendentes = 0;
    int m_etiquetasAguardando = 0;
    void MostraEtiquetasPendentes(int pendentes);
    void MostraEtiquetasAguardando(int aguardando);
    // monitora false: a new text for a standing alert changes the status only (a count that moves).
    void DefineAlerta(const QString &chave, const QString &alerta, bool monitora);
    // The ledger follows the workstation and its printer as the window reads them.
    void ConfiguraLivroEtiquetas();
    static int s_timerInterval;
    // The line's devices, lent to each reading thread.
    DispositivosEstacao *m_dispositivos = nullptr;
};
