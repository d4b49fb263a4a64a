#pragma once

// The report viewer window the module's reports are shown and printed in.
#include <QDialog>
#include <QPrinter>
#include <QStringList>

class QAction;
class QComboBox;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QMenu;
class QPrintPreviewWidget;
class QToolButton;

namespace ui {
class Report;
}

// The module's report viewer: pages, zoom, page keys and printing of one report.
class TF_Preview : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Preview(QWidget *parent = nullptr);
    ~TF_Preview() override;

    // Attaches the report to the viewer and shows the window modally; returns when it closes.
    // The caller keeps the report.
    void Execute(ui::Report &report);
    // Attaches the report without showing the window.
    void setReport(ui::Report *report);
    ui::Report *report() const { return m_report; }

    // The zoom list's items, in order.
    static const QStringList &itensZoom();

    QPrintPreviewWidget *ppViewer1;
    QLineEdit *NumEdit1;
    QComboBox *AdrockComboBox1;
    QLabel *L_Status;
    QToolButton *B_Sair;
    QToolButton *B_Imprime;
    QToolButton *B_Primeira;
    QToolButton *B_Anterior;
    QToolButton *B_Proxima;
    QToolButton *B_Ultima;
    QLabel *lblPaginacao;
    QLabel *lblZoom;
    QMenu *PopupMenu1;
    QAction *Imprime1;
    QAction *IrParaPagina1;
    QAction *Zoom1;
    QAction *Sair1;
    // The report has been generated into the viewer during this showing.
    bool Executed = false;

    void FormShow();
    void AdrockComboBox1Change();
    void NumEdit1Enter();
    void NumEdit1Exit();
    // Keys of the page number box; true when the key was handled.
    bool NumEdit1KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ppViewer1PageChange();
    void ppViewer1StatusChange(const QString &status);
    void B_ImprimeClick();

    // The viewer's scrolling area.
    QGraphicsView *visor() const;
    // Vertical scroll positions that show the top and the bottom of a page.
    int topoDaPagina(int pagina) const;
    int fimDaPagina(int pagina) const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void irParaPagina(int pagina);
    void rolaVertical(int posicao);
    void rolaHorizontal(int passos);
    void desenhaPaginas(QPrinter *printer);

    QPrinter m_printer;
    ui::Report *m_report = nullptr;
    QString m_falha;
};
