// The last-label panel: a printed label drawn off the window's thread, its blank margins cut,
// the thumbnail and the enlarged view.
#include "PainelEtiqueta.h"

#include "AvisoEtiquetas.h"
#include "EtiquetaZPL.h"
#include "LabelsLogging.h"
#include "ZplRenderer.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {
// The least the panel is given; the window makes it larger as its screen allows.
constexpr int kLarguraMinima = 240;
constexpr int kAlturaMinima = 200;

// The part of a label that carries print, with a little of its margin; the whole label when blank.
QImage parteImpressa(const QImage &etiqueta)
{
    // One byte per dot in this format, so a scan line is read by column and compared with a single
    // threshold: a dot darker than 128 counts as print. What is returned is grey too, also for a
    // blank label.
    const QImage cinza = etiqueta.convertToFormat(QImage::Format_Grayscale8);
    int esquerda = cinza.width(), direita = -1, topo = cinza.height(), base = -1;
    for (int y = 0; y < cinza.height(); ++y) {
        const uchar *linha = cinza.constScanLine(y);
        for (int x = 0; x < cinza.width(); ++x) {
            if (linha[x] < 128) {
                esquerda = std::min(esquerda, x);
                direita = std::max(direita, x);
                topo = std::min(topo, y);
                base = std::max(base, y);
            }
        }
    }
    if (direita < 0)
        return cinza;
    // The margin grows with the label and is at least 4 dots: a width of 800 gives 10, a width of
    // 200 gives 4. The rectangle is cut back to the image, since copy fills what lies outside it
    // with zero, which is black here.
    const int margem = std::max(4, cinza.width() / 80);
    return cinza.copy(QRect(QPoint(esquerda, topo), QPoint(direita, base))
                          .adjusted(-margem, -margem, margem, margem)
                          .intersected(cinza.rect()));
}
} // namespace

PainelEtiqueta::PainelEtiqueta(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnEtiqueta"));
    setFrameShape(QFrame::StyledPanel);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Última etiqueta impressa: clique para ampliar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    m_titulo = new QLabel(tr("Nenhuma etiqueta impressa"), this);
    m_titulo->setObjectName(QStringLiteral("lblEtiqueta"));
    m_titulo->setAlignment(Qt::AlignCenter);
    m_titulo->setWordWrap(true);
    m_miniatura = new QLabel(this);
    m_miniatura->setObjectName(QStringLiteral("lblMiniatura"));
    m_miniatura->setMinimumSize(kLarguraMinima, kAlturaMinima);
    // Ignored sizes keep the pixmap out of the layout's sums. The thumbnail is scaled to this
    // label, so a label asking for its pixmap's size would tie the panel's size to the last
    // thumbnail; only the minimum above holds.
    m_miniatura->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_miniatura->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_titulo);
    layout->addWidget(m_miniatura, 1);

    // Both slots run on the panel's thread: the watcher lives there, and a signal emitted on
    // another thread is queued. That is why the pending and drawn members need no lock.
    connect(&m_desenho, &QFutureWatcher<Desenho>::finished, this, &PainelEtiqueta::terminouDesenho);
    connect(
        &labels::AvisoEtiquetas::instancia(), &labels::AvisoEtiquetas::etiquetaEnviada, this, &PainelEtiqueta::mostra);
}

PainelEtiqueta::~PainelEtiqueta()
{
    // A drawing in flight takes milliseconds; its result has nowhere to go.
    m_desenho.waitForFinished();
}

// Keeps a single waiting label. If A is being drawn, B and then C overwrite the pending fields and
// terminouDesenho starts C; with nothing running, the drawing starts here.
void PainelEtiqueta::mostra(const QByteArray &dados, int dpi)
{
    m_pendente = dados;
    m_dpiPendente = dpi > 0 ? dpi : dpiDaEstacao();
    m_pendenteEm = QDateTime::currentDateTime();
    m_temPendente = true;
    if (!m_desenho.isRunning())
        desenhaPendente();
}

// The workstation's resolution is kept in m_dpiEstacao once read. An answer that gives no positive
// dpi is kept as 203, while a failure is not kept.
int PainelEtiqueta::dpiDaEstacao()
{
    if (m_dpiEstacao > 0)
        return m_dpiEstacao;
    try {
        const int dpi = labels::DpiDaResolucao(labels::CodigoResolucao());
        m_dpiEstacao = dpi > 0 ? dpi : 203;
        return m_dpiEstacao;
    } catch (const std::exception &e) {
        // Asked again with the next label; this one is drawn at the usual resolution.
        qCWarning(lcLabels).noquote() << "resolução da impressora da estação não lida:" << e.what();
        return 203;
    }
}

void PainelEtiqueta::desenhaPendente()
{
    const QByteArray dados = std::exchange(m_pendente, QByteArray());
    const int dpi = m_dpiPendente;
    // The time is moved aside with its label, as mostra may overwrite m_pendenteEm while this one
    // is drawn.
    m_desenhandoEm = m_pendenteEm;
    m_temPendente = false;
    // The task gets copies and touches no member or widget. It works on QImage, which may be used
    // off the window's thread, and leaves QPixmap to terminouDesenho.
    m_desenho.setFuture(QtConcurrent::run([dados, dpi] {
        const zpl::ZplRenderResult r = zpl::renderZpl(dados, dpi);
        Desenho d;
        // Data that holds several labels shows the last one. Data that draws none leaves both
        // images null, which clears the thumbnail and makes amplia do nothing.
        d.imagem = r.labels.isEmpty() ? QImage() : r.labels.last();
        for (const zpl::SkippedCommand &s : r.skipped)
            d.avisos << QStringLiteral("%1: %2").arg(s.command, s.reason);
        d.avisos += r.warnings;
        if (!d.imagem.isNull())
            d.impresso = parteImpressa(d.imagem);
        return d;
    }));
}

void PainelEtiqueta::terminouDesenho()
{
    const Desenho d = m_desenho.result();
    m_imagem = d.imagem;
    m_impresso = d.impresso;
    m_impressaEm = m_desenhandoEm;
    mostraMiniatura();
    m_titulo->setText(tr("Última etiqueta: %1").arg(m_impressaEm.toString(QStringLiteral("HH:mm:ss"))));
    QString dica = tr("Última etiqueta impressa: clique para ampliar");
    if (!d.avisos.isEmpty())
        dica += QLatin1Char('\n') + d.avisos.join(QLatin1Char('\n'));
    setToolTip(dica);
    if (m_ampliada)
        m_ampliadaImagem->setPixmap(QPixmap::fromImage(m_imagem));
    emit desenhada();
    if (m_temPendente)
        desenhaPendente();
}

void PainelEtiqueta::mostraMiniatura()
{
    if (m_impresso.isNull()) {
        m_miniatura->clear();
        return;
    }
    // Scaled on this thread: the printed part of a label is a few hundred thousand dots.
    m_miniatura->setPixmap(QPixmap::fromImage(
        m_impresso.scaled(m_miniatura->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QPixmap PainelEtiqueta::miniatura() const
{
    return m_miniatura->pixmap();
}

void PainelEtiqueta::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    mostraMiniatura();
}

void PainelEtiqueta::amplia()
{
    if (m_imagem.isNull())
        return;
    // The dialog is built at the first click and used again afterwards, so m_ampliadaImagem is
    // valid only while m_ampliada is set. The QPointer turns null should the dialog be destroyed,
    // and the next click then builds a new pair.
    if (!m_ampliada) {
        m_ampliada = new QDialog(window());
        m_ampliada->setObjectName(QStringLiteral("dlgEtiqueta"));
        m_ampliada->setWindowTitle(tr("Última etiqueta impressa"));
        auto *layout = new QVBoxLayout(m_ampliada);
        auto *rolagem = new QScrollArea(m_ampliada);
        rolagem->setAlignment(Qt::AlignCenter);
        m_ampliadaImagem = new QLabel(rolagem);
        rolagem->setWidget(m_ampliadaImagem);
        rolagem->setWidgetResizable(true);
        m_ampliadaImagem->setAlignment(Qt::AlignCenter);
        layout->addWidget(rolagem);
    }
    m_ampliadaImagem->setPixmap(QPixmap::fromImage(m_imagem));
    // At the printer's resolution, as large as most of the screen allows.
    QSize tamanho = m_imagem.size() + QSize(48, 48);
    // A label of 800 by 1200 dots asks for 848 by 1248; with 1920 by 1040 available the limit is
    // 1536 by 832, so the dialog opens at 848 by 832 and the rest is scrolled.
    if (const QScreen *tela = screen())
        tamanho = tamanho.boundedTo(tela->availableSize() * 0.8);
    m_ampliada->resize(tamanho);
    m_ampliada->show();
    m_ampliada->raise();
    m_ampliada->activateWindow();
}

void PainelEtiqueta::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        amplia();
    QFrame::mousePressEvent(event);
}
