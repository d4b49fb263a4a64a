// The station grid's view: one-line rows, the spare width shared between the description and
// the message, and the text of an empty day.
#include "GradeView.h"

#include <QHeaderView>
#include <QPainter>

#include <algorithm>

GradeView::GradeView(QWidget *parent) : QTableView(parent)
{
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void GradeView::setLarguras(const std::vector<int> &larguras, int descricao, int mensagem)
{
    m_larguras = larguras;
    m_descricao = descricao;
    m_mensagem = mensagem;
    distribui();
}

std::pair<int, int> GradeView::divideResto(int resto, int larguraDescricao)
{
    resto = std::max(resto, 0);
    // The message takes what the description does not need; short of room, it keeps its own
    // width and the description shrinks to its least, and below that they share.
    const int mensagem = std::max(
        resto - larguraDescricao, std::min(kLarguraMensagem, std::max(resto - kLarguraMinimaDescricao, resto / 2)));
    return {resto - mensagem, mensagem};
}

void GradeView::distribui()
{
    if (m_distribuindo || m_larguras.empty() || !model())
        return;
    m_distribuindo = true;
    QHeaderView *cabecalho = horizontalHeader();
    // One line per row, whatever the font.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    int fixas = 0;
    for (int c = 0; c < int(m_larguras.size()) && c < model()->columnCount(); ++c) {
        if (c == m_descricao || c == m_mensagem)
            continue;
        if (cabecalho->sectionSize(c) != m_larguras[size_t(c)])
            cabecalho->resizeSection(c, m_larguras[size_t(c)]);
        fixas += m_larguras[size_t(c)];
    }
    const int larguraDescricao = m_descricao >= 0 ? m_larguras[size_t(m_descricao)] : 0;
    const auto [descricao, mensagem] = divideResto(viewport()->width() - fixas, larguraDescricao);
    if (m_descricao >= 0 && cabecalho->sectionSize(m_descricao) != descricao)
        cabecalho->resizeSection(m_descricao, descricao);
    if (m_mensagem >= 0 && cabecalho->sectionSize(m_mensagem) != mensagem)
        cabecalho->resizeSection(m_mensagem, mensagem);
    m_distribuindo = false;
}

void GradeView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    distribui();
}

// The vertical scroll bar coming or going changes the room.
void GradeView::updateGeometries()
{
    QTableView::updateGeometries();
    distribui();
}

void GradeView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (model() && model()->rowCount() == 0) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, textoSemDados());
    }
}
