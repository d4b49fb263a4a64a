#pragma once

// News of the labels sent to a printer and of label jobs without a layout, for the station window's
// label panel; the dpi of a resolution code.
#include <QByteArray>
#include <QObject>
#include <QString>

namespace labels {

// Tells whoever listens (the station window's label panel) about every label this process has
// handed to a printer, with the bytes it sent. Emitted on the label job's thread; receivers on
// other threads get it queued.
class AvisoEtiquetas : public QObject
{
    Q_OBJECT
public:
    static AvisoEtiquetas &instancia();

    // dpi: the resolution of the template the label was made with; 0 when the layout has a single
    // template (export layouts), made for the workstation's printer.
    void avisaEnviada(const QByteArray &dados, int dpi) { emit etiquetaEnviada(dados, dpi); }
    // A label job found no layout idLayout: caixa is the box number, or for an error label the
    // station record's identifier.
    void avisaLayoutAusente(double idLayout, const QString &caixa, bool etiquetaErro)
    {
        emit layoutAusente(idLayout, caixa, etiquetaErro);
    }

signals:
    void etiquetaEnviada(const QByteArray &dados, int dpi);
    void layoutAusente(double idLayout, const QString &caixa, bool etiquetaErro);

private:
    AvisoEtiquetas() = default;
};

// The dpi of a resolution code ("1" 203, "2" 300, "3" 600); 0 for any other code.
int DpiDaResolucao(const QString &codigo);

} // namespace labels
