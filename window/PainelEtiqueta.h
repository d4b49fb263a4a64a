#pragma once

// The panel that shows the last label this station printed.

#include <QByteArray>
#include <QDateTime>
#include <QFrame>
#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

class QDialog;
class QLabel;

// The station window's panel with the last label this station printed, drawn from the bytes the
// printer received. Drawing runs on a pool thread, never on the window's or the reading thread;
// labels that arrive while one is being drawn are skipped but for the latest. The panel shows the
// printed part of the label (its blank margins cut) as large as the panel is, so its weight and
// box number can be read; a click opens the label at the printer's resolution.
class PainelEtiqueta : public QFrame
{
    Q_OBJECT
public:
    explicit PainelEtiqueta(QWidget *parent = nullptr);
    ~PainelEtiqueta() override;

    // dpi 0: the workstation's resolution.
    void mostra(const QByteArray &dados, int dpi);

    // The last label drawn (null before any) and when it was printed.
    QImage imagem() const { return m_imagem; }
    QDateTime impressaEm() const { return m_impressaEm; }
    // What the panel shows: the label without its blank margins, scaled to the panel.
    QPixmap miniatura() const;
    // The enlarged view, open or not (nullptr before the first click).
    QDialog *ampliada() const { return m_ampliada; }
    void amplia();

signals:
    // A new label is on the panel.
    void desenhada();

protected:
    void mousePressEvent(class QMouseEvent *event) override;
    void resizeEvent(class QResizeEvent *event) override;

private:
    struct Desenho
    {
        QImage imagem;
        QImage impresso; // the printed part
        QStringList avisos;
    };
    void desenhaPendente();
    void terminouDesenho();
    int dpiDaEstacao();
    void mostraMiniatura();

    QLabel *m_titulo = nullptr;
    QLabel *m_miniatura = nullptr;
    QFutureWatcher<Desenho> m_desenho;
    QByteArray m_pendente;
    int m_dpiPendente = 0;
    QDateTime m_pendenteEm;
    bool m_temPendente = false;
    QDateTime m_desenhandoEm;
    int m_dpiEstacao = -1;
    QImage m_imagem;
    QImage m_impresso;
    QDateTime m_impressaEm;
    QPointer<QDialog> m_ampliada;
    QLabel *m_ampliadaImagem = nullptr;
};
