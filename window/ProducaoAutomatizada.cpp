// The station window: its controls, the start, stop and recycle of reading threads, the grid
// and its panels, the status line and device alerts, the monitor and the owed labels.
#include "ProducaoAutomatizada.h"

#include "AvisoEtiquetas.h"
#include "Connections.h"
#include "Dialogs.h"
#include "Errors.h"
#include "EtiquetasDevidas.h"
#include "ExceptionGuard.h"
#include "Exibicao.h"
#include "GradeView.h"
#include "LeituraLinha.h"
#include "LivroEtiquetas.h"
#include "PainelEtiqueta.h"
#include "PainelResultado.h"
#include "PainelTurno.h"
#include "Preview.h"
#include "ProducaoAutomatizadaStatements.h"
#include "Rotinas.h"
#include "StationStatements.h"
#include "ThreadLeitura.h"
#include "WindowLogging.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMutex>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <cstring>
#include <memory>

QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

int TF_ProducaoAutomatizada::s_timerInterval = 0;
const QColor TF_ProducaoAutomatizada::clGreen = QColor(0, 128, 0);
const QColor TF_ProducaoAutomatizada::clMedGray = QColor(0xA0, 0xA0, 0xA4);

namespace {
// Captions and status texts are values in Portuguese: the button and the status line show them in
// the chosen language (MostraBotao, MostraTexto) and keep the source in a property.
const QString kIniciar = QStringLiteral(QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Iniciar"));
const QString kParar = QStringLiteral(QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Parar"));
const QString kParado = QStringLiteral(QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Parado"));
const QString kAguardandoIniciar
    = QStringLiteral(QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Aguardando iniciar o processo..."));
const QString kAguardandoPesagem
    = QStringLiteral(QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Aguardando a pesagem..."));
const QString kBancoIndisponivel = QStringLiteral(
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Banco de dados indisponível - caixas recusadas, reconectando..."));

using EstadoStatus = TF_ProducaoAutomatizada::EstadoStatus;

// The cycle's status texts, for their translation and the status line's colour.
struct TextoStatus
{
    const char *texto;
    EstadoStatus estado;
};
constexpr TextoStatus kTextosStatus[] = {
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "ERP Disponível - Aguardando..."), EstadoStatus::Aguardando},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "ERP Disponível - Aguardando Retorno Server Aplipack..."),
        EstadoStatus::Aguardando},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Lendo Peso..."), EstadoStatus::Pesando},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Executando Processo..."), EstadoStatus::Pesando},
};
// Texts composed with values that the status line shows translated.
constexpr const char *kModelosStatus[] = {
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "A estação não está escutando o controlador: porta %1 indisponível"),
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Sem conexão com o controlador Aplipack - reconectando..."),
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "PLC desconectado"),
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Leitor de etiquetas desconectado (porta %1) - reconectando..."),
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Balança desconectada (porta %1) - reconectando..."),
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Balança em rede desconectada (%1) - reconectando..."),
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Conexão recusada de %1: a linha espera %2"),
    QT_TRANSLATE_NOOP(
        "TF_ProducaoAutomatizada", "Conexão recusada de %1: a linha não tem host do controlador (host_automatizacao)"),
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada",
        "A linha não tem host do controlador (host_automatizacao): nenhuma conexão será aceita"),
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "O host do controlador %1 não resolve: nenhuma conexão será aceita"),
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Impressora com falha: %1"),
    QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Impressora mais lenta que a linha: %1 etiquetas aguardando"),
};
const QString kChaveFilaEtiquetas = QStringLiteral("etiquetas");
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
    setMinimumDate(QDate(1899, 12, 30));
    setSpecialValueText(QStringLiteral(" "));
    clearDate();
}

int TF_ProducaoAutomatizada::timerThreadInterval()
{
    if (s_timerInterval > 0)
        return s_timerInterval;
    bool ok = false;
    const int env = qEnvironmentVariableIntValue("TRUMO_TIMER_THREAD_MS", &ok);
    return ok && env > 0 ? env : kTimerThreadInterval;
}

void TF_ProducaoAutomatizada::setTimerThreadInterval(int ms)
{
    s_timerInterval = ms;
}

QColor TF_ProducaoAutomatizada::corDelphi(int valor)
{
    return QColor(valor & 0xFF, (valor >> 8) & 0xFF, (valor >> 16) & 0xFF);
}

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    F_ProducaoAutomatizada = this;
    Q_Empresa.setSql(QString::fromUtf8(station::sql::Q_Empresa));
    Q_Parametros.setSql(QString::fromUtf8(station::sql::Q_Parametros));
    Q_Processo.setSql(QString::fromUtf8(station::sql::Q_Processo));
    Q_ValidaTodasLinhasAplipack.setSql(QString::fromUtf8(station::sql::Q_ValidaTodasLinhasAplipack));
    Q_ParametrosProducao.setSql(QString::fromUtf8(station::sql::Q_ParametrosProducao));
    Q_ListError.setSql(station::sql::Q_ListError());
    ppRListError.DBPipelineListError = &Q_ListError;
    ppRListError.BeforePrint = [this] { ppRListErrorBeforePrint(); };
    m_livroEtiquetas = new labels::LivroEtiquetas(this);
    buildUi();
    connectEvents();
    qApp->installEventFilter(this);
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada()
{
    AguardaFimDaThread();
    m_livroEtiquetas->para();
    if (qApp)
        qApp->removeEventFilter(this);
}

void TF_ProducaoAutomatizada::buildUi()
{
    setWindowTitle(tr("Produção Automática - Asuan"));
    // The designed size; showing gives the window the screen (FormShow).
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
    btnInicio = new QPushButton(pnInicio);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    btnInicio->setFlat(true);
    btnInicio->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 14pt; border: none;"));
    btnInicio->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // F10 and the button start and stop the station; Enter (a keyboard-wedge scanner ends every
    // read with one) must not.
    btnInicio->setAutoDefault(false);
    btnInicio->setDefault(false);
    pnLayout->addWidget(btnInicio);
    MostraBotao(kIniciar);
    for (QWidget *w :
        {static_cast<QWidget *>(Label1), static_cast<QWidget *>(DBLookupComboBox1), static_cast<QWidget *>(Label2),
            static_cast<QWidget *>(cxDateEdit1), static_cast<QWidget *>(Label3), static_cast<QWidget *>(edtestacao)})
        top->addWidget(w);
    top->addStretch();
    top->addWidget(pnInicio);
    root->addLayout(top);

    edtprogresso = new QLineEdit(this);
    edtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    edtprogresso->setReadOnly(true);
    edtprogresso->setAutoFillBackground(true);
    QFont big = edtprogresso->font();
    big.setPointSize(20);
    big.setBold(true);
    edtprogresso->setFont(big);
    root->addWidget(edtprogresso);

    // The last box, the shift's counts and the last label, above the grid.
    auto *relance = new QHBoxLayout;
    pnResultado = new PainelResultado(corDelphi(kCorErroGeral), corDelphi(kCorCaixaUsada), this);
    relance->addWidget(pnResultado, 1);
    // The labels this workstation owes, and their reprint, beside the last label.
    auto *pendentes = new QVBoxLayout;
    lblEtiquetasPendentes = new QLabel(this);
    lblEtiquetasPendentes->setObjectName(QStringLiteral("lblEtiquetasPendentes"));
    btnReimprimirPendentes = new QPushButton(tr("Reimprimir pendentes"), this);
    btnReimprimirPendentes->setObjectName(QStringLiteral("btnReimprimirPendentes"));
    btnReimprimirPendentes->setAutoDefault(false);
    btnReimprimirPendentes->setToolTip(
        tr("Lista as etiquetas das caixas registradas que não foram impressas a tempo, para reimprimir"));
    pendentes->addStretch();
    pendentes->addWidget(lblEtiquetasPendentes);
    pendentes->addWidget(btnReimprimirPendentes);
    relance->addLayout(pendentes);
    MostraEtiquetasPendentes(0);
    pnEtiqueta = new PainelEtiqueta(this);
    relance->addWidget(pnEtiqueta);
    root->addLayout(relance);

    // Centre: the grid with the right-hand button bar.
    auto *centre = new QHBoxLayout;
    MainTable = new MainTableModel(this);
    MainTable->setColours(corDelphi(kCorErroGeral), corDelphi(kCorCaixaUsada));
    auto *grade = new GradeView(this);
    cxGrid1 = grade;
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(MainTable);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    cxGrid1->verticalHeader()->hide();
    QFont gridFont = cxGrid1->font();
    // The grid's fixed column widths were made for a narrow face: a ten-digit serial must fit.
    gridFont.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    gridFont.setPointSize(8);
    cxGrid1->setFont(gridFont);
    std::vector<int> larguras;
    int descricao = -1, mensagem = -1;
    const auto &cols = MainTableModel::columns();
    for (int i = 0; i < int(cols.size()); ++i) {
        larguras.push_back(cols[i].width);
        if (qstrcmp(cols[i].field, "descproduto") == 0)
            descricao = i;
        else if (qstrcmp(cols[i].field, "mensagem") == 0)
            mensagem = i;
    }
    grade->setLarguras(larguras, descricao, mensagem);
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
    btnPainelTurno = new QToolButton(this);
    btnPainelTurno->setObjectName(QStringLiteral("btnPainelTurno"));
    btnPainelTurno->setAutoRaise(true);
    btnPainelTurno->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    btnPainelTurno->setIconSize(QSize(32, 32));
    btnPainelTurno->setToolTip(tr("Turno em resumo: pesos, rejeições e caixas por hora"));
    bar->addWidget(btnatualizar);
    bar->addWidget(btnTabelaErros);
    bar->addWidget(btnPainelTurno);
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
    // The monitor on screen keeps the latest kLinhasMonitor lines (appendMonitor); the thread's
    // log file keeps them all. Nothing is ever undone there: no history of its edits is kept.
    mmMonitorar->setUndoRedoEnabled(false);
    mmMonitorar->hide();
    root->addWidget(mmMonitorar, 1);

    TimerThread = new QTimer(this);
    TimerThread->setObjectName(QStringLiteral("TimerThread"));
    TimerThread->setInterval(timerThreadInterval());

    m_dispositivos = new DispositivosEstacao(this);
    m_timerGrade = new QTimer(this);
    m_timerGrade->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; refreshes are at least an interval apart.
    m_timerGrade->setTimerType(Qt::PreciseTimer);
    connect(m_timerGrade, &QTimer::timeout, this, [this] { AtualizaGradePedida(); });
    m_timerStatus = new QTimer(this);
    m_timerStatus->setSingleShot(true);
    connect(m_timerStatus, &QTimer::timeout, this, [this] { edtprogresso->setUpdatesEnabled(true); });
    m_timerMonitor = new QTimer(this);
    m_timerMonitor->setSingleShot(true);
    m_timerMonitor->setInterval(kIntervaloMonitorMs);
    connect(m_timerMonitor, &QTimer::timeout, this, [this] { appendMonitor(); });
    // The reading thread's lines wait in order and reach the monitor together, a few times a
    // second: one append, layout and paint of the monitor for many lines, not one per line.
    connect(
        m_monitor.get(), &MonitorEsteira::linhasEsperando, this,
        [this] {
            if (!m_timerMonitor->isActive())
                m_timerMonitor->start();
        },
        Qt::QueuedConnection);

    setPainelInicio(clGreen, true);
    MostraTexto(kParado);
}

void TF_ProducaoAutomatizada::connectEvents()
{
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this,
        [this](int) { ui::guarded([&] { Q_EmpresaAfterScroll(); }); });
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this](int) { ui::guarded([&] { HabilitaInicio(); }); });
    DBLookupComboBox1->installEventFilter(this);
    connect(cxDateEdit1, &QDateEdit::dateChanged, this, [this](const QDate &) {
        ui::guarded([&] { HabilitaInicio(); });
        pnResultado->limpa();
    });
    connect(&labels::AvisoEtiquetas::instancia(), &labels::AvisoEtiquetas::layoutAusente, this,
        [this](double idLayout, const QString &caixa, bool etiquetaErro) {
            ui::guarded([&] { AvisaLayoutAusente(idLayout, caixa, etiquetaErro); });
        });
    connect(btnInicio, &QPushButton::clicked, this, [this] { ui::guarded([&] { btnInicioClick(); }); });
    connect(btnatualizar, &QToolButton::clicked, this, [this] { ui::guarded([&] { btnatualizarClick(); }); });
    connect(btnTabelaErros, &QToolButton::clicked, this, [this] { ui::guarded([&] { btnTabelaErrosClick(); }); });
    connect(btnPainelTurno, &QToolButton::clicked, this, [this] { ui::guarded([&] { btnPainelTurnoClick(); }); });
    connect(btnReimprimirPendentes, &QPushButton::clicked, this,
        [this] { ui::guarded([&] { btnReimprimirPendentesClick(); }); });
    connect(m_livroEtiquetas, &labels::LivroEtiquetas::pendentesMudaram, this,
        &TF_ProducaoAutomatizada::MostraEtiquetasPendentes, Qt::QueuedConnection);
    connect(m_livroEtiquetas, &labels::LivroEtiquetas::aguardandoMudou, this,
        &TF_ProducaoAutomatizada::MostraEtiquetasAguardando, Qt::QueuedConnection);
    connect(
        m_livroEtiquetas, &labels::LivroEtiquetas::impressoraMudou, this,
        [this](const QString &falha) {
            lblEtiquetasPendentes->setProperty("falhaImpressora", falha);
            AlertaDispositivo(QStringLiteral("impressora"),
                falha.isEmpty() ? QString() : QStringLiteral("Impressora com falha: %1").arg(falha));
        },
        Qt::QueuedConnection);
    connect(
        m_livroEtiquetas, &labels::LivroEtiquetas::reimpressaoConcluida, this,
        [this](int impressas, int naoImpressas) {
            Monitoragem(
                tr("Reimpressão concluída: %1 etiquetas impressas, %2 não impressas").arg(impressas).arg(naoImpressas));
        },
        Qt::QueuedConnection);
    connect(cbMonitorar, &QCheckBox::clicked, this, [this] { ui::guarded([&] { cbMonitorarClick(); }); });
    connect(edtprogresso, &QLineEdit::textChanged, this, [this] { ui::guarded([&] { edtprogressoChange(); }); });
    connect(TimerThread, &QTimer::timeout, this, [this] { ui::guarded([&] { TimerThreadTimer(); }); });

    // What the devices report; the dialogs are the window's.
    connect(m_dispositivos, &DispositivosEstacao::alerta, this,
        [this](const QString &chave, const QString &texto) { AlertaDispositivo(chave, texto); });
    connect(m_dispositivos, &DispositivosEstacao::aviso, this, [this](const QString &texto) { Monitoragem(texto); });
    connect(m_dispositivos, &DispositivosEstacao::avisoOperador, this,
        [](const QString &titulo, const QString &texto) { ui::Dialogs::instance().warning(titulo, texto); });
}

void TF_ProducaoAutomatizada::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        ui::guarded([&] { FormShow(); });
}

void TF_ProducaoAutomatizada::FormShow()
{
    setTitleBar(true);
    // The screen's room, also where nothing maximises the window (no window manager).
    if (const QScreen *tela = screen(); tela && !isMaximized()) {
        const QRect area = tela->availableGeometry();
        resize(area.size());
        move(area.topLeft());
    }
    setWindowState(windowState() | Qt::WindowMaximized);

    Q_Empresa.close();
    Q_Empresa.open();
    {
        const QSignalBlocker block(DBLookupComboBox1);
        DBLookupComboBox1->clear();
        for (bool ok = !Q_Empresa.eof(); ok; ok = Q_Empresa.next())
            DBLookupComboBox1->addItem(Q_Empresa.field(QStringLiteral("descricao")).toString(),
                Q_Empresa.field(QStringLiteral("id_linha_producao")));
        // No line is chosen at opening: the operator picks one before the start panel lights up.
        Q_Empresa.first();
        DBLookupComboBox1->setCurrentIndex(-1);
    }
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

    const QVariant empresa = Q_Empresa.field(QStringLiteral("codigo_empresa"));
    Q_Parametros.close();
    Q_Parametros.setReal(QStringLiteral("codigo_empresa"), empresa.toDouble());
    Q_Parametros.open();
    Q_ParametrosProducao.close();
    Q_ParametrosProducao.setInteger(QStringLiteral("CODIGO_EMPRESA"), empresa.toLongLong());
    Q_ParametrosProducao.setText(QStringLiteral("NOME_ESTACAO"), edtestacao->text());
    Q_ParametrosProducao.setInteger(QStringLiteral("ITEM_BALANCA"), 0);
    Q_ParametrosProducao.open();
    ConfiguraLivroEtiquetas();

    MostraTexto(kAguardandoIniciar);
    TimerThread->stop();
    TimerThread->setInterval(timerThreadInterval());
    codControleConexao = 10;
    vControleValor.clear();
    // The date and workstation are only known now; without this the start stays disabled until
    // the operator picks a line again.
    HabilitaInicio();
}

void TF_ProducaoAutomatizada::Q_EmpresaAfterScroll()
{
    const int row = DBLookupComboBox1->currentIndex();
    if (row >= 0)
        Q_Empresa.seek(row);
    HabilitaInicio();
    pnResultado->limpa();
    Q_Processo.close();
    Q_Processo.setReal(QStringLiteral("ID_LINHA_PRODUCAO"),
        row >= 0 ? Q_Empresa.field(QStringLiteral("id_linha_producao")).toDouble() : 0);
    Q_Processo.open();
}

void TF_ProducaoAutomatizada::setPainelInicio(const QColor &cor, bool habilitado)
{
    pnInicio->setStyleSheet(QStringLiteral("QFrame#pnInicio { background-color: %1; }").arg(cor.name()));
    pnInicio->setProperty("cor", cor);
    pnInicio->setEnabled(habilitado);
}

void TF_ProducaoAutomatizada::HabilitaInicio()
{
    if (!edtestacao->text().isEmpty() && !DBLookupComboBox1->currentText().isEmpty() && !cxDateEdit1->isEmpty()) {
        if (m_estado != Estado::Executando) {
            setPainelInicio(clGreen, true);
        } else {
            MostraBotao(kParar);
            setPainelInicio(corDelphi(kCorParar), true);
        }
    } else {
        setPainelInicio(clMedGray, false);
    }
}

// Running: no close button, so the window cannot be closed from its title bar.
void TF_ProducaoAutomatizada::setTitleBar(bool podeFechar)
{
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

void TF_ProducaoAutomatizada::ControlaProcesso(bool iniciar)
{
    if (iniciar) {
        m_estado = Estado::Executando;
        setTitleBar(false);
        vErroThread = false;
        vReiniciaThread = cbReiniciaThread->isChecked();
        m_statusCiclo = kAguardandoPesagem;
        MostraStatus(m_statusCiclo);
        MostraBotao(kParar);
        setPainelInicio(corDelphi(kCorParar), true);
        TimerThread->start();
        // A thread still finishing after a stop is left alone: its successor starts when it ends.
        if (ThreadLeitura && !ThreadLeitura->isInterruptionRequested() && !ThreadLeitura->isRunning()
            && !ThreadLeitura->isFinished())
            ThreadLeitura->start();
        DBLookupComboBox1->setEnabled(false);
        cxDateEdit1->setEnabled(false);
    } else {
        m_estado = Estado::Parado;
        setTitleBar(true);
        m_dispositivos->ParaDeEscutar();
        m_alertasDispositivo.clear();
        m_alertaBanco.clear();
        MostraTexto(kParado);
        MostraBotao(kIniciar);
        setPainelInicio(clGreen, true);
        TimerThread->stop();
        if (ThreadLeitura)
            ThreadLeitura->EscreveParadaOPC();
        if (ThreadLeitura && !ThreadLeitura->isInterruptionRequested()) {
            ThreadLeitura->DesconectarThread();
            m_dispositivos->LiberaDispositivosNaParada();
            ThreadLeitura->Termina();
        } else if (!ThreadLeitura) {
            m_dispositivos->FechaDispositivos();
        }
        DBLookupComboBox1->setEnabled(true);
        cxDateEdit1->setEnabled(true);
    }
}

std::unique_ptr<TThreadLeitura> TF_ProducaoAutomatizada::NovaThreadLeitura()
{
    return std::make_unique<TThreadLeitura>(contexto(), *m_dispositivos, m_monitor);
}

bool TF_ProducaoAutomatizada::CriaThread()
{
    try {
        return CriaThreadNaSessao();
    } catch (const trumo::DatabaseError &e) {
        if (!e.connectionLost())
            throw;
        // The window's own session went with a server restart: a new one, and once more.
        qCWarning(lcJanela).noquote() << "window session lost, reopened:" << e.message().simplified();
        db::Connections::reconnect();
        return CriaThreadNaSessao();
    }
}

bool TF_ProducaoAutomatizada::CriaThreadNaSessao()
{
    ConfiguraLivroEtiquetas();
    std::unique_ptr<TThreadLeitura> thread = NovaThreadLeitura();
    const TCriacaoThread criacao = thread->VerificarPerifericos();
    if (criacao.erro) {
        vErroThread = true;
        vReiniciaThread = false;
    }
    if (criacao.pararEstacao)
        ControlaProcesso(false);
    if (!criacao.iniciar)
        return false;
    TThreadLeitura *t = thread.release();
    // Everything the thread reports arrives queued, in the order it was said.
    const auto naJanela = [this](auto f) { return [this, f](auto &&...a) { ui::guarded([&] { (this->*f)(a...); }); }; };
    connect(t, &TThreadLeitura::status, this, naJanela(&TF_ProducaoAutomatizada::MostraStatus), Qt::QueuedConnection);
    connect(
        t, &TThreadLeitura::limpaMonitor, this, naJanela(&TF_ProducaoAutomatizada::LimpaMonitor), Qt::QueuedConnection);
    connect(t, &TThreadLeitura::bancoIndisponivel, this, naJanela(&TF_ProducaoAutomatizada::MostraBancoIndisponivel),
        Qt::QueuedConnection);
    connect(t, &TThreadLeitura::bancoDisponivel, this, naJanela(&TF_ProducaoAutomatizada::BancoDisponivel),
        Qt::QueuedConnection);
    connect(t, &TThreadLeitura::alertaDispositivo, this, naJanela(&TF_ProducaoAutomatizada::AlertaDispositivo),
        Qt::QueuedConnection);
    // A refresh is asked for at once: the request itself is queued and collapses with others.
    connect(
        t, &TThreadLeitura::caixaConcluida, this, [this] { PedeAtualizacaoGrade(); }, Qt::DirectConnection);
    // The thread hands its result over on itself, under a lock; the end handler, queued once the
    // thread has finished, takes it.
    struct Fim
    {
        QMutex trava;
        TFimThread valor;
    };
    auto fim = std::make_shared<Fim>();
    connect(
        t, &TThreadLeitura::encerrada, this,
        [fim](const TFimThread &f) {
            QMutexLocker travado(&fim->trava);
            fim->valor = f;
        },
        Qt::DirectConnection);
    connect(
        t, &QThread::finished, this,
        [this, t, fim] {
            TFimThread f;
            {
                QMutexLocker travado(&fim->trava);
                f = fim->valor;
            }
            ui::guarded([&] { ExecutarDepoisThread(t, f); });
        },
        Qt::QueuedConnection);
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    ThreadLeitura = t;
    return true;
}

void TF_ProducaoAutomatizada::IniciaThread()
{
    if (CriaThread())
        ControlaProcesso(true);
    else
        ControlaProcesso(false);
}

void TF_ProducaoAutomatizada::btnInicioClick()
{
    if (m_estado == Estado::Parado) {
        // The previous thread releases the devices the new one opens: wait until the window has
        // heard of its end (its release is queued before that), without holding up the window.
        if (ThreadLeitura && (ThreadLeitura->isRunning() || ThreadLeitura->isFinished())) {
            m_inicioPendente = true;
            ControlaProcesso(true);
            return;
        }
        if (!ThreadLeitura)
            m_dispositivos->setReciclando(false); // nothing left to hand over
        if (!CriaThread())
            return;
        ControlaProcesso(true);
    } else {
        vReiniciaThread = false;
        m_inicioPendente = false;
        m_dispositivos->setReciclando(m_cliqueDaReciclagem);
        ControlaProcesso(false);
    }
}

void TF_ProducaoAutomatizada::TimerThreadTimer()
{
    // A thread started while the database or the PLC is away could not open its line or its tags:
    // the recycle waits for the next tick (the running thread is already reconnecting).
    if (!m_alertaBanco.isEmpty() || m_alertasDispositivo.contains(QStringLiteral("plc")) || !BancoAlcancavel())
        return;
    // The line's controller connections and the messages they sent stay for the next thread: a
    // box sent while the threads change hands is answered, not lost with a closed connection.
    m_cliqueDaReciclagem = true;
    const auto fim = qScopeGuard([this] { m_cliqueDaReciclagem = false; });
    btnInicio->click();
    btnInicio->click();
}

// Whether the window's session reaches the database now; a session the server ended is replaced.
bool TF_ProducaoAutomatizada::BancoAlcancavel()
{
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        try {
            if (tentativa > 0)
                db::Connections::reconnect();
            db::Query sonda;
            sonda.setSql(QString::fromLatin1(station::sql::SondaBanco));
            sonda.open();
            return true;
        } catch (const trumo::DatabaseError &e) {
            if (!e.sessionFailure())
                throw;
            qCInfo(lcJanela).noquote() << "recycle postponed, database not reachable:" << e.message().simplified();
        }
    }
    return false;
}

void TF_ProducaoAutomatizada::btnatualizarClick()
{
    const int row = DBLookupComboBox1->currentIndex();
    double linha = 0;
    if (row >= 0 && Q_Empresa.seek(row))
        linha = Q_Empresa.field(QStringLiteral("id_linha_producao")).toDouble();
    try {
        MainTable->refresh(cxDateEdit1->date(), linha);
    } catch (const trumo::DatabaseError &e) {
        // A table locked past the lock time-out (or a statement past its own): the grid keeps its
        // rows until the next refresh; while the station runs nobody is held up by a dialog.
        if (e.timedOut() && running()) {
            qCWarning(lcJanela).noquote() << "grid not refreshed:" << e.message().simplified();
            return;
        }
        if (!e.connectionLost())
            throw;
        // The server restarted or went away: a new session, and the refresh once more. While the
        // station runs, the status line already says the database is down: no dialog per box.
        try {
            db::Connections::reconnect();
            MainTable->refresh(cxDateEdit1->date(), linha);
        } catch (const trumo::DatabaseError &again) {
            qCWarning(lcJanela).noquote() << "grid not refreshed:" << again.message().simplified();
            if (!running())
                throw;
            return;
        }
    }
    AtualizaResultado(linha);
    emit gridRefreshed();
}

void TF_ProducaoAutomatizada::PedeAtualizacaoGrade()
{
    if (m_atualizacaoPendente.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Refreshes follow each other at least kIntervaloGradeMs apart: a box every few
            // seconds still refreshes the grid at once, a fast line has its latest rows shown a
            // few times a second instead of the grid queried and painted for every box.
            const qint64 desde = m_ultimaAtualizacao.isValid() ? m_ultimaAtualizacao.elapsed() : kIntervaloGradeMs;
            if (desde >= kIntervaloGradeMs)
                AtualizaGradePedida();
            else
                m_timerGrade->start(int(kIntervaloGradeMs - desde));
        },
        Qt::QueuedConnection);
}

void TF_ProducaoAutomatizada::AtualizaGradePedida()
{
    m_atualizacaoPendente = false;
    m_ultimaAtualizacao.start();
    ui::guarded([&] { btnatualizarClick(); });
}

void TF_ProducaoAutomatizada::MostraStatus(const QString &texto)
{
    m_statusCiclo = texto;
    if (!running())
        return;
    // The cycle changes the status twice a box. Every change is set, in order; on a fast line the
    // box is painted with the latest text at most every kIntervaloStatusMs instead of at every
    // change.
    if (m_ultimoStatus.isValid() && m_ultimoStatus.elapsed() < kIntervaloStatusMs && !m_timerStatus->isActive()) {
        edtprogresso->setUpdatesEnabled(false);
        m_timerStatus->start(int(kIntervaloStatusMs - m_ultimoStatus.elapsed()));
    }
    m_ultimoStatus.start();
    if (!m_alertaBanco.isEmpty())
        MostraTexto(m_alertaBanco, EstadoStatus::Falha);
    else if (!m_alertasDispositivo.isEmpty())
        MostraTextos(m_alertasDispositivo.values(), EstadoStatus::Falha);
    else
        MostraTexto(texto);
}

void TF_ProducaoAutomatizada::DefineAlerta(const QString &chave, const QString &alerta, bool monitora)
{
    if (alerta.isEmpty()) {
        if (m_alertasDispositivo.remove(chave) == 0)
            return;
    } else {
        if (m_alertasDispositivo.value(chave) == alerta)
            return;
        m_alertasDispositivo.insert(chave, alerta);
        if (monitora) {
            Monitoragem(alerta);
            qCWarning(lcJanela).noquote() << alerta;
        }
    }
    MostraStatus(m_statusCiclo);
}

void TF_ProducaoAutomatizada::LimpaMonitor()
{
    mmMonitorar->clear();
    for (const QString &alerta : std::as_const(m_alertasDispositivo))
        Monitoragem(alerta);
}

void TF_ProducaoAutomatizada::MostraBancoIndisponivel(const QString &motivo)
{
    const bool primeiro = m_alertaBanco.isEmpty();
    m_alertaBanco = kBancoIndisponivel;
    MostraStatus(m_statusCiclo);
    // One warning for the whole outage, not one per box.
    if (primeiro)
        ui::Dialogs::instance().warning(ui::kCaptionAdvertencia,
            tr("O banco de dados está indisponível (%1). As caixas são recusadas com ERROR_9999 até ele voltar; "
               "a estação reconecta sozinha.")
                .arg(motivo));
}

void TF_ProducaoAutomatizada::BancoDisponivel()
{
    m_alertaBanco.clear();
    MostraStatus(m_statusCiclo);
    PedeAtualizacaoGrade();
}

void TF_ProducaoAutomatizada::ImprimeTabelaErros(QPrinter &impressora)
{
    Q_ListError.close();
    Q_ListError.open();
    ppRListError.print(impressora);
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick()
{
    Q_ListError.close();
    Q_ListError.open();
    // Released when this returns, also when showing fails.
    const std::unique_ptr<TF_Preview> preview = std::make_unique<TF_Preview>(this);
    preview->Execute(ppRListError);
}

TF_PainelTurno *TF_ProducaoAutomatizada::PainelTurno()
{
    if (!m_painelTurno) {
        m_painelTurno = new TF_PainelTurno(corDelphi(kCorErroGeral), corDelphi(kCorCaixaUsada), this);
        // The panel shows what the grid shows, refreshed with it.
        connect(this, &TF_ProducaoAutomatizada::gridRefreshed, m_painelTurno, [this] {
            const int row = DBLookupComboBox1->currentIndex();
            m_painelTurno->setSelecao(row >= 0 ? DBLookupComboBox1->itemData(row).toDouble() : 0,
                DBLookupComboBox1->currentText(), cxDateEdit1->date());
            ui::guarded([&] { m_painelTurno->PedeAtualizacao(); });
        });
    }
    return m_painelTurno;
}

void TF_ProducaoAutomatizada::btnPainelTurnoClick()
{
    TF_PainelTurno *painel = PainelTurno();
    const int row = DBLookupComboBox1->currentIndex();
    painel->setSelecao(row >= 0 ? DBLookupComboBox1->itemData(row).toDouble() : 0, DBLookupComboBox1->currentText(),
        cxDateEdit1->date());
    if (painel->isVisible()) {
        painel->Atualiza();
        painel->raise();
        painel->activateWindow();
    } else {
        painel->show();
    }
}

void TF_ProducaoAutomatizada::ppRListErrorBeforePrint()
{
    if (!ppRListError.ppImage2.Visible || ppRListError.ppImage2.Tag != 0)
        return;
    ppRListError.ppImage2.Tag = 1;
    // Without a readable logo the table prints without it.
    try {
        ppRListError.ppImage2.picture = trumo::LogotipoEmpresa();
    } catch (...) {
        qCWarning(lcJanela).noquote() << "error table printed without the company logo:"
                                      << ui::currentExceptionMessage();
        ppRListError.ppImage2.picture = QImage();
    }
}

void TF_ProducaoAutomatizada::ExecutarDepoisThread(TThreadLeitura *encerrada, const TFimThread &fim)
{
    if (ThreadLeitura == encerrada)
        ThreadLeitura = nullptr;
    vControleValor = fim.vControleValor;
    if (fim.vErroThread) {
        vErroThread = true;
        vReiniciaThread = cbReiniciaThread->isChecked();
    }
    MostraTexto(kParado);
    if (vErroThread)
        ControlaProcesso(false);
    // An automatic restart gets a new thread at once; the ended one is never used again.
    if (vReiniciaThread && encerrada && encerrada->isInterruptionRequested()) {
        m_inicioPendente = false;
        IniciaThread();
    } else if (m_inicioPendente) {
        m_inicioPendente = false;
        if (running())
            IniciaThread();
    }
    // A recycle ends with its new thread (or without one): devices are released as usual again.
    if (m_dispositivos->reciclando() && !m_inicioPendente) {
        m_dispositivos->setReciclando(false);
        if (!running())
            m_dispositivos->FechaDispositivos();
    }
}

void TF_ProducaoAutomatizada::AguardaFimDaThread()
{
    QPointer<TThreadLeitura> t = ThreadLeitura;
    if (t) {
        if (!t->isInterruptionRequested())
            t->Termina();
        // The thread hands its last notifications to this thread: keep serving them while waiting.
        while (t && !t->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ThreadLeitura = nullptr;
    }
    // Its last notifications, reply and release of the devices were queued as it ended: the
    // controller's connections get a few seconds to write that reply before they go (with the
    // window, or with the process on a SIGTERM).
    QCoreApplication::sendPostedEvents(this);
    m_dispositivos->AguardaRespostasFinais(kPrazoRespostaFinalMs);
}

void TF_ProducaoAutomatizada::Monitoragem(const QString &mensagem)
{
    if (!m_monitor->adiciona(mensagem).isEmpty())
        appendMonitor();
}

void TF_ProducaoAutomatizada::appendMonitor()
{
    const QStringList linhas = m_monitor->retira();
    if (linhas.isEmpty())
        return;
    mmMonitorar->appendPlainText(linhas.join(QLatin1Char('\n')));
    // The oldest lines go in one cut (the document's own block limit lays out every line it
    // removes, one at a time).
    QTextDocument *documento = mmMonitorar->document();
    if (const int excesso = documento->blockCount() - kLinhasMonitor; excesso > 0) {
        QTextCursor corte(documento);
        corte.setPosition(documento->findBlockByNumber(excesso).position(), QTextCursor::KeepAnchor);
        corte.removeSelectedText();
    }
    for (const QString &linha : std::as_const(linhas))
        emit linhaMonitor(linha);
}

void TF_ProducaoAutomatizada::cbMonitorarClick()
{
    m_monitor->liga(cbMonitorar->isChecked());
    if (cbMonitorar->isChecked()) {
        mmMonitorar->clear();
        mmMonitorar->show();
    } else {
        mmMonitorar->hide();
    }
}

TF_ProducaoAutomatizada::EstadoStatus TF_ProducaoAutomatizada::EstadoDoStatus(const QString &texto, bool executando)
{
    if (texto == kParado)
        return EstadoStatus::Parado;
    if (texto == kAguardandoIniciar)
        return EstadoStatus::Neutro;
    if (texto == kBancoIndisponivel)
        return EstadoStatus::Falha;
    for (const TextoStatus &t : kTextosStatus) {
        if (texto == QLatin1String(t.texto))
            return t.estado;
    }
    return executando ? EstadoStatus::Aguardando : EstadoStatus::Neutro;
}

std::pair<QColor, QColor> TF_ProducaoAutomatizada::CoresStatus(EstadoStatus estado)
{
    switch (estado) {
    case EstadoStatus::Aguardando:
        return {QColor(0x1b, 0x5e, 0x20), QColor(0xe2, 0xf3, 0xe2)};
    case EstadoStatus::Pesando:
        return {QColor(0x0d, 0x3c, 0x78), QColor(0xd6, 0xe6, 0xfa)};
    case EstadoStatus::Parado:
        return {QColor(Qt::red), QColor(Qt::white)};
    case EstadoStatus::Falha:
        return {QColor(Qt::white), QColor(0xc6, 0x28, 0x28)};
    case EstadoStatus::Neutro:
        break;
    }
    return {QColor(Qt::black), QColor(Qt::white)};
}

void TF_ProducaoAutomatizada::MostraTexto(const QString &fonte, std::optional<EstadoStatus> estado)
{
    MostraTextos({fonte}, estado);
}

void TF_ProducaoAutomatizada::MostraTextos(const QStringList &fontes, std::optional<EstadoStatus> estado)
{
    const QString separador = QStringLiteral(" | ");
    const QString fonte = fontes.join(separador);
    // Each text on its own: a template's value must not swallow the texts after it.
    QStringList exibidos;
    for (const QString &f : fontes)
        exibidos << station::TextoExibido("TF_ProducaoAutomatizada", f, kModelosStatus);
    const EstadoStatus e = estado ? *estado : EstadoDoStatus(fonte, running());
    edtprogresso->setProperty(station::kTextoOriginal, fonte);
    edtprogresso->setProperty("estado", int(e));
    edtprogresso->setText(exibidos.join(separador));
    edtprogressoChange();
}

void TF_ProducaoAutomatizada::MostraBotao(const QString &fonte)
{
    btnInicio->setProperty(station::kTextoOriginal, fonte);
    btnInicio->setText(station::TextoExibido("TF_ProducaoAutomatizada", fonte));
}

EstadoStatus TF_ProducaoAutomatizada::estadoStatus() const
{
    return EstadoStatus(edtprogresso->property("estado").toInt());
}

// The status line's colours tell the state at a glance: waiting, weighing, stopped, a fault.
void TF_ProducaoAutomatizada::edtprogressoChange()
{
    const auto [texto, fundo] = CoresStatus(estadoStatus());
    QPalette p = edtprogresso->palette();
    p.setColor(QPalette::Text, texto);
    p.setColor(QPalette::Base, fundo);
    edtprogresso->setPalette(p);
}

void TF_ProducaoAutomatizada::AtualizaResultado(double linha)
{
    const QDate data = cxDateEdit1->date();
    if (!m_contagem.mesmoDia(linha, data))
        m_contagem.reinicia(linha, data);
    // The counts follow the records the grid has just read; only a line faster than a page of
    // the grid per refresh (or a new line or day) has them read since the last one counted.
    std::vector<station::ContagemTurno::Registro> registros;
    const int n = MainTable->rowCount();
    registros.reserve(size_t(n));
    for (int r = 0; r < n; ++r)
        registros.push_back({MainTable->campo(r, QStringLiteral("id_producao_automatica")).toDouble(),
            MainTable->campo(r, QStringLiteral("mensagem")),
            !MainTable->campo(r, QStringLiteral("id_lote_entrada")).isNull()});
    if (!m_contagem.adiciona(registros, !MainTable->canFetchMore({})))
        m_consultaContagem.LeDesde(m_contagem, linha, data);
    pnResultado->mostraContagem(m_contagem.aceitas(), m_contagem.rejeitadas());
    if (n == 0) {
        pnResultado->mostraNenhuma();
        return;
    }
    PainelResultado::UltimaCaixa u;
    u.registro = MainTable->campo(0, QStringLiteral("data_criacao")).toDateTime();
    u.serial = MainTable->campo(0, QStringLiteral("id_pre_etiqueta")).toString();
    u.numeroCaixa = MainTable->campo(0, QStringLiteral("numero_caixa")).toString();
    u.mensagem = MainTable->campo(0, QStringLiteral("mensagem"));
    u.pesoLiquido = MainTable->campo(0, QStringLiteral("peso_liquido"));
    u.registrada = registros.front().registrada;
    pnResultado->mostra(u);
}

void TF_ProducaoAutomatizada::AvisaLayoutAusente(double idLayout, const QString &caixa, bool etiquetaErro)
{
    QString texto;
    if (etiquetaErro) {
        // An error label names its box's station record: the record says which box and line.
        db::Query q;
        q.setSql(QString::fromUtf8(station::sql::RegistroDaEtiquetaErro));
        q.setReal(QStringLiteral("id_producao_automatica"), caixa.toDouble());
        q.open();
        const QString serial = q.isEmpty() ? QString() : q.field(QStringLiteral("id_pre_etiqueta")).toString();
        const QString linha = q.isEmpty() ? QString() : q.field(QStringLiteral("linha")).toString();
        texto = QStringLiteral("Etiqueta de erro não impressa: layout %1 não existe (registro %2, caixa %3, linha %4)")
                    .arg(trumo::NumeroTexto(idLayout), caixa, serial.isEmpty() ? QStringLiteral("?") : serial,
                        linha.isEmpty() ? QStringLiteral("?") : linha);
    } else {
        texto = QStringLiteral("Etiqueta da caixa %1 não impressa: layout %2 não existe")
                    .arg(caixa, trumo::NumeroTexto(idLayout));
    }
    qCWarning(lcJanela).noquote() << texto;
    Monitoragem(texto);
}

void TF_ProducaoAutomatizada::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The last label as large as the window's height allows, so its weight and box number can be
    // read; the grid keeps the rest.
    const int altura = std::clamp(height() / 3, 200, 380);
    pnEtiqueta->setFixedSize(altura * 6 / 5, altura);
}

StationContext TF_ProducaoAutomatizada::contexto()
{
    StationContext c;
    c.linha = Q_Empresa.record();
    c.parametros = Q_Parametros.record();
    for (bool ok = Q_Processo.first(); ok; ok = Q_Processo.next())
        c.processos.push_back(Q_Processo.record());
    Q_Processo.first();
    if (Q_ValidaTodasLinhasAplipack.isOpen()) {
        for (bool ok = Q_ValidaTodasLinhasAplipack.first(); ok; ok = Q_ValidaTodasLinhasAplipack.next())
            c.linhasAplipack.push_back(Q_ValidaTodasLinhasAplipack.record());
        Q_ValidaTodasLinhasAplipack.first();
    }
    c.vControleValor = vControleValor;
    if (Q_ParametrosProducao.isOpen() && !Q_ParametrosProducao.isEmpty())
        c.parametrosProducao = Q_ParametrosProducao.record();
    c.estacao = edtestacao->text();
    c.dataProducao = cxDateEdit1->date();
    c.livroEtiquetas = m_livroEtiquetas;
    return c;
}

void TF_ProducaoAutomatizada::ConfiguraLivroEtiquetas()
{
    labels::ConfiguracaoLivro c = labels::ConfiguracaoLivroDoAmbiente();
    c.estacao = edtestacao->text();
    if (Q_ParametrosProducao.isOpen() && !Q_ParametrosProducao.isEmpty())
        c.portaImpressora = Q_ParametrosProducao.field(QStringLiteral("porta_impressora_1")).toString();
    const labels::ConfiguracaoLivro antes = m_livroEtiquetas->configuracao();
    if (c.estacao == antes.estacao && c.portaImpressora == antes.portaImpressora)
        return;
    m_livroEtiquetas->configura(c);
    if (c.estacao.isEmpty())
        return;
    // Owed labels are the operator's to reprint; the count shows from the start.
    MostraEtiquetasPendentes(labels::EtiquetasDevidas(c.estacao));
}

void TF_ProducaoAutomatizada::MostraEtiquetasPendentes(int pendentes)
{
    m_etiquetasPendentes = std::max(pendentes, 0);
    lblEtiquetasPendentes->setText(tr("Etiquetas pendentes: %1").arg(m_etiquetasPendentes));
    lblEtiquetasPendentes->setProperty("pendentes", m_etiquetasPendentes);
    lblEtiquetasPendentes->setStyleSheet(
        m_etiquetasPendentes > 0 ? QStringLiteral("color: #b00000; font-weight: bold;") : QString());
    btnReimprimirPendentes->setEnabled(m_etiquetasPendentes > 0);
    emit etiquetasPendentesMudaram(m_etiquetasPendentes);
}

void TF_ProducaoAutomatizada::MostraEtiquetasAguardando(int aguardando)
{
    m_etiquetasAguardando = aguardando;
    lblEtiquetasPendentes->setProperty("aguardando", aguardando);
    // The line outruns its printer: the operator slows it before labels come too late.
    const bool atrasada = aguardando > m_livroEtiquetas->configuracao().limiteFila;
    const bool jaAtrasada = m_alertasDispositivo.contains(kChaveFilaEtiquetas);
    DefineAlerta(kChaveFilaEtiquetas,
        atrasada ? QStringLiteral("Impressora mais lenta que a linha: %1 etiquetas aguardando").arg(aguardando)
                 : QString(),
        !jaAtrasada);
    emit etiquetasAguardandoMudou(aguardando);
}

void TF_ProducaoAutomatizada::btnReimprimirPendentesClick()
{
    TF_EtiquetasDevidas lista(m_livroEtiquetas, edtestacao->text(), this);
    ui::Dialogs::instance().showModal(lista);
    if (!lista.Pedidas().isEmpty())
        Monitoragem(tr("Reimpressão de %1 etiquetas pendentes pedida").arg(lista.Pedidas().size()));
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent *event)
{
    if (running()) {
        event->ignore();
        return;
    }
    AguardaFimDaThread();
    event->accept();
}

void TF_ProducaoAutomatizada::reject()
{
    if (running())
        return;
    AguardaFimDaThread();
    QDialog::reject();
}

bool TF_ProducaoAutomatizada::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_F10 && w && (w == this || isAncestorOf(w))) {
            if (pnInicio->isEnabled())
                btnInicio->click();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == DBLookupComboBox1) {
        ui::guarded([&] { HabilitaInicio(); });
    }
    return QDialog::eventFilter(watched, event);
}
