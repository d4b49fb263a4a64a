#pragma once

// The station's error table as a printable report.

#include "DataMatrix.h"
#include "Report.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace db {
class Query;
}

// The station's error table ("Tabela de Erros do PLC / ERP") on Letter paper: one row per
// error code of Q_ListError, with its example readings as text and as DataMatrix symbols.
class TRelatorioListaErros : public ui::BandedReport
{
public:
    struct Linha
    {
        QString codigo;
        QString descricao;
        QString label1;
        QString label2;
    };

    // The header's logo: loaded once (Tag 1) by the window's BeforePrint.
    struct Imagem
    {
        QImage picture;
        bool Visible = true;
        int Tag = 0;
    };

    QString title() const override;
    QPageLayout pageLayout() const override;

    // The rows: the window's open Q_ListError.
    db::Query *DBPipelineListError = nullptr;
    // Runs first at every generation (ppRListErrorBeforePrint).
    std::function<void()> BeforePrint;
    Imagem ppImage2;

    const std::vector<Linha> &linhas() const { return m_linhas; }

protected:
    void fetch() override;
    int rowCount() const override { return int(m_linhas.size()); }
    qreal headerHeight() const override;
    qreal footerHeight() const override;
    qreal rowHeight(QPaintDevice &device, int row) const override;
    void paintHeader(ui::Pagina &pagina, const QRectF &area, int page) override;
    void paintRow(ui::Pagina &pagina, const QRectF &area, int row) override;
    void paintFooter(ui::Pagina &pagina, const QRectF &area, int page, int pages) override;

private:
    const ui::DataMatrix &simbolo(const QString &texto);

    std::vector<Linha> m_linhas;
    QHash<QString, ui::DataMatrix> m_simbolos;
};
