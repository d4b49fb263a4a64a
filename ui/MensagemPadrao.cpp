// The standard message window: its large red text, buttons and error sound, shown modally from any
// thread.
#include "MensagemPadrao.h"

#include "Dialogs.h"
#include "UiLogging.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <memory>

namespace {
QMutex g_somMutex;
QString g_arquivoSom;
} // namespace

TF_MensagemPadrao::TF_MensagemPadrao(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    setWindowTitle(tr("Mensagem"));
    // Dialog border without border icons, always in front of the station.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(710, 295);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    lblMsg->setTextFormat(Qt::PlainText);
    QFont fonte(QStringLiteral("Verdana"));
    fonte.setBold(true);
    lblMsg->setFont(fonte);
    QPalette p = lblMsg->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(p);

    btnOk = new QPushButton(tr("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnSim = new QPushButton(tr("&Sim"), this);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnNao = new QPushButton(tr("&Não"), this);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    for (QPushButton *b : {btnOk, btnSim, btnNao})
        b->setMinimumSize(100, 32);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnSim, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(mrNo); });

    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnSim);
    botoes->addWidget(btnNao);
    botoes->addWidget(btnOk);
    botoes->addStretch();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 12);
    root->addWidget(lblMsg, 1);
    root->addLayout(botoes);
}

void TF_MensagemPadrao::prepara(const QString &mensagem, int tamanhoFonte, bool som)
{
    QFont fonte = lblMsg->font();
    if (tamanhoFonte > 0)
        fonte.setPointSize(tamanhoFonte);
    lblMsg->setFont(fonte);
    // A CR inside the message breaks the line, as the label of the original did.
    QString texto = trumo::TrimPadrao(mensagem);
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lblMsg->setText(texto);
    DisparaSomErro = som;
    btnSim->hide();
    btnNao->hide();
    btnOk->show();
    btnOk->setFocus();
}

void TF_MensagemPadrao::exibe(const QString &mensagem, int tamanhoFonte, bool som)
{
    auto janela = std::make_unique<TF_MensagemPadrao>();
    janela->prepara(mensagem, tamanhoFonte, som);
    if (QScreen *tela = QGuiApplication::primaryScreen())
        janela->move(tela->availableGeometry().center() - janela->rect().center());
    janela->exec();
}

QString TF_MensagemPadrao::arquivoSomErro()
{
    {
        QMutexLocker lock(&g_somMutex);
        if (!g_arquivoSom.isEmpty())
            return g_arquivoSom;
    }
    const QString env = qEnvironmentVariable("TRUMO_SOM_ERRO");
    // The workstation folder "work" at the root of the system disk.
    return env.isEmpty() ? QDir::rootPath() + QStringLiteral("work/Erro.wav") : env;
}

void TF_MensagemPadrao::setArquivoSomErro(const QString &caminho)
{
    QMutexLocker lock(&g_somMutex);
    g_arquivoSom = caminho;
}

void TF_MensagemPadrao::TocaSomErro()
{
    try {
        const QString arquivo = arquivoSomErro();
        if (QFileInfo(arquivo).isFile()) {
            // A wave player of the desktop's sound server, or of ALSA; the file travels as an
            // argument, never through a shell.
            for (const char *player : {"paplay", "aplay"}) {
                const QString programa = QStandardPaths::findExecutable(QString::fromLatin1(player));
                if (!programa.isEmpty() && QProcess::startDetached(programa, {arquivo}))
                    return;
            }
        }
        QApplication::beep();
    } catch (const std::exception &e) {
        // The message matters, not its sound.
        qCWarning(lcUi).noquote() << "message sound not played:" << e.what();
    }
}

void TF_MensagemPadrao::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_MensagemPadrao::FormShow()
{
    if (DisparaSomErro)
        TocaSomErro();
    // Paint now rather than after the sound has been started.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace trumo {

void ExibeMensagemPadrao(const QString &mensagem, int tamanhoFonte, bool som)
{
    ui::Dialogs::instance().standardMessage(mensagem, tamanhoFonte, som);
}

} // namespace trumo
