#pragma once

// The table view of the station's grid.

#include "Localizer.h"

#include <QTableView>

#include <utility>
#include <vector>

// The station grid: a table view that says so when the day has no records, in the UI suite's
// wording (translation file) when one is loaded. Rows stay one line (the whole text of a cell is
// its tool tip); the columns keep their widths but for the description and the message, which
// share what is left: the message keeps at least kLarguraMensagem (or what there is) so a
// rejection's reason is always on screen, and the description gives way first.
class GradeView : public QTableView
{
public:
    static constexpr int kLarguraMensagem = 320;
    static constexpr int kLarguraMinimaDescricao = 60;

    explicit GradeView(QWidget *parent = nullptr);

    static QString textoSemDados()
    {
        return TcxLocalizer::instance().translate(
            QStringLiteral("NoDataToDisplay"), QStringLiteral("<Nenhum registro para exibir>"));
    }

    // The columns' widths (0: shares the rest) and the two that share it.
    void setLarguras(const std::vector<int> &larguras, int descricao, int mensagem);
    // The widths of the two sharing columns for the room left by the others.
    static std::pair<int, int> divideResto(int resto, int larguraDescricao);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    void distribui();

    std::vector<int> m_larguras;
    int m_descricao = -1;
    int m_mensagem = -1;
    bool m_distribuindo = false;
};
