// The error window: an exception's message in the user's wording from the database, its technical
// text to copy, or the accounting inconsistencies when the integration failed.
#include "Erro.h"

#include "Dialogs.h"
#include "ErroStatements.h"
#include "ProcessarContabilizacaoInconsistencia.h"
#include "Query.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <exception>
#include <memory>

// Takes an exception's text and puts it before the operator. Translate first moves to the window's
// thread, then sends accounting failures to the inconsistency window and other messages through a
// database lookup for their wording. That wording passes through Memo1 to ui::Dialogs, whose
// widget form comes back to exibe to open the window. exibe uses F_Erro while it is hidden and a
// temporary window otherwise; the QPointer turns null when the window is deleted, which exibe
// treats the same way.
QPointer<TF_Erro> F_Erro;

namespace {

constexpr int kFaixa = 34; // height of the caption band
// Shared by the constructor's margins and paintEvent, which must agree: the text starts at 24 + 48
// = 72, clear of the icon drawn from 14 to 62.
constexpr int kIcone = 48;

QString comQuebrasDeLinha(QString texto)
{
    // Pairs go first; replacing single returns first would turn "a\r\nb" into two line breaks.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return texto;
}

} // namespace

TF_Erro::TF_Erro(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(tr("Mensagem"));
    // Without a frame the system draws no title bar, so paintEvent paints windowTitle into the
    // caption band itself.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(520, 250);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    // Replaces the editor's built-in menu with the signal that opens PopupMenu1 below.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette mp = Memo1->palette();
    mp.setColor(QPalette::Text, QColor(0, 0, 128));
    mp.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(mp);
    QFont mf = Memo1->font();
    mf.setPointSize(10);
    Memo1->setFont(mf);

    SpeedButton1 = new QPushButton(tr("&OK"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    SpeedButton1->setDefault(true);
    SpeedButton1->setMinimumSize(90, 28);
    SpeedButton1->setStyleSheet(
        QStringLiteral("QPushButton { color: #000080; font-weight: bold; border: 1px solid #8090b0;"
                       " border-radius: 3px; background: #eef2fa; padding: 4px 16px; }"
                       "QPushButton:hover { background: #dde6f6; }"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->addAction(tr("Copiar informações técnicas"));
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(tr("Fechar"));
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    Fechar1->setShortcut(QKeySequence(Qt::Key_Return));
    // The menu's shortcut works while the window is up, not only while the menu is open.
    addAction(Fechar1);
    connect(Copiarinformaestcnicas1, &QAction::triggered, this, [this] { Copiarinformaestcnicas1Click(); });
    connect(Fechar1, &QAction::triggered, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    // For a scroll area the position comes in viewport coordinates, so it is the viewport that
    // maps it to the screen.
    connect(Memo1, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(pos)); });

    auto *root = new QVBoxLayout(this);
    // The top margin of 34 + 14 = 48 puts the text below the band and level with the top of the
    // icon.
    root->setContentsMargins(24 + kIcone, kFaixa + 14, 18, 14);
    root->addWidget(Memo1, 1);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(SpeedButton1);
    root->addLayout(botoes);
}

void TF_Erro::paintEvent(QPaintEvent *)
{
    // The window's pictures: a white page with a caption band and a border, and the icon.
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    QLinearGradient faixa(0, 0, width(), 0);
    faixa.setColorAt(0, QColor(0, 0, 128));
    faixa.setColorAt(1, QColor(70, 110, 190));
    p.fillRect(QRect(0, 0, width(), kFaixa), faixa);
    QFont f = font();
    f.setBold(true);
    f.setPointSize(10);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(12, 0, width() - 24, kFaixa), Qt::AlignVCenter | Qt::AlignLeft, windowTitle());
    p.setPen(QPen(QColor(0, 0, 128), 2));
    // The pen is 2 wide and centred on the rectangle's edge, so moving in by 1 keeps the whole
    // border inside the window.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
    const QIcon icone = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
    icone.paint(&p, QRect(14, kFaixa + 14, kIcone, kIcone));
}

void TF_Erro::preenche(const QString &texto, const QString &tecnica)
{
    Memo1->setPlainText(comQuebrasDeLinha(texto));
    sMensagemTecnica = tecnica;
}

QString TF_Erro::informacoesTecnicas() const
{
    QStringList linhas;
    linhas << QStringLiteral("****** Mensagem Exibida ******");
    // Reads the wording back from the memo, so the copy holds exactly the lines on display,
    // followed by a blank line and the technical text.
    linhas << Memo1->toPlainText().split(QLatin1Char('\n'));
    linhas << QString();
    linhas << QStringLiteral("****** Mensagem Técnica ******");
    linhas << sMensagemTecnica;
    return linhas.join(QLatin1Char('\n'));
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    QGuiApplication::clipboard()->setText(informacoesTecnicas());
}

void TF_Erro::SpeedButton1Click()
{
    // Ends the exec loop in exibe and hides the window without deleting it, which leaves F_Erro
    // free for the next message.
    done(QDialog::Accepted);
}

void TF_Erro::exibe(const QString &texto, const QString &tecnica)
{
    // An exception raised while the module's window is up gets a window of its own.
    std::unique_ptr<TF_Erro> propria;
    TF_Erro *janela = F_Erro.data();
    // A visible window still has an operator reading it, and refilling it would replace that text.
    // propria owns the substitute and releases it after exec returns.
    if (!janela || janela->isVisible()) {
        propria = std::make_unique<TF_Erro>();
        janela = propria.get();
    }
    janela->preenche(texto, tecnica);
    // Subtracts half the window from the centre of the usable screen: with 1920 by 1080 available
    // from the origin, (959, 539) - (259, 124) places the corner at (700, 415).
    if (QScreen *tela = QGuiApplication::primaryScreen())
        janela->move(tela->availableGeometry().center() - janela->rect().center());
    janela->SpeedButton1->setFocus();
    janela->exec();
}

void TF_Erro::Translate(QObject *, const QString &mensagem)
{
    // The nested call below finds itself on the right thread and goes on to the work. This relies
    // on the window living in the application's thread; without an application the work runs where
    // it was called.
    if (QCoreApplication::instance() && QThread::currentThread() != thread()) {
        // Carries a failure across the thread hop, since an exception must not escape into the
        // event loop. The worker raises it again once the call has returned.
        std::exception_ptr falha;
        ui::runOnUiThread([&] {
            try {
                Translate(nullptr, mensagem);
            } catch (...) {
                falha = std::current_exception();
            }
        });
        if (falha)
            std::rethrow_exception(falha);
        return;
    }
    // The message text alone decides: the marker may stand anywhere in it, but the match is
    // case-sensitive.
    if (mensagem.contains(QLatin1String("CTB_ONLINE")))
        ProcessaInconsistenciaContabil();
    else
        TraduzMensagem(mensagem);
}

void TF_Erro::TraduzMensagem(const QString &mensagem)
{
    sMensagemTecnica = mensagem;
    QString texto;
    try {
        db::Query q;
        q.setSql(QString::fromUtf8(ui::sql::Q_MensagemErro));
        // The message travels as the statement's parameter, so quotes inside it cannot break the
        // SQL.
        q.setText(QStringLiteral("1"), mensagem);
        q.open();
        const QVariant v = q.field(QStringLiteral("mensagem"));
        // A null answer means there is no wording to show, and the operator gets the raw message.
        texto = v.isNull() ? mensagem : v.toString();
    } catch (const std::exception &e) {
        // Often the database itself is the cause: the operator still gets the message.
        texto = mensagem + QStringLiteral("\n\n")
            + tr("Não foi possível obter a descrição do erro no banco de dados; "
                 "a mensagem acima é a técnica. Motivo: %1")
                  .arg(QString::fromUtf8(e.what()).trimmed());
    }
    // Filling this window first normalises the line breaks, and Memo1 then supplies the text for
    // any Dialogs form. With real windows, exibe fills the window it picks once more.
    preenche(texto, mensagem);
    ui::Dialogs::instance().error(Memo1->toPlainText(), sMensagemTecnica);
}

void TF_Erro::ProcessaInconsistenciaContabil()
{
    // The steps depend on their order: the inconsistencies are recorded, then listed, then
    // cleared. If recording fails, the exception leaves here and neither of the later steps runs.
    db::Query grava;
    grava.setSql(QString::fromUtf8(ui::sql::Q_GravaInconsistencia));
    grava.execSql();

    std::exception_ptr falha;
    try {
        // Released when this block ends, also when it fails.
        auto janela = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
        janela->reabre();
        // Asked only after reabre; with nothing to list, no window opens and the reset still
        // follows.
        if (!janela->Q_Inconsistencia.isEmpty())
            ui::Dialogs::instance().showModal(*janela);
    } catch (...) {
        // Held back instead of thrown on, so that the reset below gets its turn.
        falha = std::current_exception();
    }

    // The table is reset whatever happened to the window; the first failure goes on.
    try {
        db::Query zera;
        zera.setSql(QString::fromUtf8(ui::sql::Q_ZeraInconsistencia));
        zera.execSql();
    } catch (...) {
        if (!falha)
            falha = std::current_exception();
    }
    if (falha)
        std::rethrow_exception(falha);
}
