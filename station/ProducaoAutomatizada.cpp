/*
 * Runs a production line station's window: it loads the lines and their parameters, starts and
 * stops the reading thread, owns the sockets to the scale and the controller, and shows the
 * records grid, the error table and a monitor log. A start goes from btnInicioClick through
 * CriaThread to ControlaProcesso(true); the thread's end comes back to ExecutarDepoisThread, which
 * may create a successor. The start button's caption is the run state that running() and the
 * handlers test. vErroThread, vReiniciaThread and m_inicioPendente decide what follows when a
 * thread ends. Text from the devices arrives on the window's thread and is put in the vRetorno
 * members for the reading thread.
 */
#include "ProducaoAutomatizada.h"

#include "Dialogs.h"
#include "ExceptionGuard.h"
#include "GradeView.h"
#include "LeituraLinha.h"
#include "LoteSeparacaoStatements.h"
#include "OrdemProducaoStatements.h"
#include "Preview.h"
#include "RegistroStatements.h"
#include "Rotinas.h"
#include "StationStatements.h"
#include "ThreadLeitura.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
// The thread deletes itself once finished (see CriaThread). A QPointer turns null at that moment,
// so the tests on this global also hold after the deletion.
QPointer<TThreadLeitura> ThreadLeitura;

// 0 means no value was set from code; timerThreadInterval() then looks at the environment.
int TF_ProducaoAutomatizada::s_timerInterval = 0;

const QColor TF_ProducaoAutomatizada::clGreen = QColor(0, 128, 0);
const QColor TF_ProducaoAutomatizada::clMedGray = QColor(0xA0, 0xA0, 0xA4);

namespace {
// These captions are compared as well as shown: running() looks for kParar, btnInicioClick for
// kIniciar and edtprogressoChange for kParado. Setting a translated or reworded text on the
// widgets without changing the constant would break the state tests.
const QString kIniciar = QStringLiteral("Iniciar");
const QString kParar = QStringLiteral("Parar");
const QString kParado = QStringLiteral("Parado");
constexpr int kCorErroGeral = 7697919; // red 255, green 117, blue 117
constexpr int kCorCaixaUsada = 8454143; // red 255, green 255, blue 128
constexpr int kCorParar = 204; // red 204

QString swatchStyle(const QColor &c)
{
    return QStringLiteral("background-color: %1; border: 1px solid #404040;").arg(c.name());
}
} // namespace

DateEdit::DateEdit(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // A QDateEdit shows its special text while it holds its minimum date, so 30/12/1899 appears as
    // a blank field. The text is one space because an empty one turns the feature off.
    setMinimumDate(QDate(1899, 12, 30));
    setSpecialValueText(QStringLiteral(" "));
    clearDate();
}

// A positive value from setTimerThreadInterval wins, then a positive TRUMO_TIMER_THREAD_MS, then
// the built-in constant. With the variable at "1500" the result is 1500; "0", "-5" or "abc" fall
// through to the constant.
int TF_ProducaoAutomatizada::timerThreadInterval()
{
    if (s_timerInterval > 0)
        return s_timerInterval;
    bool ok = false;
    const int env = qEnvironmentVariableIntValue("TRUMO_TIMER_THREAD_MS", &ok);
    return ok && env > 0 ? env : kTimerThreadInterval;
}

// Only stores the value: the timer takes it when the window is built and at each FormShow, so a
// timer already running keeps its interval. 0 or less hands the choice back to the environment or
// the constant.
void TF_ProducaoAutomatizada::setTimerThreadInterval(int ms)
{
    s_timerInterval = ms;
}

// The lowest byte is red, the next green, the third blue. 7697919 is 0x7575FF, which gives red
// 0xFF (255), green 0x75 (117) and blue 0x75 (117).
QColor TF_ProducaoAutomatizada::corDelphi(int valor)
{
    return QColor(valor & 0xFF, (valor >> 8) & 0xFF, (valor >> 16) & 0xFF);
}

// Only gives the queries their text; they are opened in FormShow and later. buildUi must come
// before connectEvents, which connects the widgets it creates, and values set while building
// therefore reach no handler.
TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    F_ProducaoAutomatizada = this;
    Q_Empresa.setSql(QString::fromUtf8(station::sql::Q_Empresa));
    Q_Parametros.setSql(QString::fromUtf8(station::sql::Q_Parametros));
    Q_Processo.setSql(QString::fromUtf8(station::sql::Q_Processo));
    Q_ParametrosPLC.setSql(QString::fromUtf8(station::sql::Q_ParametrosPLC));
    Q_ValidaTodasLinhasAplipack.setSql(QString::fromUtf8(station::sql::Q_ValidaTodasLinhasAplipack));
    Q_ParametrosProducao.setSql(QString::fromUtf8(station::sql::Q_ParametrosProducao));
    Q_ListError.setSql(QString::fromUtf8(station::sql::Q_ListError));
    ppRListError.DBPipelineListError = &Q_ListError;
    ppRListError.BeforePrint = [this] { ppRListErrorBeforePrint(); };
    // The reading thread's statements; those without text yet come with the units that run them,
    // and Q_Aux takes its text where it is used.
    Q_DetalhesProduto.setSql(QString::fromUtf8(station::sql::Q_DetalhesProduto));
    Q_OrdemProducao.setSql(QString::fromUtf8(station::sql::Q_OrdemProducao));
    Q_Prioridade_OP.setSql(QString::fromUtf8(station::sql::Q_Prioridade_OP));
    Q_OrdemProducaoDefault.setSql(QString::fromUtf8(station::sql::Q_OrdemProducaoDefault));
    Q_Tara.setSql(QString::fromUtf8(station::sql::Q_Tara));
    Q_LinhaProducao.setSql(QString::fromUtf8(station::sql::Q_LinhaProducao));
    Q_ValidarEtiqueta.setSql(QString::fromUtf8(station::sql::Q_ValidarEtiqueta));
    Q_DestinoOP.setSql(QString::fromUtf8(station::sql::Q_DestinoOP));
    Q_LoteSeparacao.setSql(QString::fromUtf8(station::sql::Q_LoteSeparacao));
    Q_PreEtiquetaQtdAmostra.setSql(QString::fromUtf8(station::sql::Q_PreEtiquetaQtdAmostra));
    Q_InsereLoteSeparacao.setSql(QString::fromUtf8(station::sql::Q_InsereLoteSeparacao));
    Q_PreEtiqueta.setSql(QString::fromUtf8(station::sql::Q_PreEtiqueta));
    Q_AlteraPreEtiqueta.setSql(QString::fromUtf8(station::sql::Q_AlteraPreEtiqueta));
    Q_BuscaOPAtiva.setSql(QString::fromUtf8(station::sql::Q_BuscaOPAtiva));
    Q_InsereLoteEntrada.setSql(QString::fromUtf8(station::sql::Q_InsereLoteEntrada));
    Q_InsereProducao_Automatica.setSql(QString::fromUtf8(station::sql::Q_InsereProducao_Automatica));
    Q_BuscaOPAtiva.setSql(QString::fromUtf8(station::sql::Q_BuscaOPAtiva));
    buildUi();
    connectEvents();
    // On the application rather than on this window, so that F10 is seen whichever child widget
    // has the focus.
    qApp->installEventFilter(this);
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada()
{
    // The thread was given a pointer to this window, so it must have ended before the window's
    // members are destroyed.
    AguardaFimDaThread();
    if (qApp)
        qApp->removeEventFilter(this);
}

// The widgets, the timer and the sockets get a Qt parent, which deletes them with the window. The
// timer only receives its interval here; ControlaProcesso starts it.
void TF_ProducaoAutomatizada::buildUi()
{
    setWindowTitle(tr("Produção Automática - Asuan"));
    resize(1137, 568);
    setTitleBar(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    // Top panel: line, date, workstation, start button, status.
    auto *top = new QHBoxLayout;
    Label1 = new QLabel(tr("Linha de Produção"), this);
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(300);
    Label2 = new QLabel(tr("Data de Produção"), this);
    cxDateEdit1 = new DateEdit(this);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    Label3 = new QLabel(tr("Estação de Trabalho"), this);
    edtestacao = new QLineEdit(this);
    edtestacao->setObjectName(QStringLiteral("edtestacao"));
    edtestacao->setEnabled(false);
    pnInicio = new QFrame(this);
    pnInicio->setObjectName(QStringLiteral("pnInicio"));
    pnInicio->setFixedSize(140, 40);
    pnInicio->setAutoFillBackground(true);
    auto *pnLayout = new QVBoxLayout(pnInicio);
    pnLayout->setContentsMargins(0, 0, 0, 0);
    btnInicio = new QPushButton(kIniciar, pnInicio);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    btnInicio->setFlat(true);
    btnInicio->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 14pt; border: none;"));
    btnInicio->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pnLayout->addWidget(btnInicio);
    for (QWidget *w :
        {static_cast<QWidget *>(Label1), static_cast<QWidget *>(DBLookupComboBox1), static_cast<QWidget *>(Label2),
            static_cast<QWidget *>(cxDateEdit1), static_cast<QWidget *>(Label3), static_cast<QWidget *>(edtestacao)})
        top->addWidget(w);
    top->addStretch();
    top->addWidget(pnInicio);
    root->addLayout(top);

    edtprogresso = new QLineEdit(kParado, this);
    edtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    edtprogresso->setReadOnly(true);
    QFont big = edtprogresso->font();
    big.setPointSize(20);
    big.setBold(true);
    edtprogresso->setFont(big);
    root->addWidget(edtprogresso);

    // Centre: the grid with the right-hand button bar.
    auto *centre = new QHBoxLayout;
    MainTable = new MainTableModel(this);
    MainTable->setColours(corDelphi(kCorErroGeral), corDelphi(kCorCaixaUsada));
    cxGrid1 = new GradeView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(MainTable);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    cxGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cxGrid1->setWordWrap(true);
    cxGrid1->verticalHeader()->hide();
    QFont gridFont = cxGrid1->font();
    // The grid's fixed column widths were made for a narrow face: a ten-digit serial must fit.
    gridFont.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    gridFont.setPointSize(8);
    cxGrid1->setFont(gridFont);
    cxGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto *header = cxGrid1->horizontalHeader();
    const auto &cols = MainTableModel::columns();
    for (int i = 0; i < int(cols.size()); ++i) {
        // A column without a positive width shares the space the fixed columns leave. The
        // horizontal scroll bar is off, so the fixed widths together have to fit the window.
        if (cols[i].width > 0) {
            header->setSectionResizeMode(i, QHeaderView::Fixed);
            header->resizeSection(i, cols[i].width);
        } else {
            header->setSectionResizeMode(i, QHeaderView::Stretch);
        }
    }
    centre->addWidget(cxGrid1, 1);
    auto *bar = new QVBoxLayout;
    btnatualizar = new QToolButton(this);
    btnatualizar->setObjectName(QStringLiteral("btnatualizar"));
    btnatualizar->setAutoRaise(true);
    btnatualizar->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnatualizar->setIconSize(QSize(32, 32));
    btnatualizar->setToolTip(tr("Atualiza Informações"));
    btnTabelaErros = new QToolButton(this);
    btnTabelaErros->setObjectName(QStringLiteral("btnTabelaErros"));
    btnTabelaErros->setAutoRaise(true);
    btnTabelaErros->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnTabelaErros->setIconSize(QSize(32, 32));
    btnTabelaErros->setToolTip(tr("Tabela de Erros PLC/ERP"));
    bar->addWidget(btnatualizar);
    bar->addWidget(btnTabelaErros);
    bar->addStretch();
    centre->addLayout(bar);
    root->addLayout(centre, 3);

    // Legend bar.
    auto *legend = new QHBoxLayout;
    lblTituloLegenda = new QLabel(tr("Legendas:"), this);
    pnERROR_9999 = new QFrame(this);
    pnERROR_9999->setObjectName(QStringLiteral("pnERROR_9999"));
    pnERROR_9999->setFixedSize(12, 12);
    pnERROR_9999->setStyleSheet(swatchStyle(corDelphi(kCorErroGeral)));
    lbERROR_9999 = new QLabel(tr("Erros gerais"), this);
    pnERROR_0005 = new QFrame(this);
    pnERROR_0005->setObjectName(QStringLiteral("pnERROR_0005"));
    pnERROR_0005->setFixedSize(12, 12);
    pnERROR_0005->setStyleSheet(swatchStyle(corDelphi(kCorCaixaUsada)));
    lbERROR_0005 = new QLabel(tr("Caixa já utilizada"), this);
    lblTituloAtalho = new QLabel(QStringLiteral("F10"), this);
    QFont bold = lblTituloAtalho->font();
    bold.setBold(true);
    lblTituloAtalho->setFont(bold);
    Label4 = new QLabel(tr("- Parar Automação Asuan"), this);
    cbReiniciaThread = new QCheckBox(tr("Reiniciar Processo Automaticamente"), this);
    cbReiniciaThread->setObjectName(QStringLiteral("cbReiniciaThread"));
    cbReiniciaThread->setChecked(false);
    // Hidden but still read: ControlaProcesso copies its state to vReiniciaThread at each start.
    cbReiniciaThread->hide();
    cbMonitorar = new QCheckBox(tr("Monitorar"), this);
    cbMonitorar->setObjectName(QStringLiteral("cbMonitorar"));
    legend->addWidget(lblTituloLegenda);
    legend->addWidget(pnERROR_9999);
    legend->addWidget(lbERROR_9999);
    legend->addSpacing(12);
    legend->addWidget(pnERROR_0005);
    legend->addWidget(lbERROR_0005);
    legend->addSpacing(24);
    legend->addWidget(lblTituloAtalho);
    legend->addWidget(Label4);
    legend->addStretch();
    legend->addWidget(cbReiniciaThread);
    legend->addWidget(cbMonitorar);
    root->addLayout(legend);

    mmMonitorar = new QPlainTextEdit(this);
    mmMonitorar->setObjectName(QStringLiteral("mmMonitorar"));
    mmMonitorar->setReadOnly(true);
    // Beyond this many lines the oldest are dropped, which bounds the memory of a monitor left on
    // for days.
    mmMonitorar->setMaximumBlockCount(20000);
    mmMonitorar->hide();
    root->addWidget(mmMonitorar, 1);

    TimerThread = new QTimer(this);
    TimerThread->setObjectName(QStringLiteral("TimerThread"));
    TimerThread->setInterval(timerThreadInterval());

    ssClientBalanca = new QTcpSocket(this);
    ssClientAutomatizacao = new QTcpSocket(this);
    ssServerAutomatizacao = new ControllerServer(this);

    setPainelInicio(clGreen, true);
}

void TF_ProducaoAutomatizada::connectEvents()
{
    // currentIndexChanged also fires when code changes the row, while activated fires only on the
    // user's choice, even of the row already selected.
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this,
        [this](int) { ui::guarded([&] { Q_EmpresaAfterScroll(); }); });
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this](int) { ui::guarded([&] { HabilitaInicio(); }); });
    DBLookupComboBox1->installEventFilter(this);
    connect(
        cxDateEdit1, &QDateEdit::dateChanged, this, [this](const QDate &) { ui::guarded([&] { HabilitaInicio(); }); });
    connect(btnInicio, &QPushButton::clicked, this, [this] { ui::guarded([&] { btnInicioClick(); }); });
    connect(btnatualizar, &QToolButton::clicked, this, [this] { ui::guarded([&] { btnatualizarClick(); }); });
    connect(btnTabelaErros, &QToolButton::clicked, this, [this] { ui::guarded([&] { btnTabelaErrosClick(); }); });
    connect(cbMonitorar, &QCheckBox::clicked, this, [this] { ui::guarded([&] { cbMonitorarClick(); }); });
    connect(edtprogresso, &QLineEdit::textChanged, this, [this] { ui::guarded([&] { edtprogressoChange(); }); });
    connect(TimerThread, &QTimer::timeout, this, [this] { ui::guarded([&] { TimerThreadTimer(); }); });
    connect(cbReiniciaThread, &QCheckBox::toggled, this, [this](bool marcado) { m_reinicia = marcado; });

    // Device events only hand the latest text to the reading thread.
    connect(ssClientAutomatizacao, &QTcpSocket::readyRead, this,
        [this] { vRetornossClientAutomatizacao.put(trumo::TrimPadrao(DeAnsi(ssClientAutomatizacao->readAll()))); });
    connect(ssClientBalanca, &QTcpSocket::readyRead, this,
        [this] { vRetornossClientBalanca.put(DeAnsi(ssClientBalanca->readAll())); });
    connect(ssServerAutomatizacao, &ControllerServer::received, this,
        [this](const QByteArray &dados) { vRetornossServerAutomatizacao.put(DeAnsi(dados)); });
    connect(ssServerAutomatizacao, &ControllerServer::refused, this, [this](const QString &peer) {
        // This warning is written whether or not the monitor is on; Monitoragem drops its line
        // while cbMonitorar is unticked.
        qWarning("station: refused controller connection from %s", qPrintable(peer));
        Monitoragem(QStringLiteral("Conexão recusada de %1: não é o controlador da linha").arg(peer));
    });
}

void TF_ProducaoAutomatizada::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Running FormShow for them would reload the queries and stop the timer in the
    // middle of a run.
    if (!event->spontaneous())
        ui::guarded([&] { FormShow(); });
}

void TF_ProducaoAutomatizada::FormShow()
{
    setTitleBar(true);
    setWindowState(windowState() | Qt::WindowMaximized);

    Q_Empresa.close();
    Q_Empresa.open();
    {
        // Filling the combo changes its current row. Unblocked, that would run
        // Q_EmpresaAfterScroll during the loop, which seeks the same Q_Empresa cursor and reopens
        // Q_Processo.
        const QSignalBlocker block(DBLookupComboBox1);
        DBLookupComboBox1->clear();
        // Items are added in the order of the query's rows, so a combo index is also a row number
        // of Q_Empresa. Q_EmpresaAfterScroll and btnatualizarClick rely on this when they seek;
        // sorting the combo would select the wrong line.
        for (bool ok = !Q_Empresa.eof(); ok; ok = Q_Empresa.next())
            DBLookupComboBox1->addItem(Q_Empresa.field(QStringLiteral("descricao")).toString(),
                Q_Empresa.field(QStringLiteral("id_linha_producao")));
        Q_Empresa.first();
        DBLookupComboBox1->setCurrentIndex(Q_Empresa.isEmpty() ? -1 : 0);
    }
    // Called by hand because the combo's signals were blocked: it puts Q_Empresa on the selected
    // row, which the title and the company code below are read from.
    Q_EmpresaAfterScroll();
    Q_ValidaTodasLinhasAplipack.close();
    Q_ValidaTodasLinhasAplipack.open();

    if (Q_Empresa.field(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toString() == QLatin1String("Asuan"))
        setWindowTitle(tr("Produção Automática - Asuan"));
    else
        setWindowTitle(tr("Produção Automática - Conexão Balança/Leitor Serial"));

    HabilitaInicio();
    cxDateEdit1->setDate(trumo::DataHoraServidor().date());
    edtestacao->setText(trumo::NomeEstacao());

    // Needs Q_Empresa on the selected row and edtestacao already filled, since both go into the
    // parameters of the queries opened next.
    const QVariant empresa = Q_Empresa.field(QStringLiteral("codigo_empresa"));
    Q_Parametros.close();
    Q_Parametros.setReal(QStringLiteral("codigo_empresa"), empresa.toDouble());
    Q_Parametros.open();
    Q_ParametrosProducao.close();
    Q_ParametrosProducao.setInteger(QStringLiteral("CODIGO_EMPRESA"), empresa.toLongLong());
    Q_ParametrosProducao.setText(QStringLiteral("NOME_ESTACAO"), edtestacao->text());
    Q_ParametrosProducao.setInteger(QStringLiteral("ITEM_BALANCA"), 0);
    Q_ParametrosProducao.open();

    edtprogresso->setText(tr("Aguardando iniciar o processo..."));
    TimerThread->stop();
    // Read again so that an interval set after the window was built counts from this showing on.
    TimerThread->setInterval(timerThreadInterval());
    codControleConexao = 10;
    // The date and workstation are only known now; without this the start stays disabled until
    // the operator picks a line again.
    HabilitaInicio();
}

// Brings the data in step with the selected line: moves Q_Empresa to its row and reopens
// Q_Processo for its id. With no row selected, Q_Empresa stays where it is and Q_Processo is
// opened with id 0.
void TF_ProducaoAutomatizada::Q_EmpresaAfterScroll()
{
    const int row = DBLookupComboBox1->currentIndex();
    if (row >= 0)
        Q_Empresa.seek(row);
    HabilitaInicio();
    Q_Processo.close();
    Q_Processo.setReal(QStringLiteral("ID_LINHA_PRODUCAO"),
        row >= 0 ? Q_Empresa.field(QStringLiteral("id_linha_producao")).toDouble() : 0);
    Q_Processo.open();
}

void TF_ProducaoAutomatizada::setPainelInicio(const QColor &cor, bool habilitado)
{
    // The selector names pnInicio so that the background does not spread to the button inside it,
    // which has its own style.
    pnInicio->setStyleSheet(QStringLiteral("QFrame#pnInicio { background-color: %1; }").arg(cor.name()));
    pnInicio->setProperty("cor", cor);
    // Disabling the panel also disables the button inside it, so clicks from the mouse and from
    // code have no effect. The F10 handling tests this same state.
    pnInicio->setEnabled(habilitado);
}

// Enables the start panel only while workstation, line and date are all filled in. It leaves the
// run state alone: the caption tells whether the panel turns green or red, so it can be called
// again during a run.
void TF_ProducaoAutomatizada::HabilitaInicio()
{
    if (!edtestacao->text().isEmpty() && !DBLookupComboBox1->currentText().isEmpty() && !cxDateEdit1->isEmpty()) {
        if (btnInicio->text() != kParar) {
            setPainelInicio(clGreen, true);
        } else {
            btnInicio->setText(kParar);
            setPainelInicio(corDelphi(kCorParar), true);
        }
    } else {
        setPainelInicio(clMedGray, false);
    }
}

// Running: no close button, so the window cannot be closed from its title bar.
void TF_ProducaoAutomatizada::setTitleBar(bool podeFechar)
{
    // CustomizeWindowHint switches off the default title bar buttons, so only the hints listed
    // here and below appear. Without it, leaving out the close hint could still give a close
    // button.
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint;
    if (podeFechar)
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Changing a visible widget's flags hides it (and would end a modal run); the native window
    // takes them in place.
    if (isVisible() && windowHandle())
        windowHandle()->setFlags(f);
    else
        setWindowFlags(f);
}

// Also true while a start waits for the previous thread to end, since ControlaProcesso(true) has
// set the caption by then.
bool TF_ProducaoAutomatizada::running() const
{
    return btnInicio->text() == kParar;
}

// Switches the window between running and stopped. It creates no thread: a start launches the one
// CriaThread left in ThreadLeitura, and a stop asks the thread to end without waiting, so its end
// arrives later in ExecutarDepoisThread.
void TF_ProducaoAutomatizada::ControlaProcesso(bool iniciar)
{
    if (iniciar) {
        setTitleBar(false);
        // Cleared at each start, or a failure of an earlier run would make ExecutarDepoisThread
        // stop this one when its thread ends.
        vErroThread = false;
        vReiniciaThread = cbReiniciaThread->isChecked();
        edtprogresso->setText(tr("Aguardando a pesagem..."));
        btnInicio->setText(kParar);
        setPainelInicio(corDelphi(kCorParar), true);
        TimerThread->start();
        // A thread still finishing after a stop is left alone: its successor starts when it ends.
        if (ThreadLeitura && !ThreadLeitura->isInterruptionRequested()) {
            ThreadLeitura->ZeraVariaveisThread();
            const QVariant rendimento = trumo::LeConfiguracao(QStringLiteral("utiliza_rendimento"));
            // A setting with no value counts as 0.
            ThreadLeitura->utiliza_rendimento = rendimento.isNull() ? QVariant(0) : rendimento;
            ThreadLeitura->idioma = 0;
            // QThread::start would run a finished thread again. Testing isFinished as well keeps
            // each thread object to a single run.
            if (!ThreadLeitura->isRunning() && !ThreadLeitura->isFinished())
                ThreadLeitura->start();
        }
        DBLookupComboBox1->setEnabled(false);
        cxDateEdit1->setEnabled(false);
    } else {
        setTitleBar(true);
        edtprogresso->setText(kParado);
        btnInicio->setText(kIniciar);
        setPainelInicio(clGreen, true);
        TimerThread->stop();
        ssClientAutomatizacao->disconnectFromHost();
        ssClientAutomatizacao->abort();
        // A thread already asked to end is not disconnected and told to end a second time.
        if (ThreadLeitura && !ThreadLeitura->isInterruptionRequested()) {
            ThreadLeitura->DesconectarThread();
            ThreadLeitura->Termina();
        }
        DBLookupComboBox1->setEnabled(true);
        cxDateEdit1->setEnabled(true);
    }
}

// Creates the next reading thread without starting it. If VerificarPerifericos returns false or
// throws, the unique_ptr deletes the object and ThreadLeitura keeps its old value. After release()
// no C++ owner remains: the thread is deleted through its own finished signal.
bool TF_ProducaoAutomatizada::CriaThread()
{
    auto thread = std::make_unique<TThreadLeitura>(this, edtprogresso);
    if (!thread->VerificarPerifericos())
        return false;
    TThreadLeitura *t = thread.release();
    QPointer<TThreadLeitura> fim = t;
    // Connected before deleteLater because Qt delivers to receivers in the order of connection:
    // the handler must still find the object to compare it and ask whether it was interrupted. The
    // QPointer passes null should the object be gone already.
    connect(t, &QThread::finished, this, [this, fim] { ui::guarded([&] { ExecutarDepoisThread(fim); }); });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    ThreadLeitura = t;
    return true;
}

// Used when one thread follows another. The window may already show the running state then, so a
// failed device check has to put it back to stopped; btnInicioClick can simply return, as its
// window still shows stopped.
void TF_ProducaoAutomatizada::IniciaThread()
{
    if (CriaThread())
        ControlaProcesso(true);
    else
        ControlaProcesso(false);
}

void TF_ProducaoAutomatizada::btnInicioClick()
{
    if (btnInicio->text() == kIniciar) {
        // The previous thread releases the devices the new one opens: wait for it to end, without
        // holding up the window.
        if (ThreadLeitura && ThreadLeitura->isRunning()) {
            // The window shows running at once, but ControlaProcesso leaves the ending thread
            // alone. When that thread finishes, ExecutarDepoisThread finds this flag and calls
            // IniciaThread, which opens the devices after they were released.
            m_inicioPendente = true;
            ControlaProcesso(true);
            return;
        }
        if (!CriaThread())
            return;
        ControlaProcesso(true);
    } else {
        // Both flags are cleared before the stop; either one left set could make
        // ExecutarDepoisThread start a new thread after the operator asked to stop.
        vReiniciaThread = false;
        m_inicioPendente = false;
        ControlaProcesso(false);
    }
}

// Replaces the reading thread at each interval. click() runs the handler before returning: the
// first click finds "Parar" and stops, the timer included; the second finds "Iniciar" and starts
// again, at once if the thread has ended, else through m_inicioPendente. The timer thus begins a
// new interval each time.
void TF_ProducaoAutomatizada::TimerThreadTimer()
{
    btnInicio->click();
    btnInicio->click();
}

void TF_ProducaoAutomatizada::btnatualizarClick()
{
    const int row = DBLookupComboBox1->currentIndex();
    double linha = 0;
    if (row >= 0 && Q_Empresa.seek(row))
        linha = Q_Empresa.field(QStringLiteral("id_linha_producao")).toDouble();
    MainTable->refresh(cxDateEdit1->date(), linha);
    emit gridRefreshed();
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick()
{
    // Reopened at each click so that the table shows the current rows. The constructor made this
    // query the report's data source, so it must be open before Execute.
    Q_ListError.close();
    Q_ListError.open();
    // Released when this returns, also when showing fails.
    const std::unique_ptr<TF_Preview> preview = std::make_unique<TF_Preview>(this);
    preview->Execute(ppRListError);
}

void TF_ProducaoAutomatizada::ppRListErrorBeforePrint()
{
    if (!ppRListError.ppImage2.Visible || ppRListError.ppImage2.Tag != 0)
        return;
    // Tag marks the logo as already tried. It is set before loading, so a logo that fails to load
    // is not requested again each time the table prints.
    ppRListError.ppImage2.Tag = 1;
    // Without a readable logo the table prints without it.
    try {
        ppRListError.ppImage2.picture = trumo::LogotipoEmpresa();
    } catch (...) {
        ppRListError.ppImage2.picture = QImage();
    }
}

// Runs on the window's thread after a reading thread has ended and decides what comes next: stop
// on error, restart automatically, or carry out a start that was waiting. encerrada may be null,
// in which case there is no automatic restart.
void TF_ProducaoAutomatizada::ExecutarDepoisThread(TThreadLeitura *encerrada)
{
    // Cleared only if it still points to the ended thread, so that a successor already in place is
    // kept.
    if (ThreadLeitura == encerrada)
        ThreadLeitura = nullptr;
    edtprogresso->setText(kParado);
    if (vErroThread)
        ControlaProcesso(false);
    // An automatic restart gets a new thread at once; the ended one is never used again.
    if (vReiniciaThread && encerrada && encerrada->isInterruptionRequested()) {
        m_inicioPendente = false;
        IniciaThread();
    } else if (m_inicioPendente) {
        m_inicioPendente = false;
        // False when the error branch above has just put the window back to stopped; the waiting
        // start is then dropped.
        if (running())
            IniciaThread();
    }
}

// Connects to the controller unless a connection is already up, which is kept whatever host and
// port are passed. It blocks its caller: without an answer, 250 ms of pause plus two waits of 300
// ms, about 850 ms. Failure shows only as a warning, so a caller that needs the outcome must look
// at the socket's state.
void TF_ProducaoAutomatizada::AbreClienteAutomatizacao(const QString &host, int porta)
{
    if (ssClientAutomatizacao->state() != QAbstractSocket::ConnectedState) {
        ssClientAutomatizacao->abort();
        QThread::msleep(250);
        // The port is checked before the cast to quint16, which would wrap: 65536 would become 0
        // and 65537 port 1.
        if (host.trimmed().isEmpty() || porta <= 0 || porta > 65535) {
            ui::Dialogs::instance().warning(ui::kCaptionAdvertencia,
                QStringLiteral("Não foi possível abrir a porta de comunicação \"")
                    + QStringLiteral("host ou porta do controlador não configurados"));
            return;
        }
        ssClientAutomatizacao->connectToHost(host.trimmed(), quint16(porta));
    }
    // The connection completes asynchronously: give it two short chances.
    for (int i = 0; i < 2 && ssClientAutomatizacao->state() != QAbstractSocket::ConnectedState; ++i)
        ssClientAutomatizacao->waitForConnected(300);
    if (ssClientAutomatizacao->state() != QAbstractSocket::ConnectedState)
        ui::Dialogs::instance().warning(ui::kCaptionAdvertencia,
            QStringLiteral("Porta de Comunicação parametrizada \"%1:%2\" não existe ou está indisponível.")
                .arg(host.trimmed())
                .arg(porta));
}

// Does nothing while the server is listening, so another host or port takes effect only after
// FechaPerifericos has closed it.
void TF_ProducaoAutomatizada::AbreServidorAutomatizacao(const QString &hostPermitido, int porta)
{
    if (ssServerAutomatizacao->isListening())
        return;
    ssServerAutomatizacao->closeAll();
    QThread::msleep(250);
    // Set before listen so that the restriction is in place for the first connection. The server
    // listens on all network interfaces.
    ssServerAutomatizacao->setAllowedHost(hostPermitido);
    // An invalid port ends the test before listen is called; the message then names the port
    // instead of the server's error text, which would belong to no attempt.
    if (porta <= 0 || porta > 65535 || !ssServerAutomatizacao->listen(QHostAddress::Any, quint16(porta)))
        ui::Dialogs::instance().warning(ui::kCaptionAdvertencia,
            QStringLiteral("Não foi possível abrir a porta de comunicação \"")
                + (porta <= 0 || porta > 65535 ? QStringLiteral("porta %1 inválida").arg(porta)
                                               : ssServerAutomatizacao->errorString()));
}

void TF_ProducaoAutomatizada::FechaPerifericos()
{
    ssClientBalanca->abort();
    ssClientAutomatizacao->disconnectFromHost();
    // abort leaves the socket unconnected immediately, so the next AbreClienteAutomatizacao opens
    // a new connection instead of finding one still closing.
    ssClientAutomatizacao->abort();
    ssServerAutomatizacao->closeAll();
}

void TF_ProducaoAutomatizada::AguardaFimDaThread()
{
    // A copy of its own, because the events served below can run ExecutarDepoisThread, which
    // clears the global, and can delete the thread. The loop therefore tests the pointer again at
    // each pass. Other handlers of the window may also run before this returns.
    QPointer<TThreadLeitura> t = ThreadLeitura;
    if (!t)
        return;
    if (!t->isInterruptionRequested())
        t->Termina();
    // The thread hands its last notifications to this thread: keep serving them while waiting.
    while (t && !t->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ThreadLeitura = nullptr;
}

// Can be called from the reading thread as well as the window's: the on/off flag is read
// atomically and the widget is touched only on the window's thread. Returns the stamped line, or
// an empty string while monitoring is off.
QString TF_ProducaoAutomatizada::Monitoragem(const QString &mensagem)
{
    if (!m_monitorar.load())
        return QString();
    // Stamped by the caller, so time spent in the event queue does not shift the moment shown.
    const QString linha = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss:zzz"))
        + QStringLiteral(": ") + mensagem;
    if (QThread::currentThread() == thread())
        appendMonitor(linha);
    else
        QMetaObject::invokeMethod(
            this, [this, linha] { appendMonitor(linha); }, Qt::QueuedConnection);
    return linha;
}

void TF_ProducaoAutomatizada::appendMonitor(const QString &linha)
{
    mmMonitorar->appendPlainText(linha);
}

void TF_ProducaoAutomatizada::cbMonitorarClick()
{
    // Monitoragem tests this flag instead of the check box, since widgets may not be used from
    // another thread. The text is cleared on ticking, not on unticking, so each period of
    // monitoring starts empty.
    m_monitorar = cbMonitorar->isChecked();
    if (cbMonitorar->isChecked()) {
        mmMonitorar->clear();
        mmMonitorar->show();
    } else {
        mmMonitorar->hide();
    }
}

void TF_ProducaoAutomatizada::edtprogressoChange()
{
    QPalette p = edtprogresso->palette();
    // Red only for exactly kParado; other progress texts are black. Code that shows a stop in
    // other words will not get the red.
    p.setColor(QPalette::Text, edtprogresso->text() == kParado ? QColor(Qt::red) : QColor(Qt::black));
    edtprogresso->setPalette(p);
}

// Gathers the selected line, the parameters, the process rows, the workstation and the date into
// one value. It reads widgets and moves query cursors, so it belongs on the window's thread.
StationContext TF_ProducaoAutomatizada::contexto()
{
    StationContext c;
    c.linha = Q_Empresa.record();
    c.parametros = Q_Parametros.record();
    for (bool ok = Q_Processo.first(); ok; ok = Q_Processo.next())
        c.processos.push_back(Q_Processo.record());
    // The loop has run past the last row; the cursor goes back to the first for those who read
    // Q_Processo next.
    Q_Processo.first();
    c.estacao = edtestacao->text();
    c.dataProducao = cxDateEdit1->date();
    return c;
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent *event)
{
    // Hiding the close button does not stop other ways of closing, such as a keyboard shortcut or
    // close() from code, so a running window refuses here too.
    if (running()) {
        event->ignore();
        return;
    }
    AguardaFimDaThread();
    event->accept();
}

bool TF_ProducaoAutomatizada::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        // Limited to this window and the widgets in it: isAncestorOf is false for widgets in a
        // separate dialog, so F10 pressed there passes on. Key events aimed at objects that are
        // not widgets are skipped too, which avoids a second click for the same key press.
        if (key->key() == Qt::Key_F10 && w && (w == this || isAncestorOf(w))) {
            if (pnInicio->isEnabled())
                btnInicio->click();
            // F10 is consumed even while the panel is disabled. Passed on, the key would climb
            // from the focused widget to its parents and come through this filter again, clicking
            // once more.
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == DBLookupComboBox1) {
        ui::guarded([&] { HabilitaInicio(); });
    }
    return QDialog::eventFilter(watched, event);
}
