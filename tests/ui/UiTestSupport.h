#pragma once

// What the window tests share: dialog recorders, modal windows, screenshots and PDF text.

#include "Dialogs.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace uitest {

// Records every dialog while alive (the module's default is restored afterwards).
struct Gravador
{
    Gravador() { ui::Dialogs::setInstance(&dialogos); }
    ~Gravador() { ui::Dialogs::setInstance(nullptr); }
    ui::RecordingDialogs dialogos;
};

// Shows the real windows while alive, as on a workstation.
struct Janelas
{
    Janelas() { ui::Dialogs::setInstance(&dialogos); }
    ~Janelas() { ui::Dialogs::setInstance(nullptr); }
    ui::WidgetDialogs dialogos;
};

// Runs operador on the next modal window as soon as it is up (it must close it). Fails the
// test and closes the window when operador leaves it open.
void quandoModal(std::function<void(QWidget *)> operador);

// Saves a picture of the widget as <TRUMO_SCREENSHOTS>/<nome>.png when that variable is set.
void salvaTela(QWidget *w, const QString &nome);

// Text of a PDF (pdftotext; -layout keeps the columns side by side) and its page count.
QString textoPdf(const QString &arquivo, bool layout = false);
int paginasPdf(const QString &arquivo);
// Whitespace runs as single blanks and ligatures as their letters, for text a report wraps.
QString semQuebras(const QString &texto);

} // namespace uitest
