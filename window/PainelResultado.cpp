// The last-box panel laid out: its labels, the result in the grid's colours, the net weight
// and the shift's counts.
#include "PainelResultado.h"

#include "CodigosErro.h"
#include "Exibicao.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

const QColor PainelResultado::kCorAceita = QColor(0x2e, 0x8b, 0x3e);

namespace {

QLabel *rotulo(const QString &texto, QWidget *parent)
{
    auto *l = new QLabel(texto, parent);
    QFont f = l->font();
    f.setPointSize(10);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #404040;"));
    return l;
}

QLabel *valor(const QString &nome, int pontos, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(nome);
    QFont f = l->font();
    f.setPointSize(pontos);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A block of the panel: its caption above its value.
QFrame *bloco(const QString &titulo, QLabel *valor, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::StyledPanel);
    auto *l = new QVBoxLayout(f);
    l->setContentsMargins(10, 6, 10, 6);
    l->addWidget(rotulo(titulo, f));
    // The value labels are created with another parent; adding them to this layout makes the frame
    // their parent, so they live and move with their block.
    l->addWidget(valor, 1);
    valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return f;
}

} // namespace

PainelResultado::PainelResultado(const QColor &erroGeral, const QColor &caixaUsada, QWidget *parent)
    : QFrame(parent), m_erroGeral(erroGeral), m_caixaUsada(caixaUsada)
{
    setObjectName(QStringLiteral("pnResultado"));
    auto *linha = new QHBoxLayout(this);
    linha->setContentsMargins(0, 0, 0, 0);

    m_bloco = new QFrame(this);
    m_bloco->setObjectName(QStringLiteral("pnUltimaCaixa"));
    m_bloco->setFrameShape(QFrame::StyledPanel);
    // A child widget does not paint its own background by default and would ignore the Window
    // colour pinta sets; with this on, the block fills itself with it.
    m_bloco->setAutoFillBackground(true);
    auto *resultado = new QVBoxLayout(m_bloco);
    resultado->setContentsMargins(12, 6, 12, 6);
    lblUltima = rotulo(QString(), m_bloco);
    lblUltima->setObjectName(QStringLiteral("lblUltimaCaixa"));
    // lblResultado and lblMotivo carry no style sheet colour, as it would override the palette
    // colour pinta gives them at each result.
    lblResultado = valor(QStringLiteral("lblResultado"), 30, m_bloco);
    lblMotivo = valor(QStringLiteral("lblMotivo"), 15, m_bloco);
    lblMotivo->setWordWrap(true);
    lblMotivo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    resultado->addWidget(lblUltima);
    resultado->addWidget(lblResultado);
    resultado->addWidget(lblMotivo, 1);
    linha->addWidget(m_bloco, 3);

    lblPeso = valor(QStringLiteral("lblPesoLiquido"), 30, this);
    lblAceitas = valor(QStringLiteral("lblAceitas"), 30, this);
    lblAceitas->setStyleSheet(QStringLiteral("color: %1;").arg(kCorAceita.name()));
    lblRejeitadas = valor(QStringLiteral("lblRejeitadas"), 30, this);
    // darker(200) halves the colour's brightness, so the error colour, a row background in the
    // grid, can be read as text.
    lblRejeitadas->setStyleSheet(QStringLiteral("color: %1;").arg(erroGeral.darker(200).name()));
    linha->addWidget(bloco(tr("Peso líquido"), lblPeso, this), 2);
    auto *contagem = new QVBoxLayout;
    contagem->addWidget(bloco(tr("Aceitas no turno"), lblAceitas, this));
    contagem->addWidget(bloco(tr("Rejeitadas no turno"), lblRejeitadas, this));
    linha->addLayout(contagem, 1);
    limpa();
}

// Colours the block and the two result labels. An invalid fundo means there is no result colour:
// the block takes the panel's own background, while m_cor keeps the invalid value for
// corResultado. lblUltima is left out and stays the grey of its style sheet.
void PainelResultado::pinta(const QColor &fundo, const QColor &texto)
{
    m_cor = fundo;
    QPalette p = m_bloco->palette();
    p.setColor(QPalette::Window, fundo.isValid() ? fundo : palette().color(QPalette::Window));
    p.setColor(QPalette::WindowText, texto);
    m_bloco->setPalette(p);
    for (QLabel *l : {lblResultado, lblMotivo}) {
        QPalette pl = l->palette();
        pl.setColor(QPalette::WindowText, texto);
        l->setPalette(pl);
    }
}

// Decides the result in order: an error code in the message wins even over registrada, then
// registrada makes the box accepted, and what is left is shown as plain text. The counts are not
// touched; mostraContagem sets them.
void PainelResultado::mostra(const UltimaCaixa &caixa)
{
    using namespace station;
    const QLocale locale = LocaleExibicao();
    QStringList quem;
    if (caixa.registro.isValid())
        quem << caixa.registro.toString(QStringLiteral("HH:mm:ss"));
    if (!caixa.numeroCaixa.isEmpty())
        quem << tr("Caixa %1").arg(caixa.numeroCaixa);
    if (!caixa.serial.isEmpty())
        quem << tr("Serial %1").arg(caixa.serial);
    lblUltima->setText(tr("Última caixa") + QStringLiteral(": ") + quem.join(QStringLiteral(" - ")));

    const int codigo = CodigoDaMensagem(caixa.mensagem);
    const QString mensagem = caixa.mensagem.toString().trimmed();
    if (codigo != 0) {
        // The code, and the record's text in the shown language (a cause it carries included).
        lblResultado->setText(NomeCodigo(codigo));
        const QString exibida = MensagemExibida(mensagem);
        // The code is already in lblResultado, so a short prefix ending in ": " is cut off the
        // text: with the separator at index 8, the text starts at 10. From index 12 on, a
        // separator is taken as part of the message, which then stays whole.
        const qsizetype dois = exibida.indexOf(QLatin1String(": "));
        lblMotivo->setText(dois >= 0 && dois < 12 ? exibida.mid(dois + 2) : exibida);
        pinta(CorDoCodigo(codigo) == CorErro::CaixaUsada ? m_caixaUsada : m_erroGeral, Qt::black);
    } else if (caixa.registrada) {
        lblResultado->setText(tr("Caixa aceita"));
        lblMotivo->clear();
        pinta(kCorAceita, Qt::white);
    } else {
        // Neither: a record written by someone else, shown as it is.
        lblResultado->setText(mensagem.isEmpty() ? QStringLiteral("-") : mensagem);
        lblMotivo->clear();
        pinta(QColor(), palette().color(QPalette::WindowText));
    }
    // The block may be too small for a long text, so the tooltip carries it in full.
    lblMotivo->setToolTip(lblMotivo->text());
    // Only a null weight gives the dash; a weight of zero is written with its three decimals like
    // any other.
    lblPeso->setText(caixa.pesoLiquido.isNull()
            ? QStringLiteral("-")
            : tr("%1 kg").arg(locale.toString(caixa.pesoLiquido.toDouble(), 'f', 3)));
}

// Leaves the shift's counts as they are, unlike limpa, which blanks them too.
void PainelResultado::mostraNenhuma()
{
    lblUltima->setText(tr("Última caixa"));
    lblResultado->setText(tr("Nenhuma caixa"));
    lblMotivo->clear();
    lblPeso->setText(QStringLiteral("-"));
    pinta(QColor(), palette().color(QPalette::WindowText));
}

void PainelResultado::mostraContagem(int aceitas, int rejeitadas)
{
    const QLocale locale = station::LocaleExibicao();
    lblAceitas->setText(locale.toString(aceitas));
    lblRejeitadas->setText(locale.toString(rejeitadas));
}

// Also called at the end of the constructor, so it needs every label created by then. The counts
// go back to dashes until mostraContagem is called.
void PainelResultado::limpa()
{
    lblUltima->setText(tr("Última caixa"));
    lblResultado->setText(QStringLiteral("-"));
    lblMotivo->clear();
    lblPeso->setText(QStringLiteral("-"));
    lblAceitas->setText(QStringLiteral("-"));
    lblRejeitadas->setText(QStringLiteral("-"));
    pinta(QColor(), palette().color(QPalette::WindowText));
}
