// The report viewer: its toolbar, zoom list, page number and keys, scrolling a page at a time, and
// printing.
#include "Preview.h"

#include "Dialogs.h"
#include "Errors.h"
#include "ExceptionGuard.h"
#include "Report.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Gap QPrintPreviewWidget keeps above a page it scrolls to.
constexpr int kBorda = 10;

// Sorted by top edge so that callers can take entry n - 1 as page n; this relies on the scene
// holding one item per page, laid out downwards. A null view or one without a scene gives an empty
// list, which callers treat as "no such page".
QList<QGraphicsItem *> paginasDaCena(QGraphicsView *v)
{
    QList<QGraphicsItem *> itens;
    if (v && v->scene())
        itens = v->scene()->items();
    std::sort(itens.begin(), itens.end(),
        [](QGraphicsItem *a, QGraphicsItem *b) { return a->sceneBoundingRect().top() < b->sceneBoundingRect().top(); });
    return itens;
}

QToolButton *botao(QWidget *parent, const char *nome, const QString &dica, QStyle::StandardPixmap icone)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(nome));
    b->setToolTip(dica);
    b->setIcon(parent->style()->standardIcon(icone));
    b->setAutoRaise(true);
    return b;
}

} // namespace

// The order matters: FormShow selects entry 0, and AdrockComboBox1Change reads the entries from
// index 3 on as percentages. A new named zoom therefore goes before "10%" and needs that 3 raised,
// plus a branch of its own.
const QStringList &TF_Preview::itensZoom()
{
    static const QStringList itens {QStringLiteral("Largura da Página"), QStringLiteral("Página Inteira"),
        QStringLiteral("Tamanho Normal"), QStringLiteral("10%"), QStringLiteral("25%"), QStringLiteral("50%"),
        QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%")};
    return itens;
}

TF_Preview::TF_Preview(QWidget *parent) : QDialog(parent), m_printer(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(tr("Visualização"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
        | Qt::WindowCloseButtonHint);
    // The size the window falls back to when the operator restores it from maximized.
    resize(1000, 700);
    setWindowState(Qt::WindowMaximized);

    // Tool bar.
    B_Sair = botao(this, "B_Sair", tr("Fechar a janela"), QStyle::SP_DialogCloseButton);
    B_Sair->setText(tr("&Sair"));
    B_Sair->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B_Imprime = botao(this, "B_Imprime", tr("Imprimir o relatório"), QStyle::SP_FileIcon);
    B_Imprime->setText(tr("&Imprime"));
    B_Imprime->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lblPaginacao = new QLabel(tr("Paginação"), this);
    B_Primeira = botao(this, "B_Primeira", tr("Primeira página"), QStyle::SP_MediaSkipBackward);
    B_Anterior = botao(this, "B_Anterior", tr("Página anterior"), QStyle::SP_ArrowLeft);
    NumEdit1 = new QLineEdit(QStringLiteral("1"), this);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setToolTip(tr("Ir para a página ..."));
    NumEdit1->setAlignment(Qt::AlignCenter);
    // Limits typing only; whether the page exists is settled when irParaPagina hands it to the
    // viewer.
    NumEdit1->setValidator(new QIntValidator(0, 999999, NumEdit1));
    NumEdit1->setFixedWidth(56);
    QFont negrito = NumEdit1->font();
    negrito.setBold(true);
    NumEdit1->setFont(negrito);
    B_Proxima = botao(this, "B_Proxima", tr("Próxima página"), QStyle::SP_ArrowRight);
    B_Ultima = botao(this, "B_Ultima", tr("Última página"), QStyle::SP_MediaSkipForward);
    lblZoom = new QLabel(tr("Zoom"), this);
    AdrockComboBox1 = new QComboBox(this);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setToolTip(tr("Zoom"));
    AdrockComboBox1->addItems(itensZoom());
    AdrockComboBox1->setMinimumWidth(150);

    auto *barra = new QHBoxLayout;
    barra->setContentsMargins(4, 2, 4, 2);
    barra->addWidget(B_Sair);
    barra->addWidget(B_Imprime);
    barra->addSpacing(16);
    barra->addWidget(lblPaginacao);
    barra->addWidget(B_Primeira);
    barra->addWidget(B_Anterior);
    barra->addWidget(NumEdit1);
    barra->addWidget(B_Proxima);
    barra->addWidget(B_Ultima);
    barra->addSpacing(16);
    barra->addWidget(lblZoom);
    barra->addWidget(AdrockComboBox1);
    barra->addStretch();

    // The viewer works on m_printer itself, so what setReport sets up there applies to the preview
    // and to the print alike.
    ppViewer1 = new QPrintPreviewWidget(&m_printer, this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setViewMode(QPrintPreviewWidget::SinglePageView);
    ppViewer1->setZoomMode(QPrintPreviewWidget::FitToWidth);

    L_Status = new QLabel(QStringLiteral("..."), this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setFrameShape(QFrame::StyledPanel);
    L_Status->setContentsMargins(6, 2, 6, 2);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(barra);
    root->addWidget(ppViewer1, 1);
    root->addWidget(L_Status);

    // Pop-up menu; its shortcuts work anywhere in the window.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Imprime1 = PopupMenu1->addAction(tr("Imprime"));
    Imprime1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->addSeparator();
    IrParaPagina1 = PopupMenu1->addAction(tr("Ir para página ..."));
    IrParaPagina1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = PopupMenu1->addAction(tr("Zoom"));
    Zoom1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    PopupMenu1->addSeparator();
    Sair1 = PopupMenu1->addAction(tr("Sair"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    addActions({Imprime1, IrParaPagina1, Zoom1, Sair1});

    connect(B_Sair, &QToolButton::clicked, this, &QDialog::close);
    connect(Sair1, &QAction::triggered, this, &QDialog::close);
    connect(B_Imprime, &QToolButton::clicked, this, [this] { ui::guarded([&] { B_ImprimeClick(); }); });
    connect(Imprime1, &QAction::triggered, this, [this] { ui::guarded([&] { B_ImprimeClick(); }); });
    connect(IrParaPagina1, &QAction::triggered, this, [this] { NumEdit1->setFocus(Qt::ShortcutFocusReason); });
    connect(Zoom1, &QAction::triggered, this, [this] { AdrockComboBox1->setFocus(Qt::ShortcutFocusReason); });
    connect(B_Primeira, &QToolButton::clicked, this, [this] { irParaPagina(1); });
    connect(B_Anterior, &QToolButton::clicked, this, [this] { irParaPagina(ppViewer1->currentPage() - 1); });
    connect(B_Proxima, &QToolButton::clicked, this, [this] { irParaPagina(ppViewer1->currentPage() + 1); });
    connect(B_Ultima, &QToolButton::clicked, this, [this] { irParaPagina(ppViewer1->pageCount()); });
    // Connected after addItems(), which selects the first entry of an empty list and would
    // otherwise run the handler before ppViewer1 exists.
    connect(AdrockComboBox1, &QComboBox::currentIndexChanged, this,
        [this](int) { ui::guarded([&] { AdrockComboBox1Change(); }); });
    // Raised by both updatePreview() and print(), so preview and paper are drawn by the same code.
    connect(ppViewer1, &QPrintPreviewWidget::paintRequested, this, &TF_Preview::desenhaPaginas);
    connect(ppViewer1, &QPrintPreviewWidget::previewChanged, this, [this] { ppViewer1PageChange(); });
    // The filter is how the box's focus and keys reach the window: entering generates the report,
    // leaving jumps to the typed page, and the keys scroll the viewer.
    NumEdit1->installEventFilter(this);
}

TF_Preview::~TF_Preview()
{
    // Takes back the status callback, which captures this window, because the report may live on.
    // The attached report must still exist here, since its onStatus is written.
    setReport(nullptr);
    // The viewer refers to the printer, which goes before the window's children.
    delete ppViewer1;
}

// The report is borrowed: it has to stay alive until another report or null is set, or the window
// is destroyed. Null only detaches.
void TF_Preview::setReport(ui::Report *report)
{
    // The old report lets go of this window first; otherwise its messages would still land in the
    // status line.
    if (m_report)
        m_report->onStatus = nullptr;
    m_report = report;
    // Makes the next entry into the page box generate the new report instead of keeping the old
    // pages.
    Executed = false;
    if (m_report) {
        m_report->setUp(m_printer);
        m_report->onStatus = [this](const QString &s) { ppViewer1StatusChange(s); };
    }
}

void TF_Preview::Execute(ui::Report &report)
{
    // Attached before showing, because showing leads through FormShow to NumEdit1Enter, which does
    // nothing without a report.
    setReport(&report);
    ui::Dialogs::instance().showModal(*this);
}

void TF_Preview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window;
    // they must not reset the zoom and generate the report again.
    if (!event->spontaneous())
        ui::guarded([&] { FormShow(); });
}

void TF_Preview::FormShow()
{
    // Each showing generates afresh, even when the same report is still attached.
    Executed = false;
    {
        // Selecting entry 0 signals a change only if another entry was selected. With the signal
        // blocked, the explicit call below is the single run in both cases.
        const QSignalBlocker bloqueio(AdrockComboBox1);
        AdrockComboBox1->setCurrentIndex(0);
    }
    // Besides setting the zoom, this moves the focus to the page box, and that is what generates
    // the report.
    AdrockComboBox1Change();
}

void TF_Preview::AdrockComboBox1Change()
{
    const QString zoom = AdrockComboBox1->currentText();
    if (zoom == QStringLiteral("Largura da Página")) {
        ppViewer1->setZoomMode(QPrintPreviewWidget::FitToWidth);
    } else if (zoom == QStringLiteral("Página Inteira")) {
        ppViewer1->setZoomMode(QPrintPreviewWidget::FitInView);
    } else if (zoom == QLatin1String("Tamanho Normal")) {
        ppViewer1->setZoomFactor(1.0);
    } else if (itensZoom().mid(3).contains(zoom)) {
        // Drops the percent sign and scales: "75%" becomes 75 and then 0.75.
        ppViewer1->setZoomFactor(QStringView(zoom).chopped(1).toInt() / 100.0);
    }
    // Returns the keys to the page box after a zoom choice, so paging goes on at once. If the box
    // gains the focus here, the event filter calls NumEdit1Enter.
    NumEdit1->setFocus(Qt::OtherFocusReason);
    // A window that is not active gets no focus events: the box is entered all the same.
    if (!NumEdit1->hasFocus())
        NumEdit1Enter();
}

// Entering the box generates the report once per showing; later entries return at once because
// Executed is set. This also makes the second call after a focus change harmless.
void TF_Preview::NumEdit1Enter()
{
    if (Executed || !m_report)
        return;
    m_report->generate(m_printer);
    // Set only after generate() has returned: if it throws, the flag stays false and the next
    // entry tries again.
    Executed = true;
    // Makes the viewer request its pages, which desenhaPaginas paints from the generated report.
    // The page count is known only afterwards, so the status is refreshed last.
    ppViewer1->updatePreview();
    ppViewer1PageChange();
}

void TF_Preview::NumEdit1Exit()
{
    // An empty box converts to 0, which goes to the viewer like any other number.
    irParaPagina(NumEdit1->text().toInt());
}

void TF_Preview::irParaPagina(int pagina)
{
    // The viewer decides what to do with a page it does not have.
    ppViewer1->setCurrentPage(pagina);
    // It tells scrolls, not jumps.
    ppViewer1PageChange();
}

// Brings the box and the status line in step with the viewer; runs on the viewer's own signal and
// after jumps, generating and printing.
void TF_Preview::ppViewer1PageChange()
{
    const int pagina = ppViewer1->currentPage();
    // The page last written is kept as a property of the box. Scrolling within one page therefore
    // leaves a number being typed alone, and the text is replaced only when the page changes.
    if (NumEdit1->property("pagina").toInt() != pagina) {
        NumEdit1->setProperty("pagina", pagina);
        NumEdit1->setText(QString::number(pagina));
    }
    // Until the report is generated the status line belongs to the report's own progress messages.
    if (Executed)
        ppViewer1StatusChange(tr("Página %1 de %2").arg(pagina).arg(ppViewer1->pageCount()));
}

void TF_Preview::ppViewer1StatusChange(const QString &status)
{
    L_Status->setText(status);
}

void TF_Preview::desenhaPaginas(QPrinter *printer)
{
    // Qt calls this while previewing and printing: failures must not cross the viewer.
    try {
        if (m_report)
            m_report->paint(*printer);
    } catch (...) {
        // Kept for B_ImprimeClick, which throws it again once print() has returned and the viewer
        // is no longer on the call stack.
        m_falha = ui::currentExceptionMessage();
    }
}

void TF_Preview::B_ImprimeClick()
{
    if (!m_report)
        return;
    // Either a printer or an output file is enough, so printing to a file works on a machine
    // without printers.
    if (m_printer.printerName().isEmpty() && m_printer.outputFileName().isEmpty())
        throw trumo::Error(tr("Nenhuma impressora padrão está instalada."));
    // Printing can be asked for before the page box was ever entered; the report is then generated
    // first.
    if (!Executed)
        NumEdit1Enter();
    // Drops a failure left by an earlier preview, so that what is found after print() belongs to
    // this print.
    m_falha.clear();
    ppViewer1->print();
    ppViewer1PageChange();
    if (!m_falha.isEmpty())
        throw trumo::Error(m_falha);
}

QGraphicsView *TF_Preview::visor() const
{
    // The viewer does not offer its scroll area, so it is looked up among the viewer's children by
    // type.
    return ppViewer1->findChild<QGraphicsView *>();
}

int TF_Preview::topoDaPagina(int pagina) const
{
    QGraphicsView *v = visor();
    QScrollBar *sb = v->verticalScrollBar();
    const auto paginas = paginasDaCena(v);
    // For a page that does not exist the current position is returned, so scrolling to it moves
    // nothing.
    if (pagina < 1 || pagina > paginas.size())
        return sb->value();
    // These are viewport coordinates, relative to the current scroll position; adding the bar's
    // value makes them absolute. With the bar at 1200 and a tall page's top at -300, the result is
    // 1200 - 300 - 10 = 890.
    const QRect r = v->mapFromScene(paginas[pagina - 1]->sceneBoundingRect()).boundingRect();
    const int altura = v->viewport()->height();
    // A page that fits in the view has one position: centred, as the viewer shows it.
    const int posicao
        = r.height() <= altura ? sb->value() + r.center().y() - altura / 2 : sb->value() + r.top() - kBorda;
    // The result must be a position the bar can reach: PageUp compares the bar with it, and an
    // unreachable top would keep it from ever turning the page.
    return std::clamp(posicao, sb->minimum(), sb->maximum());
}

int TF_Preview::fimDaPagina(int pagina) const
{
    QGraphicsView *v = visor();
    QScrollBar *sb = v->verticalScrollBar();
    const auto paginas = paginasDaCena(v);
    if (pagina < 1 || pagina > paginas.size())
        return sb->value();
    const QRect r = v->mapFromScene(paginas[pagina - 1]->sceneBoundingRect()).boundingRect();
    const int topo = topoDaPagina(pagina);
    // Top and bottom coincide for a page that fits, so PageDown at that position turns the page at
    // once.
    if (r.height() <= v->viewport()->height())
        return topo;
    // Brings the page's lower edge, plus the gap, to the bottom of the view: with the bar at 1200,
    // the edge at 1500 and a view 800 high, 1200 + 1500 + 10 - 800 = 1910. The bottom never lies
    // above the page's top position.
    return std::clamp(sb->value() + r.bottom() + kBorda - v->viewport()->height(), topo, std::max(topo, sb->maximum()));
}

void TF_Preview::rolaVertical(int posicao)
{
    visor()->verticalScrollBar()->setValue(posicao);
}

void TF_Preview::rolaHorizontal(int passos)
{
    QScrollBar *sb = visor()->horizontalScrollBar();
    // Negative steps go left; the bar itself stops at its ends.
    sb->setValue(sb->value() + passos * sb->singleStep());
}

// The scroll positions are those of the page on show: the viewer lays the pages out one under
// the other, and the keys page through one page at a time.
bool TF_Preview::NumEdit1KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    QScrollBar *sb = visor()->verticalScrollBar();
    // Taken before any jump: the paging keys compare it with the page afterwards to see whether
    // the viewer really moved.
    const int pagina = ppViewer1->currentPage();
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        NumEdit1Exit();
        return true;
    case Qt::Key_PageUp:
        if (sb->value() > topoDaPagina(pagina)) {
            // Ten steps up, but not past the page's top. With a step of 20, a top at 890 and the
            // bar at 1000, it stops at 890 rather than 800; the next PageUp goes to the bottom of
            // the page before.
            rolaVertical(std::max(topoDaPagina(pagina), sb->value() - 10 * sb->singleStep()));
        } else {
            irParaPagina(pagina - 1);
            // On the first page there is no page before: stay at its top.
            if (ppViewer1->currentPage() != pagina)
                rolaVertical(fimDaPagina(ppViewer1->currentPage()));
        }
        return true;
    case Qt::Key_PageDown:
        if (sb->value() < fimDaPagina(pagina)) {
            // The mirror of PageUp: ten steps down as far as the page's bottom, and the next press
            // shows the top of the following page. On the last page the position stays.
            rolaVertical(std::min(fimDaPagina(pagina), sb->value() + 10 * sb->singleStep()));
        } else {
            irParaPagina(pagina + 1);
            if (ppViewer1->currentPage() != pagina)
                rolaVertical(topoDaPagina(ppViewer1->currentPage()));
        }
        return true;
    case Qt::Key_End:
        if (ctrl)
            irParaPagina(ppViewer1->pageCount());
        else
            rolaVertical(fimDaPagina(pagina));
        return true;
    case Qt::Key_Home:
        if (ctrl)
            irParaPagina(1);
        else
            rolaVertical(topoDaPagina(pagina));
        return true;
    case Qt::Key_Left:
        // The horizontal arrows scroll the page instead of moving the cursor inside the box.
        rolaHorizontal(-1);
        return true;
    case Qt::Key_Right:
        rolaHorizontal(1);
        return true;
    case Qt::Key_Up:
        // Unlike the paging keys, the arrows are not held to the current page; they can scroll on
        // into its neighbour.
        rolaVertical(sb->value() - sb->singleStep());
        return true;
    case Qt::Key_Down:
        rolaVertical(sb->value() + sb->singleStep());
        return true;
    default:
        // Digits and editing keys are left to the box.
        return false;
    }
}

bool TF_Preview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != NumEdit1)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // The focus event still goes on to the box, which needs it to show its cursor.
        ui::guarded([&] { NumEdit1Enter(); });
        break;
    case QEvent::FocusOut: {
        // Opening a menu or switching windows does not leave the box.
        const Qt::FocusReason r = static_cast<QFocusEvent *>(event)->reason();
        if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason)
            ui::guarded([&] { NumEdit1Exit(); });
        break;
    }
    case QEvent::ShortcutOverride: {
        // The menu's Ctrl shortcuts win over the box's own (Ctrl+Z is its undo).
        auto *k = static_cast<QKeyEvent *>(event);
        // Stopping the event here keeps the box from claiming the key, which then reaches the
        // menu's action. Only Ctrl alone counts; with Shift added the box decides.
        if (k->modifiers() == Qt::ControlModifier
            && (k->key() == Qt::Key_P || k->key() == Qt::Key_G || k->key() == Qt::Key_Z))
            return true;
        break;
    }
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(event);
        // Stays false if the handler throws, in which case the key goes on to the box.
        bool tratada = false;
        ui::guarded([&] { tratada = NumEdit1KeyDown(k->key(), k->modifiers()); });
        if (tratada)
            return true;
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Preview::contextMenuEvent(QContextMenuEvent *event)
{
    // popup() returns at once; the choice arrives through the actions' triggered signals.
    PopupMenu1->popup(event->globalPos());
}
