#pragma once

#include "Localizer.h"

#include <QPainter>
#include <QTableView>

// The station grid: a table view that says so when the day has no records, in the UI suite's
// wording (translation file) when one is loaded.
class GradeView : public QTableView
{
public:
    using QTableView::QTableView;

    static QString textoSemDados()
    {
        return TcxLocalizer::instance().translate(
            QStringLiteral("NoDataToDisplay"), QStringLiteral("<Nenhum registro para exibir>"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        if (model() && model()->rowCount() == 0) {
            QPainter p(viewport());
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, textoSemDados());
        }
    }
};
