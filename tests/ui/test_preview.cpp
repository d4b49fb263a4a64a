// The print preview window over a report of numbered pages: zoom, generation, page keys, the
// page number box, menu, tool bar and caption.
#include "Preview.h"
#include "Report.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Pages with their number in large type.
class Paginas : public ui::Report
{
public:
    // n is handed back by layout() as the page count, so a test chooses the report's length
    // freely.
    explicit Paginas(int n) : m_n(n) { }
    QString title() const override { return "Teste"; }
    QPageLayout pageLayout() const override
    {
        return QPageLayout(
            QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    }

protected:
    int layout(QPaintDevice &) override { return m_n; }
    void paintPage(ui::Pagina &p, int page) override
    {
        QFont f;
        f.setPointSize(40);
        // page counts from 0 and the printed number from 1. The rectangle is A4, 210 x 297 mm,
        // less the 10 mm margin on each side: 190 x 277.
        p.text(QRectF(10, 10, 190, 277), Qt::AlignCenter, QString("Página %1").arg(page + 1), f);
    }

private:
    int m_n;
};

// Each test calls abre() first; the other helpers use preview, which is null until then.
class Visualizacao : public testing::Test
{
protected:
    void abre(int paginas)
    {
        relatorio = std::make_unique<Paginas>(paginas);
        preview = std::make_unique<TF_Preview>();
        // Undoes any maximised state, so that the fixed size below holds; the page key tests need
        // a view shorter than a page at page width.
        preview->setWindowState(Qt::WindowNoState);
        preview->resize(900, 700);
        // Set before show(), because it is the showing that generates the report.
        preview->setReport(relatorio.get());
        preview->show();
        // Zoom and scroll positions depend on the real window size, so they are read once the
        // window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
        QApplication::processEvents();
    }
    void tecla(int key, Qt::KeyboardModifiers mod = Qt::NoModifier)
    {
        // Keys go to the page number box, not to the viewer: the box keeps the focus, and paging
        // has to work from there.
        QTest::keyClick(preview->NumEdit1, Qt::Key(key), mod);
        QApplication::processEvents();
    }
    int pagina() const { return preview->ppViewer1->currentPage(); }
    // In the same units as topoDaPagina() and fimDaPagina(), with which the tests compare it.
    int posicao() const { return preview->visor()->verticalScrollBar()->value(); }

    // The preview holds a plain pointer to the report. Members are destroyed in reverse order, so
    // the report, declared first, outlives it.
    std::unique_ptr<Paginas> relatorio;
    std::unique_ptr<TF_Preview> preview;
};

} // namespace

TEST_F(Visualizacao, ZoomListItemsAndTheirMeaning)
{
    abre(2);
    QStringList itens;
    for (int i = 0; i < preview->AdrockComboBox1->count(); ++i)
        itens << preview->AdrockComboBox1->itemText(i);
    EXPECT_EQ(itens,
        QStringList(
            {"Largura da Página", "Página Inteira", "Tamanho Normal", "10%", "25%", "50%", "75%", "100%", "150%"}));
    EXPECT_EQ(preview->AdrockComboBox1->currentIndex(), 0);
    EXPECT_EQ(preview->ppViewer1->zoomMode(), QPrintPreviewWidget::FitToWidth);

    struct Caso
    {
        QString item;
        QPrintPreviewWidget::ZoomMode modo;
        double fator; // for custom zoom
    };
    // "Largura da Página" comes last because it is already selected on opening: choosing it first
    // would change nothing and so prove nothing.
    const Caso casos[] = {
        {"Página Inteira", QPrintPreviewWidget::FitInView, 0},
        {"Tamanho Normal", QPrintPreviewWidget::CustomZoom, 1.0},
        {"10%", QPrintPreviewWidget::CustomZoom, 0.10},
        {"25%", QPrintPreviewWidget::CustomZoom, 0.25},
        {"50%", QPrintPreviewWidget::CustomZoom, 0.50},
        {"75%", QPrintPreviewWidget::CustomZoom, 0.75},
        {"100%", QPrintPreviewWidget::CustomZoom, 1.00},
        {"150%", QPrintPreviewWidget::CustomZoom, 1.50},
        {"Largura da Página", QPrintPreviewWidget::FitToWidth, 0},
    };
    for (const Caso &c : casos) {
        // Puts the focus on the list first; otherwise the focus check at the end of the loop could
        // pass without any move.
        preview->AdrockComboBox1->setFocus();
        preview->AdrockComboBox1->setCurrentText(c.item);
        QApplication::processEvents();
        EXPECT_EQ(preview->ppViewer1->zoomMode(), c.modo) << c.item.toStdString();
        // The viewer works out the factor itself in the two fitting modes, so their 0 in the table
        // is not compared.
        if (c.modo == QPrintPreviewWidget::CustomZoom) {
            EXPECT_DOUBLE_EQ(preview->ppViewer1->zoomFactor(), c.fator) << c.item.toStdString();
        }
        EXPECT_TRUE(preview->NumEdit1->hasFocus()) << "focus moves to the page number box";
    }
}

TEST_F(Visualizacao, GeneratedOncePerShowing)
{
    abre(3);
    EXPECT_TRUE(preview->Executed);
    EXPECT_EQ(relatorio->generations(), 1);
    EXPECT_EQ(preview->ppViewer1->pageCount(), 3);
    EXPECT_EQ(preview->L_Status->text(), "Página 1 de 3");
    EXPECT_EQ(preview->NumEdit1->text(), "1");

    // Leaving and re-entering the box, zooming, paging: no new generation.
    preview->AdrockComboBox1->setFocus();
    preview->NumEdit1->setFocus();
    // Item 4, counted from 0, is "25%": a real change of zoom.
    preview->AdrockComboBox1->setCurrentIndex(4);
    preview->B_Ultima->click();
    preview->NumEdit1->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(relatorio->generations(), 1);

    // A new showing generates again, once, back at page width.
    preview->hide();
    preview->show();
    QApplication::processEvents();
    // The second generation comes from show() alone, and the 25% chosen above has gone back to
    // page width.
    EXPECT_EQ(relatorio->generations(), 2);
    EXPECT_EQ(preview->AdrockComboBox1->currentIndex(), 0);
}

TEST_F(Visualizacao, PageKeysAtTheFirstAndLastPage)
{
    abre(3);
    ASSERT_EQ(pagina(), 1);
    const int topo1 = preview->topoDaPagina(1);
    ASSERT_EQ(posicao(), topo1);
    // Without this the scrolling steps below would have nothing to scroll, and Page Down would
    // change page at once.
    ASSERT_GT(preview->fimDaPagina(1), topo1) << "at page width a page is taller than the view";

    // Page Up at the top of page 1: the viewer stays on page 1, at its top.
    tecla(Qt::Key_PageUp);
    EXPECT_EQ(pagina(), 1);
    EXPECT_EQ(posicao(), topo1);

    // Page Down scrolls within the page, then moves to the top of the next one.
    int passos = 0;
    // passos ends as the number of keys pressed: 1 if the first key already left page 1, which the
    // check below rejects. The limit of 20 stops the loop if the page never changes.
    while (pagina() == 1 && passos++ < 20)
        tecla(Qt::Key_PageDown);
    EXPECT_GT(passos, 1) << "the first Page Down scrolls within the page";
    EXPECT_EQ(pagina(), 2);
    EXPECT_EQ(posicao(), preview->topoDaPagina(2));
    EXPECT_EQ(preview->NumEdit1->text(), "2");

    // Page Up at the top of page 2 goes to the bottom of page 1.
    tecla(Qt::Key_PageUp);
    EXPECT_EQ(pagina(), 1);
    EXPECT_EQ(posicao(), preview->fimDaPagina(1));

    // Ctrl+End, End and Page Down on the last page: it stays there.
    tecla(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(pagina(), 3);
    // Ctrl+End chose the page; End alone goes to the bottom of the current one. Home and Ctrl+Home
    // below differ in the same way.
    tecla(Qt::Key_End);
    const int fim3 = posicao();
    EXPECT_EQ(fim3, preview->fimDaPagina(3));
    // There is no page 4, so neither the page nor the scroll position may move.
    tecla(Qt::Key_PageDown);
    EXPECT_EQ(pagina(), 3);
    EXPECT_EQ(posicao(), fim3);
    tecla(Qt::Key_Home);
    EXPECT_EQ(posicao(), preview->topoDaPagina(3));
    tecla(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(pagina(), 1);

    // Arrows scroll one step.
    const int antes = posicao();
    tecla(Qt::Key_Down);
    EXPECT_EQ(posicao(), antes + preview->visor()->verticalScrollBar()->singleStep());
}

TEST_F(Visualizacao, PageNumberBoxGoesToThePageAndLeavesUnknownPagesToTheViewer)
{
    abre(3);
    preview->NumEdit1->setText("3");
    tecla(Qt::Key_Return);
    EXPECT_EQ(pagina(), 3);
    EXPECT_EQ(preview->NumEdit1->text(), "3");

    // Above the last page, below the first, and no number at all: each leaves the viewer on page
    // 3.
    for (const char *fora : {"99", "0", ""}) {
        preview->NumEdit1->setText(fora);
        tecla(Qt::Key_Return);
        EXPECT_EQ(pagina(), 3) << fora;
    }
    // Leaving the box also goes to its page.
    preview->NumEdit1->setText("2");
    // No Return this time: losing the focus is what applies the "2".
    preview->AdrockComboBox1->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(pagina(), 2);
}

TEST_F(Visualizacao, WholePageZoomPagesAtOnceAndTheButtonsPage)
{
    abre(3);
    preview->AdrockComboBox1->setCurrentText("Página Inteira");
    QApplication::processEvents();
    // One key is enough here, while at page width the first one just scrolls.
    tecla(Qt::Key_PageDown);
    EXPECT_EQ(pagina(), 2) << "a whole page is in view: Page Down goes on at once";
    preview->B_Ultima->click();
    EXPECT_EQ(pagina(), 3);
    // Already on the last page, so the button changes nothing; B_Anterior on page 1 below does the
    // same at the other end.
    preview->B_Proxima->click();
    EXPECT_EQ(pagina(), 3);
    preview->B_Anterior->click();
    EXPECT_EQ(pagina(), 2);
    preview->B_Primeira->click();
    EXPECT_EQ(pagina(), 1);
    preview->B_Anterior->click();
    EXPECT_EQ(pagina(), 1);
}

TEST_F(Visualizacao, MenuToolBarAndCaption)
{
    abre(1);
    EXPECT_EQ(preview->windowTitle(), "Visualização");
    QStringList menu;
    // Each action becomes its text, a tab and its shortcut, so that one comparison covers order,
    // wording and keys.
    for (QAction *a : preview->PopupMenu1->actions())
        menu << (a->isSeparator() ? QString("-") : a->text() + "\t" + a->shortcut().toString());
    EXPECT_EQ(
        menu, QStringList({"Imprime\tCtrl+P", "-", "Ir para página ...\tCtrl+G", "Zoom\tCtrl+Z", "-", "Sair\tEsc"}));
    EXPECT_EQ(preview->B_Sair->text(), "&Sair");
    EXPECT_EQ(preview->B_Imprime->text(), "&Imprime");
    EXPECT_EQ(preview->B_Primeira->toolTip(), "Primeira página");
    EXPECT_EQ(preview->B_Ultima->toolTip(), "Última página");

    // Ctrl+Z in the page number box is the menu's Zoom, not the box's undo.
    preview->activateWindow();
    // hasFocus() is true only inside the active window, hence the activation just before.
    preview->NumEdit1->setFocus();
    QTest::keyClick(preview->NumEdit1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(preview->AdrockComboBox1->hasFocus());
    // Sent to the zoom list, which now has the focus: the menu's shortcut has to work from there
    // too.
    QTest::keyClick(preview->AdrockComboBox1, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(preview->isVisible()) << "Esc is the menu's Sair";
}
