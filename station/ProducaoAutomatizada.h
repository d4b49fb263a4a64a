#pragma once

#include "ControllerServer.h"
#include "ErrorTableReport.h"
#include "Mailbox.h"
#include "MainTableModel.h"
#include "Query.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <vector>

class TF_ProducaoAutomatizada;
class TThreadLeitura;

// The most recently created station window.
extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
// The station's current reading thread (none while stopped).
extern QPointer<TThreadLeitura> ThreadLeitura;

// What a reading thread takes from the window when it starts: it never reads the window's
// widgets or statements afterwards.
struct StationContext
{
    QSqlRecord linha; // current row of Q_Empresa
    QSqlRecord parametros; // Q_Parametros
    std::vector<QSqlRecord> processos; // Q_Processo
    QString estacao;
    QDate dataProducao;
};

// The date editor of the window: it can be empty (shown blank), like the original's.
class DateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);
    bool isEmpty() const { return date() == minimumDate(); }
    void clearDate() { setDate(minimumDate()); }
};

class TF_ProducaoAutomatizada : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTimerThreadInterval = 1'500'000;
    // The recycle interval (ms); TRUMO_TIMER_THREAD_MS overrides it for tests and demos.
    static int timerThreadInterval();
    static void setTimerThreadInterval(int ms);

    explicit TF_ProducaoAutomatizada(QWidget *parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

    // Appends a time-stamped line to the monitor log when monitoring is on; any thread. Returns
    // the line, or the empty text when monitoring is off.
    QString Monitoragem(const QString &mensagem);
    void ControlaProcesso(bool iniciar);
    void HabilitaInicio();
    void btnatualizarClick();
    void btnInicioClick();
    void btnTabelaErrosClick();
    // Loads the company logo into the error table once per window.
    void ppRListErrorBeforePrint();
    // The end of a reading thread, on this thread.
    void ExecutarDepoisThread(TThreadLeitura *encerrada);

    StationContext contexto();
    bool running() const;

    // Fields shared with the reading thread.
    bool vErroThread = false;
    bool vReiniciaThread = false;
    Mailbox vRetornoComPortLeitor;
    Mailbox vRetornoComPortBalanca;
    Mailbox vRetornossClientBalanca;
    Mailbox vRetornossClientAutomatizacao;
    Mailbox vRetornossServerAutomatizacao;
    Mailbox vControleValor;
    int codControleConexao = 0;

    // Station context statements.
    db::Query Q_Empresa;
    db::Query Q_Parametros;
    db::Query Q_Processo;
    db::Query Q_ParametrosPLC;
    db::Query Q_ValidaTodasLinhasAplipack;
    db::Query Q_ParametrosProducao;
    // The error table and its report.
    db::Query Q_ListError;
    TRelatorioListaErros ppRListError;

    // Statements of the reading thread: it runs its own copies of them (TThreadLeitura::CriaQueries).
    db::Query Q_Balanca, Q_ListaBalanca, Q_DetalhesProduto, Q_OrdemProducao, Q_Prioridade_OP, Q_OrdemProducaoDefault,
        Q_InsereLoteEntrada, Q_Tara, Q_Aux, Q_InsereProducao_Automatica, Q_Layout_Ordem, Q_Layout, Q_LinhaProducao,
        Q_ValidarEtiqueta, Q_DestinoOP, Q_LoteSeparacao, Q_PreEtiquetaQtdAmostra, Q_InsereLoteSeparacao, Q_PreEtiqueta,
        Q_AlteraPreEtiqueta, Q_BuscaOPAtiva;

    // Controls (named as in the original window).
    QLabel *Label1, *Label2, *Label3;
    QComboBox *DBLookupComboBox1;
    DateEdit *cxDateEdit1;
    QLineEdit *edtestacao;
    QFrame *pnInicio;
    QPushButton *btnInicio;
    QLineEdit *edtprogresso;
    QToolButton *btnatualizar, *btnTabelaErros;
    QTableView *cxGrid1;
    MainTableModel *MainTable;
    QFrame *pnERROR_9999, *pnERROR_0005;
    QLabel *lbERROR_9999, *lbERROR_0005, *lblTituloLegenda, *lblTituloAtalho, *Label4;
    QCheckBox *cbReiniciaThread, *cbMonitorar;
    QPlainTextEdit *mmMonitorar;
    QTimer *TimerThread;

    // Peripheral components driven by the reading thread.
    QTcpSocket *ssClientBalanca;
    QTcpSocket *ssClientAutomatizacao;
    ControllerServer *ssServerAutomatizacao;

    // Line controller sockets, set up when a reading thread is created; failures are warnings and
    // the station goes on waiting.
    void AbreClienteAutomatizacao(const QString &host, int porta);
    void AbreServidorAutomatizacao(const QString &hostPermitido, int porta);
    // Releases every device (any thread may ask; the work runs here).
    void FechaPerifericos();
    bool reiniciaMarcado() const { return m_reinicia.load(); }

    static QColor corDelphi(int valor);
    static const QColor clGreen;
    static const QColor clMedGray;

signals:
    void gridRefreshed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void Q_EmpresaAfterScroll();
    void cbMonitorarClick();
    void edtprogressoChange();
    void TimerThreadTimer();
    void setPainelInicio(const QColor &cor, bool habilitado);
    void setTitleBar(bool podeFechar);
    void appendMonitor(const QString &linha);
    void buildUi();
    void connectEvents();

    // Creates and prepares the reading thread; false (and no thread) when the start is refused.
    bool CriaThread();
    void IniciaThread();
    void AguardaFimDaThread();

    std::atomic<bool> m_monitorar {false};
    std::atomic<bool> m_reinicia {false};
    // A start asked for while the previous thread is still finishing: it runs when that thread
    // has released the devices.
    bool m_inicioPendente = false;
    static int s_timerInterval;
};
